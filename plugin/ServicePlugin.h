#pragma once
// The plugin object: services and remote computers presented as a file system.
#include "host/HotKeys.h"
#include "plugin/ExecutableInfo.h"
#include "plugin/FsPlugin.h"
#include "plugin/PathNames.h"

#include <vector>

class CServiceInfo;

class CServicePlugin : public CFsPlugin {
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

    // Hot keys and the panel's selection (host/HotKeys.cpp).
    bool OnHotKey(WPARAM wVirtualKey, LPARAM lKeyFlags);
    void GetSelectedRecords(std::vector<CServiceInfo>& selection);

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
    // The executable's times and size of each listed service, read by
    // FindFirst and handed out entry by entry.
    std::vector<ExecutableFields> m_ListedFields;
};

extern CServicePlugin g_Plugin;
