#pragma once
// The file-system plugin interface of the host, as the host calls it: the
// 8-bit entry points of older hosts and the UTF-16 ones that current hosts
// call wherever a plugin exports them.
#include <windows.h>

extern "C" {

// Host callbacks handed to FsInit. The plugin never calls them.
typedef int(__stdcall* FsProgressProc)(int nPluginNr, char* pszSource, char* pszTarget, int nPercent);
typedef void(__stdcall* FsLogProc)(int nPluginNr, int nMsgType, char* pszText);
typedef BOOL(__stdcall* FsRequestProc)(int nPluginNr, int nRequestType, char* pszCustomTitle,
                                       char* pszCustomText, char* pszReturnedText, int nMaxLen);
typedef int(__stdcall* FsProgressProcW)(int nPluginNr, WCHAR* pszSource, WCHAR* pszTarget, int nPercent);
typedef void(__stdcall* FsLogProcW)(int nPluginNr, int nMsgType, WCHAR* pszText);
typedef BOOL(__stdcall* FsRequestProcW)(int nPluginNr, int nRequestType, WCHAR* pszCustomTitle,
                                        WCHAR* pszCustomText, WCHAR* pszReturnedText, int nMaxLen);

// What the host knows of a file it copies out of the plugin.
struct FsRemoteInfo {
    DWORD dwSizeLow;
    DWORD dwSizeHigh;
    FILETIME ftLastWriteTime;
    int nAttr;
};

// What the host tells the plugin once, before FsInit: the interface version
// it speaks and its suggested settings file.
struct FsDefaultParams {
    int nSize;
    DWORD dwInterfaceVersionLow;
    DWORD dwInterfaceVersionHigh;
    char szDefaultIniName[MAX_PATH];
};

// Results of FsGetFile and FsPutFile.
enum : int { FS_FILE_OK = 0 };
// The other results of FsGetFile, FsPutFile and FsRenMovFile, and their
// copy flags; FsStatusInfo's arguments.
enum : int {
    FS_FILE_EXISTS = 1,
    FS_FILE_NOTFOUND = 2,
    FS_FILE_READERROR = 3,
    FS_FILE_WRITEERROR = 4,
    FS_FILE_USERABORT = 5,
    FS_FILE_NOTSUPPORTED = 6,
    FS_FILE_EXISTSRESUMEALLOWED = 7,
};
enum : int { FS_COPYFLAGS_OVERWRITE = 1, FS_COPYFLAGS_RESUME = 2, FS_COPYFLAGS_MOVE = 4 };
enum : int { FS_STATUS_START = 0, FS_STATUS_END = 1 };
// Results of FsExecuteFile.
enum : int { FS_EXEC_OK = 0, FS_EXEC_ERROR = 1, FS_EXEC_YOURSELF = -1, FS_EXEC_SYMLINK = -2 };
// Results and flags of FsExtractCustomIcon.
enum : int { FS_ICON_USEDEFAULT = 0, FS_ICON_EXTRACTED = 1 };
enum : int { FS_ICONFLAG_SMALL = 1 };

void __stdcall FsGetDefRootName(char* pszDefRootName, int nMaxLen);
int __stdcall FsInit(int nPluginNr, FsProgressProc pProgress, FsLogProc pLog, FsRequestProc pRequest);
HANDLE __stdcall FsFindFirst(char* pszPath, WIN32_FIND_DATAA* pFindData);
BOOL __stdcall FsFindNext(HANDLE hSearch, WIN32_FIND_DATAA* pFindData);
int __stdcall FsFindClose(HANDLE hSearch);
int __stdcall FsGetFile(char* pszRemoteName, char* pszLocalName, int nCopyFlags, FsRemoteInfo* pRemoteInfo);
int __stdcall FsPutFile(char* pszLocalName, char* pszRemoteName, int nCopyFlags);
BOOL __stdcall FsDeleteFile(char* pszRemoteName);
BOOL __stdcall FsRemoveDir(char* pszRemoteName);
int __stdcall FsExecuteFile(HWND hMainWin, char* pszRemoteName, char* pszVerb);
int __stdcall FsExtractCustomIcon(char* pszRemoteName, int nExtractFlags, HICON* phIcon);

int __stdcall FsInitW(int nPluginNr, FsProgressProcW pProgress, FsLogProcW pLog, FsRequestProcW pRequest);
HANDLE __stdcall FsFindFirstW(WCHAR* pszPath, WIN32_FIND_DATAW* pFindData);
BOOL __stdcall FsFindNextW(HANDLE hSearch, WIN32_FIND_DATAW* pFindData);
int __stdcall FsGetFileW(WCHAR* pszRemoteName, WCHAR* pszLocalName, int nCopyFlags, FsRemoteInfo* pRemoteInfo);
int __stdcall FsPutFileW(WCHAR* pszLocalName, WCHAR* pszRemoteName, int nCopyFlags);
BOOL __stdcall FsDeleteFileW(WCHAR* pszRemoteName);
BOOL __stdcall FsRemoveDirW(WCHAR* pszRemoteName);
int __stdcall FsExecuteFileW(HWND hMainWin, WCHAR* pszRemoteName, WCHAR* pszVerb);
int __stdcall FsExtractCustomIconW(WCHAR* pszRemoteName, int nExtractFlags, HICON* phIcon);
void __stdcall FsSetDefaultParams(FsDefaultParams* pParams);

int __stdcall FsRenMovFile(char* pszOldName, char* pszNewName, BOOL bMove, BOOL bOverWrite, FsRemoteInfo* pRemoteInfo);
int __stdcall FsRenMovFileW(WCHAR* pszOldName, WCHAR* pszNewName, BOOL bMove, BOOL bOverWrite,
                            FsRemoteInfo* pRemoteInfo);
void __stdcall FsStatusInfo(char* pszRemoteDir, int nInfoStartEnd, int nInfoOperation);
void __stdcall FsStatusInfoW(WCHAR* pszRemoteDir, int nInfoStartEnd, int nInfoOperation);

} // extern "C"
