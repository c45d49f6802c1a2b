// The cells of the panel's columns: the entry the host names is mapped back
// to a service of its folder's last listing as the other entry points do it,
// and its value comes from that listing's record and what the listing read
// beside it; only the description and the delay of a remote computer's
// service are read by a cell, on the host's other thread (ft_delayed first).
#include "config/PluginConfig.h"
#include "plugin/ContentApi.h"
#include "plugin/ContentOutput.h"
#include "plugin/EntryNames.h"
#include "plugin/FleetNames.h"
#include "plugin/PathNames.h"
#include "plugin/ServicePlugin.h"
#include "plugin/PathRisk.h"
#include "plugin/SystemEnvironment.h"
#include "service/SecurityRisk.h"
#include "service/ServiceManager.h"

#include <cwchar>

namespace {

// The folder part of an entry's path: empty for an entry of the root, else
// the computer folder the entry lies in.
std::wstring FolderOfPath(std::wstring path)
{
    if (!path.empty() && path.front() == L'\\')
        path.erase(0, 1);
    if (!path.empty() && path.back() == L'\\')
        path.pop_back();
    size_t slash = path.find_last_of(L'\\');
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

// The description and the delay of one service, over a connection of their
// own; bRead stays false when the service could not be opened.
void ReadSlowExtras(const std::wstring& computer, const std::wstring& name, ServiceExtras& extras)
{
    CManagerSession session(computer.c_str(), SC_MANAGER_CONNECT);
    if (!session)
        return;
    corvel::UniqueScHandle hService(::OpenServiceW(session.Handle(), name.c_str(), SERVICE_QUERY_CONFIG));
    if (!hService)
        return;
    const CServiceExtrasReader reader;
    corvel::HeapBuffer scratch;
    reader.Read(hService.get(), extras, scratch);
}

} // namespace

// The Risk field: the descriptor from the configuration's read, the path and
// the program from the file's.
void CServicePlugin::FillRisk(const ServiceExtras* pExtras, ServiceRow& row) const
{
    if (!pExtras)
        return;
    row.bRiskRead = true;
    row.dwRisk = pExtras->dwPathRisk | (pExtras->bWeakPermissions ? DWORD(corvel::kRiskWeakPermissions) : 0u);
    row.dwSecurityError = pExtras->dwSecurityError;
    row.dwProgramError = pExtras->dwProgramError;
}

std::wstring CServicePlugin::ListedRiskText(const CServiceInfo* pService) const
{
    // The folder whose list holds this very record.
    for (const ListedFolder& entry : m_ListedFolders) {
        if (!pService || !entry.pList || entry.pList->m_Services.empty())
            continue;
        const CServiceInfo* pFirst = entry.pList->m_Services.data();
        if (pService < pFirst || pService >= pFirst + entry.pList->m_Services.size())
            continue;
        const size_t index = static_cast<size_t>(pService - pFirst);
        if (index >= entry.extras.size() || entry.extras[index].name != pService->m_strName)
            return {};
        ServiceRow row;
        FillRisk(&entry.extras[index], row);
        return ContentValueOf(row, kFieldRisk).text;
    }
    return {};
}

bool CServicePlugin::ListedPathRisk(const CServiceInfo& service, DWORD& dwRisk, DWORD& dwProgramError,
                                   std::wstring& firstTried)
{
    // The sheet's record is a copy: the listed one is found by its key name
    // in its computer's folder.
    const std::wstring& computer = service.m_strComputer;
    const ListedFolder* pFolder = FindListedFolder(computer);
    if (!pFolder)
        return false;
    const std::vector<CServiceInfo>& services = pFolder->pList->m_Services;
    for (size_t i = 0; i < services.size() && i < pFolder->extras.size(); ++i) {
        const ServiceExtras& extras = pFolder->extras[i];
        if (extras.name != service.m_strName || services[i].m_strName != service.m_strName)
            continue;
        dwRisk = extras.dwPathRisk;
        dwProgramError = extras.dwProgramError;
        firstTried.clear();
        if (dwRisk & corvel::kRiskUnquotedPath) {
            corvel::ComputerEnvironment environment;
            corvel::ReadSystemEnvironment(computer.empty() ? nullptr : computer.c_str(), environment);
            firstTried = corvel::UnquotedFirstTry(service.m_strBinaryPath, environment, {});
        }
        return true;
    }
    return false;
}

void CServicePlugin::NoteListing(const wchar_t* pszComputer)
{
    const std::wstring folder = pszComputer ? pszComputer : L"";
    ListedFolder* pEntry = nullptr;
    for (ListedFolder& entry : m_ListedFolders) {
        if (::lstrcmpiW(entry.folder.c_str(), folder.c_str()) == 0)
            pEntry = &entry;
    }
    if (!pEntry) {
        m_ListedFolders.push_back(ListedFolder{folder, nullptr, {}});
        pEntry = &m_ListedFolders.back();
    }
    pEntry->pList = m_pListed;
    pEntry->extras.swap(m_ListedExtras);
    std::vector<ServiceExtras>().swap(m_ListedExtras);
    ++m_nListing;
    m_Live.NoteListing(m_HostWindow, folder, m_dwListingStart);
}

const CServicePlugin::ListedFolder* CServicePlugin::FindListedFolder(const std::wstring& folder) const
{
    // A computer taken off the list has no folder any more; the folder of
    // every computer is there while a remote computer is listed.
    if (folder == kAllComputersEntry ? g_Config.m_Computers.empty()
                                     : !folder.empty() && !g_Config.HasComputer(folder.c_str()))
        return nullptr;
    for (const ListedFolder& entry : m_ListedFolders) {
        if (::lstrcmpiW(entry.folder.c_str(), folder.c_str()) == 0)
            return entry.pList ? &entry : nullptr;
    }
    return nullptr;
}

int CServicePlugin::FindContentService(const std::wstring& path)
{
    if (m_nLastContentListing == m_nListing && path == m_strLastContentPath)
        return m_nLastContentIndex;
    const int index = LookUpContentService(path);
    m_strLastContentPath = path;
    m_nLastContentListing = m_nListing;
    m_nLastContentIndex = index;
    return index;
}

int CServicePlugin::LookUpContentService(const std::wstring& path)
{
    wchar_t szName[kEntryNameSize] = {};
    PathToEntryName(path.c_str(), szName);
    if (!szName[0])
        return -1;
    // An entry of a folder never listed is no service of any list, whatever
    // its name, and whatever computer is current.
    const std::wstring folder = FolderOfPath(path);
    const ListedFolder* pFolder = FindListedFolder(folder);
    if (!pFolder)
        return -1;
    // In the root, the pseudo entry and the computer folders are no
    // services, as for the execute verbs.
    if (folder.empty() && (std::wcscmp(szName, kRemoteComputerEntry) == 0 || g_Config.HasComputer(szName) ||
                           std::wcscmp(szName, kAllComputersEntry) == 0))
        return -1;
    // A display name, or the alias of a service whose display name the
    // panel cannot carry.
    const CServiceList& list = *pFolder->pList;
    if (list.m_Services.empty())
        return -1;
    if (folder == kAllComputersEntry)
        return FindFleetService(list.m_Services, szName);
    const CServiceInfo* pService = FindListedService(folder.empty() ? nullptr : folder.c_str(), szName);
    const CServiceInfo* pFirst = list.m_Services.data();
    if (!pService || pService < pFirst || pService >= pFirst + list.m_Services.size())
        return -1;
    return static_cast<int>(pService - pFirst);
}

int CServicePlugin::GetContentValue(const std::wstring& path, int nField, void* pFieldValue, int cbMax, bool bWide,
                                    int nFlags)
{
    if (ContentFieldType(nField) == ft_nomorefields)
        return ft_nosuchfield;
    CContentLock lock(m_csContent);
    const int index = FindContentService(path);
    const ListedFolder* pFolder = index >= 0 ? FindListedFolder(FolderOfPath(path)) : nullptr;
    const CServiceInfo* pService = pFolder ? pFolder->pList->GetAt(index) : nullptr;
    if (!pService)
        return ft_fieldempty;

    // What the listing read beside the record, when it was read for this
    // very service.
    std::vector<ServiceExtras>& extras = const_cast<ListedFolder*>(pFolder)->extras;
    ServiceExtras* pExtras = nullptr;
    if (static_cast<size_t>(index) < extras.size() && extras[static_cast<size_t>(index)].name == pService->m_strName)
        pExtras = &extras[static_cast<size_t>(index)];

    // The description, and the delay of an automatic start, need two more
    // calls to a remote computer: the host asks again on its own thread.
    const bool bSlow = nField == kFieldDescription ||
                       (nField == kFieldStartupType && pService->m_dwStartType == SERVICE_AUTO_START);
    if (bSlow && pExtras && !pExtras->bRead) {
        if (nFlags & CONTENT_DELAYIFSLOW)
            return ft_delayed;
        const std::wstring computer = pService->m_strComputer, name = pService->m_strName;
        const std::wstring folder = FolderOfPath(path);
        const LONG nStops = m_nDelayedStops;
        // Neither the listing nor the host's thread waits for the network.
        lock.Unlock();
        ServiceExtras read;
        ReadSlowExtras(computer, name, read);
        lock.Lock();
        // Left meanwhile (the host stopped the cells), or its folder listed
        // anew with another service there.
        if (nStops != m_nDelayedStops || !read.bRead)
            return ft_fieldempty;
        pFolder = FindListedFolder(folder);
        pService = pFolder ? pFolder->pList->GetAt(index) : nullptr;
        std::vector<ServiceExtras>* pNow = pFolder ? &const_cast<ListedFolder*>(pFolder)->extras : nullptr;
        if (!pService || pService->m_strName != name || static_cast<size_t>(index) >= pNow->size() ||
            (*pNow)[static_cast<size_t>(index)].name != name)
            return ft_fieldempty;
        pExtras = &(*pNow)[static_cast<size_t>(index)];
        pExtras->description = std::move(read.description);
        pExtras->bDelayedStart = read.bDelayedStart;
        pExtras->bRead = true;
    }

    ServiceRow row;
    row.name = pService->m_strName;
    row.binaryPath = pService->m_strBinaryPath;
    row.startName = pService->m_strStartName;
    if (pExtras) {
        row.description = pExtras->description;
        row.dependencies = pExtras->dependencies;
        row.bDelayedStart = pExtras->bDelayedStart;
        row.bTriggerStart = pExtras->bTriggerStart;
    }
    FillRisk(pExtras, row);
    const std::wstring computer = pService->m_strComputer.empty() ? ThisComputerLabel() : pService->m_strComputer;
    row.computer = computer;
    row.dwServiceType = pService->m_dwServiceType;
    row.dwCurrentState = pService->m_dwCurrentState;
    row.dwStartType = pService->m_dwStartType;
    row.dwErrorControl = pService->m_dwErrorControl;
    row.dwProcessId = pService->m_dwProcessId;
    row.nAccountKind = pService->m_nAccountKind;
    const ContentValue value = ContentValueOf(row, nField);
    return bWide ? WriteValueW(value, pFieldValue, cbMax) : WriteValueA(value, pFieldValue, cbMax);
}
