#pragma once
// The plugin object: services and remote computers presented as a file system.
#include "plugin/HotKeyActions.h"
#include "plugin/ExecutableInfo.h"
#include "plugin/FsPlugin.h"
#include "plugin/ListingSearch.h"
#include "service/ServiceManager.h"
#include "plugin/PathNames.h"
#include "ui/SheetHost.h"
#include "service/ServiceExtras.h"

#include <string>
#include <vector>

class CServiceInfo;
class CServiceList;

class CServicePlugin : public CFsPlugin, public ISheetHost {
public:
    CServicePlugin();
    ~CServicePlugin();
    CServicePlugin(const CServicePlugin&) = delete;
    CServicePlugin& operator=(const CServicePlugin&) = delete;

    int Init(int nPluginNr, FsProgressProc pProgress, FsLogProc pLog, FsRequestProc pRequest) override;
    HANDLE FindFirst(wchar_t* pszPath, WIN32_FIND_DATAW* pFindData, NameForm form) override;
    BOOL FindNext(HANDLE hSearch, WIN32_FIND_DATAW* pFindData, NameForm form) override;
    int FindClose(HANDLE hSearch) override;
    int GetFile(wchar_t* pszRemoteName, wchar_t* pszLocalName, int nCopyFlags, FsRemoteInfo* pRemoteInfo) override;
    BOOL DeleteFile(wchar_t* pszRemoteName) override;
    BOOL RemoveDir(wchar_t* pszRemoteName) override;
    int ExecuteFile(HWND hMainWin, wchar_t* pszRemoteName, wchar_t* pszVerb) override;
    int ExtractCustomIcon(wchar_t* pszRemoteName, int nExtractFlags, HICON* phIcon) override;

    // Listing (plugin/Listing.cpp): the folder of every computer's
    // services into the search.
    void ListFleet(CListingSearch& search, NameForm form);
    CListingSearches& Searches() noexcept { return m_Searches; }

    // Icons (plugin/Icons.cpp).
    bool HostSupportsCustomIcons();
    HICON GetStateIcon(const CServiceInfo* pService);
    // The service icon with the state's badge, `nSize` pixels square (the
    // panel's icons are 16); the caller owns the icon.
    HICON ComposeStateIcon(WORD wBadgeId, int nSize = 16);

    // Execute verbs (plugin/Execute.cpp): true when the computer's service
    // manager answers.
    bool IsComputerAccessible(const wchar_t* pszComputer);
    // A command typed at the host's command line (plugin/TypedCommands.cpp),
    // on the computer of the panel at `pszPath`.
    int RunTypedCommand(const wchar_t* pszPath, const std::wstring& line);

    // The panel's columns (plugin/ContentValues.cpp): the value of a field
    // for the entry at `path`, written into the host's block as the wide or
    // the 8-bit content function hands it; the index of the listed service
    // the path designates, -1 for none.
    int GetContentValue(const std::wstring& path, int nField, void* pFieldValue, int cbMax, bool bWide);
    int FindContentService(const std::wstring& path);
    int LookUpContentService(const std::wstring& path);
    // The computers' list changed: a root entry may name a computer now.
    void ForgetContentLookup() noexcept { m_nLastContentListing = m_nListing - 1; }
    // A listing filled the list with that computer's services (none: the
    // local one).
    void NoteListing(const wchar_t* pszComputer);

    // Asks the host to reread the panel.
    void RefreshPanel();

    // What a sheet needs of the host.
    HWND SheetOwner() override { return m_hHostWnd; }
    void RereadPanel() override { RefreshPanel(); }
    HICON StateIcon(const CServiceInfo& service) override { return GetStateIcon(&service); }
    HICON SizedStateIcon(const CServiceInfo& service, int nSize) override;

    // Hot keys and the panel's selection (host/HotKeys.cpp).
    bool OnHotKey(WPARAM wVirtualKey, LPARAM lKeyFlags, const std::wstring& strPanelPath);
    // The services of that computer's list the panel's selection names.
    void GetSelectedRecords(const wchar_t* pszComputer, std::vector<CServiceInfo>& selection);

    CServiceHostWindow m_HostWindow;
    HINSTANCE m_hInstance = nullptr;
    HICON m_hIconService = nullptr;
    HICON m_hIconRemoteBig = nullptr;
    HICON m_hIconRemoteSmall = nullptr;
    HICON m_hIconComputer = nullptr;
    HICON m_hIconRunning = nullptr;
    HICON m_hIconPaused = nullptr;
    HICON m_hIconStopped = nullptr;
    // The list of the last listing, whose cells the columns show: a
    // computer's list, or m_FleetList for the folder of every computer.
    CServiceList* m_pListed = nullptr;
    CServiceList m_FleetList;
    CListingSearches m_Searches;
    // What the columns show beyond the records, read by FindFirst for every
    // listed service; NoteListing hands it to the folder's entry below.
    std::vector<ServiceExtras> m_ListedExtras;
    // Every folder listed ("" for the root) with its computer's list and what
    // was read beside it: two panels on two computers each find their own
    // cells, whichever was listed last.
    struct ListedFolder {
        std::wstring folder;
        CServiceList* pList = nullptr;
        std::vector<ServiceExtras> extras;
    };
    std::vector<ListedFolder> m_ListedFolders;
    const ListedFolder* FindListedFolder(const std::wstring& folder) const;
    // A count of the listings: the host asks for the cells of one entry in a
    // row, and the service found for the last path is found again without a
    // lookup while no list has changed.
    ULONG m_nListing = 0;
    std::wstring m_strLastContentPath;
    ULONG m_nLastContentListing = 0;
    int m_nLastContentIndex = -1;
};

extern CServicePlugin g_Plugin;
