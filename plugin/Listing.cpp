// Directory listing: the root shows the pseudo entry, the remote computers,
// the folder of every computer's services (when a remote computer is
// listed) and the local services; a computer folder shows that computer's
// services. Every listing is read whole by FindFirst into a search of its
// own that FindNext hands out, so that searches read alternately (or on
// two threads) each get their whole list.
// One connection to the service manager serves the whole listing: the
// configuration and the executable of every service are read while the
// enumeration's connection is open, on a few threads at once (a remote
// computer costs network round trips per service), and the later entries
// need nothing more. The files' part is bounded (plugin/ListingReads.h).
#include "config/PluginConfig.h"
#include "platform/ErrorCode.h"
#include "plugin/EntryNames.h"
#include "plugin/ExecutableInfo.h"
#include "plugin/FleetListing.h"
#include "plugin/FleetNames.h"
#include "plugin/ListedServices.h"
#include "plugin/ListingSearch.h"
#include "plugin/PathNames.h"
#include "plugin/ServicePlugin.h"
#include "res/StringIds.h"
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

// `bFleet`: in the folder of every computer, where the entry names its
// computer too.
std::wstring EntryNameOf(const CServiceInfo& service, NameForm form, bool bFleet = false)
{
    std::wstring name = bFleet ? FleetEntryBase(EntryBaseOf(service, form), service.m_strComputer)
                               : EntryBaseOf(service, form);
    if (g_Config.m_bAddExtension) {
        name += L'.';
        name += service.GetStateName();
    } else {
        name += StateMarks(service.m_dwCurrentState);
        name += L". ";
    }
    return name;
}


HANDLE NothingListed(DWORD dwError)
{
    ::SetLastError(dwError);
    return INVALID_HANDLE_VALUE;
}

void AddEntry(CListingSearch& search, std::wstring name, DWORD dwAttributes,
              const ExecutableFields* pFields = nullptr)
{
    ListedEntry entry;
    entry.name = std::move(name);
    entry.dwAttributes = dwAttributes;
    entry.bFields = pFields != nullptr;
    if (pFields)
        entry.fields = *pFields;
    search.entries.push_back(std::move(entry));
}

void AddServices(CListingSearch& search, const std::vector<CServiceInfo>& services,
                 const std::vector<ExecutableFields>& fields, NameForm form, bool bFleet)
{
    for (size_t i = 0; i < services.size(); ++i)
        AddEntry(search, EntryNameOf(services[i], form, bFleet), 0, i < fields.size() ? &fields[i] : nullptr);
}

void Fill(const ListedEntry& entry, WIN32_FIND_DATAW* pFindData)
{
    if (entry.bFields)
        ApplyFields(entry.fields, pFindData);
    else
        ClearFindData(pFindData);
    pFindData->dwFileAttributes = entry.dwAttributes;
    CopyEntryName(pFindData->cFileName, entry.name);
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
    const bool bFleet = std::wcscmp(name, kAllComputersEntry) == 0;
    if (*name && !bFleet && !g_Config.HasComputer(name))
        return NothingListed(ERROR_PATH_NOT_FOUND);
    // The cells read on the host's other thread wait for the new list.
    CContentLock lock(m_csContent);
    m_dwListingStart = ::GetTickCount();

    std::unique_ptr<CListingSearch> search(new CListingSearch);
    if (bFleet) {
        ListFleet(*search, form);
    } else {
        // The folder names its computer; each computer keeps its own list,
        // so that a panel showing another computer keeps acting on its own.
        const wchar_t* pszComputer = *name ? name : nullptr;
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
        std::vector<ExecutableFields> fields;
        ReadListedServices(session, m_pListed->m_Services, fields, m_ListedExtras);
        NoteListing(pszComputer);
        // The last computer listed is what the Select computer dialog
        // offers first; no action takes its computer from it.
        g_Config.SetCurrentComputer(pszComputer);

        // The root: the pseudo entry (or else the first service), the
        // computers' folders, then the services.
        CListingSearch services;
        AddServices(services, m_pListed->m_Services, fields, form, false);
        size_t next = 0;
        if (!pszComputer) {
            if (g_Config.m_bDisplayRemoteComp)
                AddEntry(*search, std::wstring(kRemoteComputerEntry) + L". ", 0);
            else if (!services.entries.empty())
                search->entries.push_back(std::move(services.entries[next++]));
            for (const std::wstring& computer : g_Config.m_Computers)
                AddEntry(*search, computer, FILE_ATTRIBUTE_DIRECTORY);
            if (!g_Config.m_Computers.empty())
                AddEntry(*search, kAllComputersEntry, FILE_ATTRIBUTE_DIRECTORY);
        }
        for (; next < services.entries.size(); ++next)
            search->entries.push_back(std::move(services.entries[next]));
    }
    if (search->entries.empty())
        return NothingListed(ERROR_NO_MORE_FILES);
    Fill(search->entries[search->next++], pFindData);
    return Searches().Add(std::move(search));
}

void CServicePlugin::ListFleet(CListingSearch& search, NameForm form)
{
    std::vector<ComputerListing> listings = ListComputers(FleetComputers());
    m_FleetList.m_Services.clear();
    m_ListedExtras.clear();
    for (ComputerListing& listing : listings) {
        if (listing.dwError) {
            AddEntry(search,
                     FormatResString(IDS_COMPUTER_NOT_LISTED,
                                     listing.computer.empty() ? ThisComputerLabel() : listing.computer,
                                     FormatErrorText(listing.dwError)),
                     0);
            continue;
        }
        AddServices(search, listing.services, listing.fields, form, true);
        // Each computer's own list, for the actions on its entries; the
        // folder's list, for the columns.
        listing.extras.resize(listing.services.size());
        m_FleetList.m_Services.insert(m_FleetList.m_Services.end(), listing.services.begin(), listing.services.end());
        m_ListedExtras.insert(m_ListedExtras.end(), std::make_move_iterator(listing.extras.begin()),
                              std::make_move_iterator(listing.extras.end()));
        g_ServiceManager.ListOf(listing.computer.empty() ? nullptr : listing.computer.c_str()).m_Services =
            std::move(listing.services);
    }
    m_pListed = &m_FleetList;
    NoteListing(kAllComputersEntry);
}

BOOL CServicePlugin::FindNext(HANDLE hSearch, WIN32_FIND_DATAW* pFindData, NameForm)
{
    if (!pFindData) {
        ::SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    CListingSearch* search = Searches().Find(hSearch);
    if (!search || search->next >= search->entries.size()) {
        // The list is over: its entries are not needed again, whenever the
        // host closes the search.
        if (search)
            std::vector<ListedEntry>().swap(search->entries);
        ::SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    Fill(search->entries[search->next++], pFindData);
    return TRUE;
}

int CServicePlugin::FindClose(HANDLE hSearch)
{
    Searches().Remove(hSearch);
    return 0;
}
