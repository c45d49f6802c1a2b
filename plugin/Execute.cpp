// Opening an entry (the host's "open" and "properties" verbs) and deleting a
// computer folder: the pseudo entry adds a computer, the root shows the
// settings, a computer folder is tested, a service shows its sheet.
#include "config/PluginConfig.h"
#include "platform/Text.h"
#include "plugin/ServicePlugin.h"
#include "res/StringIds.h"
#include "service/ServiceManager.h"
#include "ui/SelectComputerDlg.h"
#include "ui/ServicePropertySheet.h"
#include "ui/Strings.h"

#include <cstring>

namespace {

bool IsVerb(const char* pszVerb, const char* pszName) noexcept
{
    return pszVerb && ::lstrcmpiA(pszVerb, pszName) == 0;
}

} // namespace

bool CServicePlugin::IsComputerAccessible(const char* pszComputer)
{
    // The connection slot only: the current computer stays as it is.
    bool bOpened = g_ServiceManager.Open(pszComputer, GENERIC_READ);
    g_ServiceManager.Close();
    return bOpened;
}

int CServicePlugin::ExecuteFile(HWND, char* pszRemoteName, char* pszVerb)
{
    try {
        bool bOpen = IsVerb(pszVerb, "open");
        if (!bOpen && !IsVerb(pszVerb, "properties"))
            return 0;
        char szName[kEntryNameSize] = {};
        PathToEntryName(pszRemoteName ? pszRemoteName : "", szName);

        // In this order: a computer and a service of the same name are the
        // computer.
        if (std::strcmp(szName, kRemoteComputerEntry) == 0) {
            AskForComputerToAdd(m_hHostWnd);
        } else if (szName[0] == '\0') {
            CServicePropertySheet::ShowSettingsSheet();
        } else if (g_Config.HasComputer(corvel::AnsiToWide(szName).c_str())) {
            if (!bOpen)
                return 0;
            // The host opens the folder itself.
            if (IsComputerAccessible(szName))
                return -2;
            if (AskYesNo(IDS_ASK_REMOVE_COMPUTER) == IDYES)
                g_Config.RemoveComputer(corvel::AnsiToWide(szName).c_str());
            return 1;
        } else {
            // No listed service of that name shows no sheet.
            CServicePropertySheet::ShowServiceSheet(szName);
        }
        RefreshPanel();
        return 0;
    } catch (...) {
        return 1;
    }
}

BOOL CServicePlugin::RemoveDir(char* pszRemoteName)
{
    try {
        char szName[kEntryNameSize] = {};
        PathToEntryName(pszRemoteName ? pszRemoteName : "", szName);
        if (!szName[0] || !g_Config.HasComputer(corvel::AnsiToWide(szName).c_str()))
            return FALSE;
        g_Config.RemoveComputer(corvel::AnsiToWide(szName).c_str());
        return TRUE;
    } catch (...) {
        return FALSE;
    }
}
