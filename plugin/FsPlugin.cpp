#include "plugin/FsPlugin.h"

#include "host/HostWindow.h"

CFsPlugin* g_pPlugin = nullptr;

CFsPlugin::CFsPlugin() : m_hHostWnd(FindHostMainWindow()) { g_pPlugin = this; }

void CFsPlugin::GetDefRootName(char* pszDefRootName, int nMaxLen)
{
    if (pszDefRootName && nMaxLen > 0)
        ::lstrcpynA(pszDefRootName, kRootName, nMaxLen);
}

int CFsPlugin::Init(int, FsProgressProc, FsLogProc, FsRequestProc) { return 0; }
HANDLE CFsPlugin::FindFirst(char*, WIN32_FIND_DATAA*) { return INVALID_HANDLE_VALUE; }
BOOL CFsPlugin::FindNext(HANDLE, WIN32_FIND_DATAA*) { return FALSE; }
int CFsPlugin::FindClose(HANDLE) { return 0; }
int CFsPlugin::GetFile(char*, char*, int, FsRemoteInfo*) { return 0; }
int CFsPlugin::PutFile(char*, char*, int) { return 0; }
BOOL CFsPlugin::DeleteFile(char*) { return FALSE; }
BOOL CFsPlugin::RemoveDir(char*) { return FALSE; }
int CFsPlugin::ExecuteFile(HWND, char*, char*) { return 0; }
int CFsPlugin::ExtractCustomIcon(char*, int, HICON*) { return 0; }
