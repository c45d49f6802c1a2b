#pragma once
// The base of the plugin object: one virtual operation per entry point, in the
// entry points' order.
#include "plugin/FsPluginApi.h"

class CFsPlugin {
public:
    CFsPlugin();

    virtual void GetDefRootName(char* pszDefRootName, int nMaxLen);
    virtual int Init(int nPluginNr, FsProgressProc pProgress, FsLogProc pLog, FsRequestProc pRequest);
    virtual HANDLE FindFirst(char* pszPath, WIN32_FIND_DATAA* pFindData);
    virtual BOOL FindNext(HANDLE hSearch, WIN32_FIND_DATAA* pFindData);
    virtual int FindClose(HANDLE hSearch);
    virtual int GetFile(char* pszRemoteName, char* pszLocalName, int nCopyFlags, FsRemoteInfo* pRemoteInfo);
    virtual int PutFile(char* pszLocalName, char* pszRemoteName, int nCopyFlags);
    virtual BOOL DeleteFile(char* pszRemoteName);
    virtual BOOL RemoveDir(char* pszRemoteName);
    virtual int ExecuteFile(HWND hMainWin, char* pszRemoteName, char* pszVerb);
    virtual int ExtractCustomIcon(char* pszRemoteName, int nExtractFlags, HICON* phIcon);

    HWND m_hHostWnd;

protected:
    // Never destroyed through a base pointer: no virtual destructor slot.
    ~CFsPlugin() = default;
};

extern CFsPlugin* g_pPlugin;

// The plugin's root name; the host window uses the same text to recognise
// the panel that shows the plugin.
inline constexpr char kRootName[] = "Corvel";
