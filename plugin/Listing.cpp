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
#include "plugin/ListedExtras.h"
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

// The listed services' configurations, read over the listing's connection,
// with what the columns show beside each over the same open service; each
// record keeps what its query gave.
class ServiceConfigs final : public corvel::ListedConfigs {
public:
    ServiceConfigs(SC_HANDLE hManager, std::vector<CServiceInfo>& services, std::vector<ServiceExtras>& extras,
                   const CServiceExtrasReader& extrasReader) noexcept
        : m_hManager(hManager), m_services(services), m_extras(extras), m_extrasReader(extrasReader)
    {
    }
    bool Query(LONG index, corvel::HeapBuffer& scratch, std::wstring& commandLine) noexcept override
    {
        // A failure here (no configuration, no memory) is this entry's
        // alone: it keeps its cleared times and size.
        try {
            CServiceInfo& service = m_services[static_cast<size_t>(index)];
            bool ok = false;
            if (m_extras.empty()) {
                ok = service.QueryConfig(m_hManager, scratch);
            } else {
                corvel::HeapBuffer extrasScratch;
                ok = service.QueryConfig(m_hManager, scratch,
                                         [&](SC_HANDLE hService, const QUERY_SERVICE_CONFIGW& config) {
                                             ReadListedExtras(hService, config, service, m_extrasReader,
                                                              m_extras[static_cast<size_t>(index)], extrasScratch,
                                                              service.m_strComputer.empty());
                                         });
            }
            if (!ok)
                return false;
            if (!m_extras.empty())
                ReadListedSecurity(m_hManager, m_extras[static_cast<size_t>(index)]);
            commandLine = service.m_strBinaryPath;
            return true;
        } catch (...) {
            return false;
        }
    }

private:
    SC_HANDLE m_hManager;
    std::vector<CServiceInfo>& m_services;
    std::vector<ServiceExtras>& m_extras; // empty when it could not be had
    const CServiceExtrasReader& m_extrasReader;
};

// The configuration of every listed service, what the columns show beside
// it, and the times and size of its executable, read over the open
// connection before the first entry.
void ReadListedServices(const CManagerSession& session, std::vector<CServiceInfo>& services,
                        std::vector<ExecutableFields>& fields, std::vector<ServiceExtras>& extras)
{
    extras.clear();
    try {
        extras.resize(services.size());
    } catch (...) {
        // The columns then stay empty; the listing goes on.
        extras.clear();
    }
    const CServiceExtrasReader extrasReader;
    const wchar_t* computer = session.ComputerOrNull();
    const LONG count = static_cast<LONG>(services.size());
    const LONG most = computer ? kMaxThreadsRemote : kMaxThreadsLocal;
    const LONG threads = count / kServicesPerThread < most ? count / kServicesPerThread : most;
    ServiceConfigs configs(session.Handle(), services, extras, extrasReader);
    corvel::ReadListing(computer, count, configs, {std::max<LONG>(threads - 1, 1)}, fields);
    // The fields go when the listing has been handed out; the columns keep
    // what they need of them.
    for (size_t i = 0; i < extras.size() && i < fields.size(); ++i) {
        extras[i].dwPathRisk = fields[i].dwPathRisk;
        extras[i].dwProgramError = fields[i].dwProgramError;
    }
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
    // The cells read on the host's other thread wait for the new list.
    CContentLock lock(m_csContent);
    m_dwListingStart = ::GetTickCount();

    // The folder names its computer; each computer keeps its own list, so
    // that a panel showing another computer keeps acting on its own.
    const wchar_t* pszComputer = *name ? name : nullptr;
    {
        CManagerSession session(pszComputer, SC_MANAGER_ENUMERATE_SERVICE);
        if (!session) {
            DWORD error = ::GetLastError();
            ShowErrorBoxOn(m_hHostWnd, corvel::ErrorFromWin32(error));
            return NothingListed(error);
        }
        if (!g_ServiceManager.EnumServices(session)) {
            // A list that could not be read whole is no listing: shown as a
            // failed connection is, never as an empty folder.
            DWORD error = ::GetLastError();
            ShowErrorBoxOn(m_hHostWnd, corvel::ErrorFromWin32(error));
            return NothingListed(error);
        }
        m_pListed = &g_ServiceManager.ListOf(pszComputer);
        m_bListingRoot = pszComputer == nullptr;
        ReadListedServices(session, m_pListed->m_Services, m_ListedFields, m_ListedExtras);
        NoteListing(pszComputer);
    }
    // The last computer listed is what the Select computer dialog offers
    // first; no action takes its computer from it.
    g_Config.SetCurrentComputer(pszComputer);
    m_nFindIndex = 0;
    g_Config.RestartComputerIteration();

    if (m_bListingRoot && g_Config.m_bDisplayRemoteComp) {
        FillNamedEntry(pFindData, std::wstring(kRemoteComputerEntry) + L". ", 0);
        return nullptr;
    }
    if (m_nFindIndex < m_pListed->GetCount()) {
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
    if (!m_pListed)
        return FALSE;
    if (m_bListingRoot) {
        if (const wchar_t* computer = g_Config.NextComputer()) {
            FillNamedEntry(pFindData, computer, FILE_ATTRIBUTE_DIRECTORY);
            return TRUE;
        }
    }
    if (m_nFindIndex >= m_pListed->GetCount()) {
        // The listing is over: its fields are not needed again.
        std::vector<ExecutableFields>().swap(m_ListedFields);
        return FALSE;
    }
    FillFindData(m_nFindIndex++, pFindData, form);
    return TRUE;
}

void CServicePlugin::FillFindData(LONG nIndex, WIN32_FIND_DATAW* pFindData, NameForm form)
{
    CServiceInfo* pService = m_pListed ? m_pListed->GetAt(nIndex) : nullptr;
    if (!pService)
        return;
    if (nIndex >= 0 && static_cast<size_t>(nIndex) < m_ListedFields.size())
        ApplyFields(m_ListedFields[static_cast<size_t>(nIndex)], pFindData);
    else
        ClearFindData(pFindData);
    CopyEntryName(pFindData->cFileName, EntryNameOf(*pService, form));
}
