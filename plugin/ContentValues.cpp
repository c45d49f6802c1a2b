// The cells of the panel's columns: the entry the host names is mapped back
// to a service of its folder's last listing as the other entry points do it,
// and its value comes from that listing's record and what the listing read
// beside it. Nothing is asked of the service manager here.
#include "config/PluginConfig.h"
#include "plugin/ContentApi.h"
#include "plugin/ContentOutput.h"
#include "plugin/EntryNames.h"
#include "plugin/FleetNames.h"
#include "plugin/PathNames.h"
#include "plugin/ServicePlugin.h"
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

} // namespace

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

int CServicePlugin::GetContentValue(const std::wstring& path, int nField, void* pFieldValue, int cbMax, bool bWide)
{
    if (ContentFieldType(nField) == ft_nomorefields)
        return ft_nosuchfield;
    const int index = FindContentService(path);
    const ListedFolder* pFolder = index >= 0 ? FindListedFolder(FolderOfPath(path)) : nullptr;
    const CServiceInfo* pService = pFolder ? pFolder->pList->GetAt(index) : nullptr;
    if (!pService)
        return ft_fieldempty;

    // What the listing read beside the record, when it was read for this
    // very service.
    const std::vector<ServiceExtras>& extras = pFolder->extras;
    const ServiceExtras* pExtras = nullptr;
    if (static_cast<size_t>(index) < extras.size() && extras[static_cast<size_t>(index)].name == pService->m_strName)
        pExtras = &extras[static_cast<size_t>(index)];

    ServiceRow row;
    row.name = pService->m_strName;
    row.binaryPath = pService->m_strBinaryPath;
    row.startName = pService->m_strStartName;
    if (pExtras) {
        row.description = pExtras->description;
        row.dependencies = pExtras->dependencies;
        row.bDelayedStart = pExtras->bDelayedStart;
    }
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
