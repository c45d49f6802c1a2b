// The cells of the panel's columns: the entry the host names is mapped back
// to a service of the last listing as the other entry points do it, and its
// value comes from that listing's record and what the listing read beside
// it. Nothing is asked of the service manager here.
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
    m_strListedFolder = pszComputer ? pszComputer : L"";
    ++m_nListing;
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
    // An entry of another folder than the one listed last is not a service
    // of this list, whatever its name, and whatever computer is current.
    if (FolderOfPath(path) != m_strListedFolder)
        return -1;
    // In the root, the pseudo entry and the computer folders are no
    // services, as for the execute verbs.
    if (m_strListedFolder.empty() && (std::wcscmp(szName, kRemoteComputerEntry) == 0 || g_Config.HasComputer(szName)))
        return -1;
    // A display name, or the alias of a service whose display name the
    // panel cannot carry.
    if (!m_pListed || m_pListed->m_Services.empty())
        return -1;
    if (m_strListedFolder == kAllComputersEntry)
        return FindFleetService(m_pListed->m_Services, szName);
    const CServiceInfo* pService =
        FindListedService(m_strListedFolder.empty() ? nullptr : m_strListedFolder.c_str(), szName);
    const CServiceInfo* pFirst = m_pListed->m_Services.data();
    if (!pService || pService < pFirst || pService >= pFirst + m_pListed->m_Services.size())
        return -1;
    return static_cast<int>(pService - pFirst);
}

int CServicePlugin::GetContentValue(const std::wstring& path, int nField, void* pFieldValue, int cbMax, bool bWide)
{
    if (ContentFieldType(nField) == ft_nomorefields)
        return ft_nosuchfield;
    const int index = FindContentService(path);
    const CServiceInfo* pService = m_pListed ? m_pListed->GetAt(index) : nullptr;
    if (!pService)
        return ft_fieldempty;

    // What the listing read beside the record, when it was read for this
    // very service.
    const ServiceExtras* pExtras = nullptr;
    if (static_cast<size_t>(index) < m_ListedExtras.size() &&
        m_ListedExtras[static_cast<size_t>(index)].name == pService->m_strName)
        pExtras = &m_ListedExtras[static_cast<size_t>(index)];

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
