#pragma once
// The plugin object: services and remote computers presented as a file system.
#include "plugin/CopyBatch.h"
#include "plugin/HotKeyActions.h"
#include "plugin/ExecutableInfo.h"
#include "plugin/FsPlugin.h"
#include "plugin/LiveFolders.h"
#include "plugin/ListingSearch.h"
#include "service/ServiceManager.h"
#include "plugin/PathNames.h"
#include "ui/SheetHost.h"
#include "service/ServiceExtras.h"

#include <string>
#include <vector>

class CServiceInfo;
class CServiceList;

// Holds the plugin's content lock for a scope; the value functions run on
// the host's other thread too, the listing replaces what they read.
class CContentLock {
public:
    explicit CContentLock(CRITICAL_SECTION& cs) noexcept : m_cs(cs) { Lock(); }
    ~CContentLock()
    {
        if (m_bHeld)
            ::LeaveCriticalSection(&m_cs);
    }
    CContentLock(const CContentLock&) = delete;
    CContentLock& operator=(const CContentLock&) = delete;
    void Lock() noexcept
    {
        ::EnterCriticalSection(&m_cs);
        m_bHeld = true;
    }
    void Unlock() noexcept
    {
        m_bHeld = false;
        ::LeaveCriticalSection(&m_cs);
    }

private:
    CRITICAL_SECTION& m_cs;
    bool m_bHeld = false;
};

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
    // A service as a file (plugin/ServiceFiles.cpp): a definition copied in,
    // a copy to another computer, a rename, the host's operations.
    int PutFile(wchar_t* pszLocalName, wchar_t* pszRemoteName, int nCopyFlags) override;
    int RenMovFile(wchar_t* pszOldName, wchar_t* pszNewName, BOOL bMove, BOOL bOverWrite,
                   FsRemoteInfo* pRemoteInfo) override;
    void StatusInfo(wchar_t* pszRemoteDir, int nInfoStartEnd, int nInfoOperation) override;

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
    // A value that needs another call to a remote computer is ft_delayed
    // while `nFlags` holds CONTENT_DELAYIFSLOW; asked again without it (on
    // the host's own thread) it is read then, without the lock held.
    int GetContentValue(const std::wstring& path, int nField, void* pFieldValue, int cbMax, bool bWide,
                        int nFlags = 0);
    int FindContentService(const std::wstring& path);
    int LookUpContentService(const std::wstring& path);
    // The computers' list changed: a root entry may name a computer now.
    void ForgetContentLookup() noexcept { m_nLastContentListing = m_nListing - 1; }
    // A listing filled the list with that computer's services (none: the
    // local one).
    void NoteListing(const wchar_t* pszComputer);

    // Asks the host to reread the panel.
    void RefreshPanel();
    // The host's word that delayed cells still being read are not wanted.
    void StopDelayedValues() noexcept { ::InterlockedIncrement(&m_nDelayedStops); }
    volatile LONG m_nDelayedStops = 0;
    CRITICAL_SECTION m_csContent;

    // What a sheet needs of the host.
    HWND SheetOwner() override { return m_hHostWnd; }
    void RereadPanel() override { RefreshPanel(); }
    HICON StateIcon(const CServiceInfo& service) override { return GetStateIcon(&service); }
    HICON SizedStateIcon(const CServiceInfo& service, int nSize) override;
    bool ListedPathRisk(const CServiceInfo& service, DWORD& dwRisk, DWORD& dwProgramError,
                        std::wstring& firstTried) override;

    // Hot keys and the panel's selection (host/HotKeys.cpp).
    bool OnHotKey(WPARAM wVirtualKey, LPARAM lKeyFlags, const std::wstring& strPanelPath);
    // The services of that computer's list the panel's selection names.
    void GetSelectedRecords(const wchar_t* pszComputer, std::vector<CServiceInfo>& selection);

    CServiceHostWindow m_HostWindow;
    // The passwords one copy operation of the host has asked for.
    CCopyBatch m_CopyBatch;
    // The watches of the folders the panels show; ended before the host
    // window is let go.
    CLiveFolders m_Live;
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
    // When the last listing began (tick count).
    DWORD m_dwListingStart = 0;
    std::wstring m_strLastContentPath;
    ULONG m_nLastContentListing = 0;
    int m_nLastContentIndex = -1;

    // The Risk field of a service of the last listing, from what that
    // listing read (plugin/ContentValues.cpp); empty for another service.
    std::wstring ListedRiskText(const CServiceInfo* pService) const;
    void FillRisk(const ServiceExtras* pExtras, struct ServiceRow& row) const;
};

extern CServicePlugin g_Plugin;
