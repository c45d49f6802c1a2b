#pragma once
// The plugin object: services and remote computers presented as a file system.
#include "plugin/HotKeyActions.h"
#include "plugin/ExecutableInfo.h"
#include "plugin/FsPlugin.h"
#include "plugin/PathNames.h"
#include "ui/SheetHost.h"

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
    int GetFile(wchar_t* pszRemoteName, wchar_t* pszLocalName, int nCopyFlags, FsRemoteInfo* pRemoteInfo) override;
    BOOL DeleteFile(wchar_t* pszRemoteName) override;
    BOOL RemoveDir(wchar_t* pszRemoteName) override;
    int ExecuteFile(HWND hMainWin, wchar_t* pszRemoteName, wchar_t* pszVerb) override;
    int ExtractCustomIcon(wchar_t* pszRemoteName, int nExtractFlags, HICON* phIcon) override;

    // Listing (plugin/Listing.cpp): the entry of the listed service at that
    // index; nothing when there is none.
    void FillFindData(LONG nIndex, WIN32_FIND_DATAW* pFindData, NameForm form = NameForm::kWide);

    // Icons (plugin/Icons.cpp).
    bool HostSupportsCustomIcons();
    HICON GetStateIcon(const CServiceInfo* pService);
    // The service icon with the state's badge, `nSize` pixels square (the
    // panel's icons are 16); the caller owns the icon.
    HICON ComposeStateIcon(WORD wBadgeId, int nSize = 16);

    // Execute verbs (plugin/Execute.cpp): true when the computer's service
    // manager answers.
    bool IsComputerAccessible(const wchar_t* pszComputer);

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
    LONG m_nFindIndex = 0;
    // The list being handed out by FindNext, and whether it is the root's
    // (which shows the computer folders too).
    CServiceList* m_pListed = nullptr;
    bool m_bListingRoot = true;
    // The executable's times and size of each listed service, read by
    // FindFirst and handed out entry by entry.
    std::vector<ExecutableFields> m_ListedFields;
};

extern CServicePlugin g_Plugin;
