// The host's entry points: each forwards to its slot of the plugin object.
// No exception may cross into the host.
#include "plugin/FsPlugin.h"

#include <new>

namespace {

template <class R, class F>
R Forward(R fallback, F call) noexcept
{
    if (!g_pPlugin)
        return fallback;
    try {
        return call(*g_pPlugin);
    } catch (...) {
        return fallback;
    }
}

} // namespace

extern "C" {

void __stdcall FsGetDefRootName(char* pszDefRootName, int nMaxLen)
{
    Forward(0, [&](CFsPlugin& p) { p.GetDefRootName(pszDefRootName, nMaxLen); return 0; });
}

int __stdcall FsInit(int nPluginNr, FsProgressProc pProgress, FsLogProc pLog, FsRequestProc pRequest)
{
    return Forward(0, [&](CFsPlugin& p) { return p.Init(nPluginNr, pProgress, pLog, pRequest); });
}

HANDLE __stdcall FsFindFirst(char* pszPath, WIN32_FIND_DATAA* pFindData)
{
    return Forward(INVALID_HANDLE_VALUE, [&](CFsPlugin& p) { return p.FindFirst(pszPath, pFindData); });
}

BOOL __stdcall FsFindNext(HANDLE hSearch, WIN32_FIND_DATAA* pFindData)
{
    return Forward(FALSE, [&](CFsPlugin& p) { return p.FindNext(hSearch, pFindData); });
}

int __stdcall FsFindClose(HANDLE hSearch)
{
    return Forward(0, [&](CFsPlugin& p) { return p.FindClose(hSearch); });
}

int __stdcall FsGetFile(char* pszRemoteName, char* pszLocalName, int nCopyFlags, FsRemoteInfo* pRemoteInfo)
{
    return Forward(0, [&](CFsPlugin& p) { return p.GetFile(pszRemoteName, pszLocalName, nCopyFlags, pRemoteInfo); });
}

int __stdcall FsPutFile(char* pszLocalName, char* pszRemoteName, int nCopyFlags)
{
    return Forward(0, [&](CFsPlugin& p) { return p.PutFile(pszLocalName, pszRemoteName, nCopyFlags); });
}

BOOL __stdcall FsDeleteFile(char* pszRemoteName)
{
    return Forward(FALSE, [&](CFsPlugin& p) { return p.DeleteFile(pszRemoteName); });
}

BOOL __stdcall FsRemoveDir(char* pszRemoteName)
{
    return Forward(FALSE, [&](CFsPlugin& p) { return p.RemoveDir(pszRemoteName); });
}

int __stdcall FsExecuteFile(HWND hMainWin, char* pszRemoteName, char* pszVerb)
{
    return Forward(0, [&](CFsPlugin& p) { return p.ExecuteFile(hMainWin, pszRemoteName, pszVerb); });
}

int __stdcall FsExtractCustomIcon(char* pszRemoteName, int nExtractFlags, HICON* phIcon)
{
    return Forward(0, [&](CFsPlugin& p) { return p.ExtractCustomIcon(pszRemoteName, nExtractFlags, phIcon); });
}

} // extern "C"
