#pragma once
// The base of the plugin object: one virtual operation per entry point, in the
// entry points' order. Texts are UTF-16; the 8-bit entry points convert at
// the edge (plugin/Exports.cpp).
#include "plugin/FsPluginApi.h"

#include <string>

// Which edge a listing is for: the names an 8-bit host gets must survive
// its code page.
enum class NameForm { kWide, kAnsi };

class CFsPlugin {
public:
    CFsPlugin();

    virtual void GetDefRootName(char* pszDefRootName, int nMaxLen);
    virtual int Init(int nPluginNr, FsProgressProc pProgress, FsLogProc pLog, FsRequestProc pRequest);
    virtual HANDLE FindFirst(wchar_t* pszPath, WIN32_FIND_DATAW* pFindData, NameForm form);
    virtual BOOL FindNext(HANDLE hSearch, WIN32_FIND_DATAW* pFindData, NameForm form);
    virtual int FindClose(HANDLE hSearch);
    virtual int GetFile(wchar_t* pszRemoteName, wchar_t* pszLocalName, int nCopyFlags, FsRemoteInfo* pRemoteInfo);
    virtual int PutFile(wchar_t* pszLocalName, wchar_t* pszRemoteName, int nCopyFlags);
    virtual BOOL DeleteFile(wchar_t* pszRemoteName);
    virtual BOOL RemoveDir(wchar_t* pszRemoteName);
    virtual int ExecuteFile(HWND hMainWin, wchar_t* pszRemoteName, wchar_t* pszVerb);
    virtual int ExtractCustomIcon(wchar_t* pszRemoteName, int nExtractFlags, HICON* phIcon);
    // After the eleven: a copy or move of an entry within the plugin, and
    // the start and end of the host's operations.
    virtual int RenMovFile(wchar_t* pszOldName, wchar_t* pszNewName, BOOL bMove, BOOL bOverWrite,
                           FsRemoteInfo* pRemoteInfo);
    virtual void StatusInfo(wchar_t* pszRemoteDir, int nInfoStartEnd, int nInfoOperation);

    // What the host told with FsSetDefaultParams (zero and empty when it
    // did not call it).
    void SetDefaultParams(const FsDefaultParams& params);
    DWORD m_dwHostInterfaceLow = 0;
    DWORD m_dwHostInterfaceHigh = 0;
    std::wstring m_strHostIniName;

    HWND m_hHostWnd;

protected:
    // Never destroyed through a base pointer: no virtual destructor slot.
    ~CFsPlugin() = default;
};

extern CFsPlugin* g_pPlugin;

// The plugin's root name; the host window uses the same text to recognise
// the panel that shows the plugin.
inline constexpr char kRootName[] = "Corvel";
inline constexpr wchar_t kRootNameW[] = L"Corvel";
