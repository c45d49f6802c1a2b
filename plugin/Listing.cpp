// Directory listing: the root shows the pseudo entry, the remote computers
// and the local services; a computer folder shows that computer's services.
// One connection to the service manager serves the whole listing: the
// configuration of every service is read while the enumeration's connection
// is open, and the later entries need none.
#include "config/PluginConfig.h"
#include "platform/ErrorCode.h"
#include "plugin/ExecutableInfo.h"
#include "plugin/PathNames.h"
#include "plugin/ServicePlugin.h"
#include "service/ServiceManager.h"
#include "ui/Strings.h"

namespace {

// The blanks before the dot that tell the states apart when the state is not
// shown as the extension.
const char* StateMarks(DWORD state) noexcept
{
    switch (state) {
    case SERVICE_STOPPED:
    case SERVICE_STOP_PENDING: return " ";
    case SERVICE_PAUSE_PENDING:
    case SERVICE_PAUSED: return "  ";
    default: return "";
    }
}

std::string EntryNameOf(const CServiceInfo& service)
{
    std::string name = service.m_strDisplayName;
    if (g_Config.m_bAddExtension) {
        name += '.';
        name += service.GetStateName();
    } else {
        name += StateMarks(service.m_dwCurrentState);
        name += ". ";
    }
    return name;
}

void FillNamedEntry(WIN32_FIND_DATAA* pFindData, const std::string& name, DWORD dwAttributes)
{
    ClearFindData(pFindData);
    pFindData->dwFileAttributes = dwAttributes;
    CopyEntryName(pFindData->cFileName, name);
}

HANDLE NothingListed(DWORD dwError)
{
    ::SetLastError(dwError);
    return INVALID_HANDLE_VALUE;
}

} // namespace

HANDLE CServicePlugin::FindFirst(char* pszPath, WIN32_FIND_DATAA* pFindData)
{
    // Every entry is written through the host's block: without one there is
    // nothing to list into.
    if (!pFindData)
        return NothingListed(ERROR_INVALID_PARAMETER);
    char name[kEntryNameSize];
    PathToEntryName(pszPath, name);
    if (*name && !g_Config.HasComputer(name))
        return NothingListed(ERROR_PATH_NOT_FOUND);

    const LONG nPrevious = g_Config.m_nCurrent;
    g_Config.SetCurrentComputer(*name ? name : nullptr);
    {
        CManagerSession session(SC_MANAGER_ENUMERATE_SERVICE);
        if (!session) {
            DWORD error = ::GetLastError();
            // The panel still shows the previous computer's services: later
            // actions must reach that computer, not the unreachable one.
            g_Config.m_nCurrent = nPrevious;
            ShowErrorBox(corvel::ErrorFromWin32(error));
            return NothingListed(error);
        }
        g_ServiceManager.EnumServices();
        corvel::HeapBuffer scratch;
        for (CServiceInfo& service : g_ServiceManager.m_ServiceList)
            service.QueryConfig(session.Handle(), scratch);
    }
    m_nFindIndex = 0;
    g_Config.RestartComputerIteration();

    if (!g_Config.GetCurrentComputer() && g_Config.m_bDisplayRemoteComp) {
        FillNamedEntry(pFindData, std::string(kRemoteComputerEntry) + ". ", 0);
        return nullptr;
    }
    if (m_nFindIndex < g_ServiceManager.GetCount()) {
        FillFindData(g_ServiceManager.GetAt(m_nFindIndex++), pFindData);
        return nullptr;
    }
    // No service: the root may still hold computer folders.
    if (FindNext(nullptr, pFindData))
        return nullptr;
    return NothingListed(ERROR_NO_MORE_FILES);
}

BOOL CServicePlugin::FindNext(HANDLE, WIN32_FIND_DATAA* pFindData)
{
    if (!pFindData) {
        ::SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!g_Config.GetCurrentComputer()) {
        if (const char* computer = g_Config.NextComputer()) {
            FillNamedEntry(pFindData, computer, FILE_ATTRIBUTE_DIRECTORY);
            return TRUE;
        }
    }
    if (m_nFindIndex >= g_ServiceManager.GetCount())
        return FALSE;
    FillFindData(g_ServiceManager.GetAt(m_nFindIndex++), pFindData);
    return TRUE;
}

void CServicePlugin::FillFindData(CServiceInfo* pService, WIN32_FIND_DATAA* pFindData)
{
    if (!pService)
        return;
    // The executable is looked up on the local disk, also for a service of a
    // remote computer.
    ReadServiceExecutable(pService->m_strBinaryPath, pFindData);
    CopyEntryName(pFindData->cFileName, EntryNameOf(*pService));
}
