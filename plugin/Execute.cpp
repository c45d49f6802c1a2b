// Opening an entry (the host's "open" and "properties" verbs) and deleting a
// computer folder: the pseudo entry adds a computer, the root shows the
// settings, a computer folder is tested, a service shows its sheet.
#include "config/PluginConfig.h"
#include "plugin/EntryNames.h"
#include "plugin/FleetNames.h"
#include "plugin/ServicePlugin.h"
#include "plugin/TypedCommand.h"
#include "res/StringIds.h"
#include "service/ServiceManager.h"
#include "ui/SelectComputerDlg.h"
#include "ui/ServicePropertySheet.h"
#include "ui/Strings.h"

#include <cwchar>

namespace {

bool IsVerb(const wchar_t* pszVerb, const wchar_t* pszName) noexcept
{
    return pszVerb && ::lstrcmpiW(pszVerb, pszName) == 0;
}

} // namespace

bool CServicePlugin::IsComputerAccessible(const wchar_t* pszComputer)
{
    // A connection of its own: the current computer stays as it is.
    CManagerSession session(pszComputer, GENERIC_READ);
    return static_cast<bool>(session);
}

int CServicePlugin::ExecuteFile(HWND, wchar_t* pszRemoteName, wchar_t* pszVerb)
{
    try {
        std::wstring command;
        if (pszVerb && CommandOfVerb(pszVerb, command))
            return RunTypedCommand(pszRemoteName, command);
        bool bOpen = IsVerb(pszVerb, L"open");
        if (!bOpen && !IsVerb(pszVerb, L"properties"))
            return 0;
        wchar_t szName[kEntryNameSize] = {};
        PathToEntryName(pszRemoteName ? pszRemoteName : L"", szName);
        // The folder the entry is in names its computer.
        const std::wstring computer = PathToComputer(pszRemoteName);
        const bool bRoot = computer.empty();

        // In this order: a computer and a service of the same name are the
        // computer.
        if (bRoot && std::wcscmp(szName, kRemoteComputerEntry) == 0) {
            // As before F7 named the panel's own: the computer listed last.
            const wchar_t* pszCurrent = g_Config.GetCurrentComputer();
            AskForComputerToAdd(m_hHostWnd, pszCurrent ? pszCurrent : L"");
        } else if (bRoot && szName[0] == L'\0') {
            CServicePropertySheet::ShowSettingsSheet(*this);
        } else if (bRoot && std::wcscmp(szName, kAllComputersEntry) == 0) {
            // The host opens the folder itself.
            return bOpen ? -2 : 0;
        } else if (bRoot && g_Config.HasComputer(szName)) {
            if (!bOpen)
                return 0;
            // The host opens the folder itself.
            if (IsComputerAccessible(szName))
                return -2;
            if (AskYesNoOn(m_hHostWnd, IDS_ASK_REMOVE_COMPUTER) == IDYES)
                g_Config.RemoveComputer(szName);
            return 1;
        } else {
            // No listed service of that name shows no sheet. An alias
            // opens the sheet of the service it stands for.
            // In the folder of every computer, the entry's own computer.
            std::wstring serviceComputer, entryName;
            const CServiceInfo* pService = EntryOfPath(pszRemoteName, serviceComputer, entryName)
                                               ? FindListedService(serviceComputer.c_str(), entryName.c_str())
                                               : nullptr;
            if (pService)
                CServicePropertySheet::ShowServiceSheet(serviceComputer.c_str(), pService->m_strDisplayName.c_str(),
                                                        *this);
        }
        RefreshPanel();
        return 0;
    } catch (...) {
        return 1;
    }
}

BOOL CServicePlugin::RemoveDir(wchar_t* pszRemoteName)
{
    try {
        wchar_t szName[kEntryNameSize] = {};
        PathToEntryName(pszRemoteName ? pszRemoteName : L"", szName);
        if (!szName[0] || !g_Config.HasComputer(szName))
            return FALSE;
        g_Config.RemoveComputer(szName);
        return TRUE;
    } catch (...) {
        return FALSE;
    }
}
