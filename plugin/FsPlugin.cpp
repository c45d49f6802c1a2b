#include "plugin/FsPlugin.h"

#include "host/HostWindow.h"
#include "platform/Text.h"

#include <cstring>

// Initialized as a constant, before any constructor runs, so a plugin object that is a global of
// another file is not unregistered again by this line.
CFsPlugin* g_pPlugin = nullptr;

CFsPlugin::CFsPlugin() : m_hHostWnd(FindHostMainWindow()) { g_pPlugin = this; }

void CFsPlugin::GetDefRootName(char* pszDefRootName, int nMaxLen)
{
    // The copy is cut to the buffer and ended by a NUL: with nMaxLen 4 the host gets "Cor".
    if (pszDefRootName && nMaxLen > 0)
        ::lstrcpynA(pszDefRootName, kRootName, nMaxLen);
}

void CFsPlugin::SetDefaultParams(const FsDefaultParams& params)
{
    // Older hosts hand a shorter block: only what it holds is read.
    if (params.nSize < static_cast<int>(offsetof(FsDefaultParams, szDefaultIniName)))
        return;
    m_dwHostInterfaceLow = params.dwInterfaceVersionLow;
    m_dwHostInterfaceHigh = params.dwInterfaceVersionHigh;
    // The name is taken only from a full block, and strnlen stops at MAX_PATH should the field
    // hold no NUL.
    if (params.nSize >= static_cast<int>(sizeof(FsDefaultParams)))
        m_strHostIniName = corvel::AnsiToWide(params.szDefaultIniName,
                                              static_cast<int>(strnlen(params.szDefaultIniName, MAX_PATH)));
}

int CFsPlugin::Init(int, FsProgressProc, FsLogProc, FsRequestProc) { return 0; }
HANDLE CFsPlugin::FindFirst(wchar_t*, WIN32_FIND_DATAW*, NameForm) { return INVALID_HANDLE_VALUE; }
BOOL CFsPlugin::FindNext(HANDLE, WIN32_FIND_DATAW*, NameForm) { return FALSE; }
int CFsPlugin::FindClose(HANDLE) { return 0; }
int CFsPlugin::GetFile(wchar_t*, wchar_t*, int, FsRemoteInfo*) { return 0; }
int CFsPlugin::PutFile(wchar_t*, wchar_t*, int) { return 0; }
BOOL CFsPlugin::DeleteFile(wchar_t*) { return FALSE; }
BOOL CFsPlugin::RemoveDir(wchar_t*) { return FALSE; }
int CFsPlugin::ExecuteFile(HWND, wchar_t*, wchar_t*) { return 0; }
int CFsPlugin::ExtractCustomIcon(wchar_t*, int, HICON*) { return 0; }
int CFsPlugin::RenMovFile(wchar_t*, wchar_t*, BOOL, BOOL, FsRemoteInfo*) { return FS_FILE_NOTSUPPORTED; }
void CFsPlugin::StatusInfo(wchar_t*, int, int) {}
