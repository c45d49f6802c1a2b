// Directory listing: the root shows the pseudo entry, the remote computers
// and the local services; a computer folder shows that computer's services.
// One connection to the service manager serves the whole listing: the
// configuration and the executable of every service are read while the
// enumeration's connection is open, on a few threads at once (a remote
// computer costs network round trips per service), and the later entries
// need nothing more. The files' part is bounded (plugin/ListingReads.h).
#include "config/PluginConfig.h"
#include "platform/ErrorCode.h"
#include "plugin/EntryNames.h"
#include "plugin/ExecutableInfo.h"
#include "plugin/ListingReads.h"
#include "plugin/PathNames.h"
#include "plugin/ServicePlugin.h"
#include "service/ServiceManager.h"
#include "ui/Strings.h"

#include <algorithm>
#include <vector>

namespace {

// The blanks before the dot that tell the states apart when the state is not
// shown as the extension.
const wchar_t* StateMarks(DWORD state) noexcept
{
    switch (state) {
    case SERVICE_STOPPED:
    case SERVICE_STOP_PENDING: return L" ";
    case SERVICE_PAUSE_PENDING:
    case SERVICE_PAUSED: return L"  ";
    default: return L"";
    }
}

std::wstring EntryNameOf(const CServiceInfo& service, NameForm form)
{
    std::wstring name = EntryBaseOf(service, form);
    if (g_Config.m_bAddExtension) {
        name += L'.';
        name += service.GetStateName();
    } else {
        name += StateMarks(service.m_dwCurrentState);
        name += L". ";
    }
    return name;
}

void FillNamedEntry(WIN32_FIND_DATAW* pFindData, const std::wstring& name, DWORD dwAttributes)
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

// The service manager answers concurrent callers, but a local one gains
// little beyond a few threads; a remote one waits on the network and gains
// from more. A thread is worth starting for this many services; one always
// is, for the file probes that the host's thread never makes.
constexpr LONG kServicesPerThread = 16;
constexpr LONG kMaxThreadsLocal = 8;
constexpr LONG kMaxThreadsRemote = 16;

// The listed services' configurations, read over the listing's connection;
// each record keeps what its query gave.
class ServiceConfigs final : public corvel::ListedConfigs {
public:
    ServiceConfigs(SC_HANDLE hManager, std::vector<CServiceInfo>& services) noexcept
        : m_hManager(hManager), m_services(services)
    {
    }
    bool Query(LONG index, corvel::HeapBuffer& scratch, std::wstring& commandLine) noexcept override
    {
        // A failure here (no configuration, no memory) is this entry's
        // alone: it keeps its cleared times and size.
        try {
            CServiceInfo& service = m_services[static_cast<size_t>(index)];
            if (!service.QueryConfig(m_hManager, scratch))
                return false;
            commandLine = service.m_strBinaryPath;
            return true;
        } catch (...) {
            return false;
        }
    }

private:
    SC_HANDLE m_hManager;
    std::vector<CServiceInfo>& m_services;
};

// The configuration of every listed service and the times and size of its
// executable, read over the open connection before the first entry.
void ReadListedServices(SC_HANDLE hManager, std::vector<ExecutableFields>& fields)
{
    std::vector<CServiceInfo>& services = g_ServiceManager.m_ServiceList;
    const wchar_t* computer = g_Config.GetCurrentComputer();
    const LONG count = static_cast<LONG>(services.size());
    const LONG most = computer ? kMaxThreadsRemote : kMaxThreadsLocal;
    const LONG threads = count / kServicesPerThread < most ? count / kServicesPerThread : most;
    ServiceConfigs configs(hManager, services);
    corvel::ReadListing(computer, count, configs, {std::max<LONG>(threads - 1, 1)}, fields);
}

} // namespace

HANDLE CServicePlugin::FindFirst(wchar_t* pszPath, WIN32_FIND_DATAW* pFindData, NameForm form)
{
    // Every entry is written through the host's block: without one there is
    // nothing to list into.
    if (!pFindData)
        return NothingListed(ERROR_INVALID_PARAMETER);
    wchar_t name[kEntryNameSize];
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
        if (!g_ServiceManager.EnumServices()) {
            // A list that could not be read whole is no listing: shown as a
            // failed connection is, never as an empty folder.
            DWORD error = ::GetLastError();
            g_Config.m_nCurrent = nPrevious;
            ShowErrorBox(corvel::ErrorFromWin32(error));
            return NothingListed(error);
        }
        ReadListedServices(session.Handle(), m_ListedFields);
    }
    m_nFindIndex = 0;
    g_Config.RestartComputerIteration();

    if (!g_Config.GetCurrentComputer() && g_Config.m_bDisplayRemoteComp) {
        FillNamedEntry(pFindData, std::wstring(kRemoteComputerEntry) + L". ", 0);
        return nullptr;
    }
    if (m_nFindIndex < g_ServiceManager.GetCount()) {
        FillFindData(m_nFindIndex++, pFindData, form);
        return nullptr;
    }
    // No service: the root may still hold computer folders.
    if (FindNext(nullptr, pFindData, form))
        return nullptr;
    return NothingListed(ERROR_NO_MORE_FILES);
}

BOOL CServicePlugin::FindNext(HANDLE, WIN32_FIND_DATAW* pFindData, NameForm form)
{
    if (!pFindData) {
        ::SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!g_Config.GetCurrentComputer()) {
        if (const wchar_t* computer = g_Config.NextComputer()) {
            FillNamedEntry(pFindData, computer, FILE_ATTRIBUTE_DIRECTORY);
            return TRUE;
        }
    }
    if (m_nFindIndex >= g_ServiceManager.GetCount()) {
        // The listing is over: its fields are not needed again.
        std::vector<ExecutableFields>().swap(m_ListedFields);
        return FALSE;
    }
    FillFindData(m_nFindIndex++, pFindData, form);
    return TRUE;
}

void CServicePlugin::FillFindData(LONG nIndex, WIN32_FIND_DATAW* pFindData, NameForm form)
{
    CServiceInfo* pService = g_ServiceManager.GetAt(nIndex);
    if (!pService)
        return;
    if (nIndex >= 0 && static_cast<size_t>(nIndex) < m_ListedFields.size())
        ApplyFields(m_ListedFields[static_cast<size_t>(nIndex)], pFindData);
    else
        ClearFindData(pFindData);
    CopyEntryName(pFindData->cFileName, EntryNameOf(*pService, form));
}
