// The host's entry points: each forwards to its slot of the plugin object.
// The UTF-16 ones hand their texts on as they are; the 8-bit ones convert
// at this edge only. No exception may cross into the host.
#include "config/PluginConfig.h"
#include "platform/Text.h"
#include "plugin/AnsiEdge.h"
#include "plugin/FsPlugin.h"
#include "plugin/ServicePlugin.h"

#include <new>

using corvel::CWidePath;

namespace {

// R is taken from the fallback alone, and the callable's result is converted to it, so the
// fallback must have the export's own return type. A slot that returns nothing is wrapped in a
// lambda that returns 0, since `return call(...)` needs a value.
template <class R, class F>
R Forward(R fallback, F call) noexcept
{
    if (!g_pPlugin)
        return fallback;
    // The settings before the first listing; never read while loading.
    g_Config.EnsureLoaded();
    try {
        // No live reread while an entry point (and any dialog it shows) runs.
        CPluginEntry entry(g_Plugin.m_Live);
        // `entry` is destroyed when the slot returns and also when it throws, so the hold on
        // rereads cannot outlast the call.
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

void __stdcall FsSetDefaultParams(FsDefaultParams* pParams)
{
    Forward(0, [&](CFsPlugin& p) {
        // A null block is ignored here; the slot takes a reference and could not test for it.
        if (pParams)
            p.SetDefaultParams(*pParams);
        return 0;
    });
}

int __stdcall FsInit(int nPluginNr, FsProgressProc pProgress, FsLogProc pLog, FsRequestProc pRequest)
{
    return Forward(0, [&](CFsPlugin& p) { return p.Init(nPluginNr, pProgress, pLog, pRequest); });
}

int __stdcall FsInitW(int nPluginNr, FsProgressProcW, FsLogProcW, FsRequestProcW)
{
    // The callbacks are never called: the 8-bit slot serves both.
    return Forward(0, [&](CFsPlugin& p) { return p.Init(nPluginNr, nullptr, nullptr, nullptr); });
}

HANDLE __stdcall FsFindFirstW(WCHAR* pszPath, WIN32_FIND_DATAW* pFindData)
{
    // The fallback gives R the HANDLE type, and INVALID_HANDLE_VALUE is what the host reads as a
    // listing that could not start.
    return Forward(INVALID_HANDLE_VALUE,
                   [&](CFsPlugin& p) { return p.FindFirst(pszPath, pFindData, NameForm::kWide); });
}

HANDLE __stdcall FsFindFirst(char* pszPath, WIN32_FIND_DATAA* pFindData)
{
    return Forward(INVALID_HANDLE_VALUE, [&](CFsPlugin& p) {
        CWidePath path(pszPath);
        // The slot fills a wide record of ours, since the host's has 8-bit name fields. It is
        // zeroed so that fields the slot leaves alone do not reach the host as stack garbage.
        WIN32_FIND_DATAW wide{};
        // kAnsi makes the listing give an alias to a display name the code page cannot hold: the
        // key name, or its UTF-16 units in hex. A key `Ab` in that second form is `#00410062`.
        HANDLE hSearch = p.FindFirst(path.get(), pFindData ? &wide : nullptr, NameForm::kAnsi);
        if (hSearch != INVALID_HANDLE_VALUE) {
            // The conversion may change the thread's last error, so the value the slot left is
            // saved before it and put back after.
            DWORD dwError = ::GetLastError();
            corvel::ToAnsiFindData(wide, pFindData);
            ::SetLastError(dwError);
        }
        return hSearch;
    });
}

BOOL __stdcall FsFindNextW(HANDLE hSearch, WIN32_FIND_DATAW* pFindData)
{
    return Forward(FALSE, [&](CFsPlugin& p) { return p.FindNext(hSearch, pFindData, NameForm::kWide); });
}

BOOL __stdcall FsFindNext(HANDLE hSearch, WIN32_FIND_DATAA* pFindData)
{
    return Forward(FALSE, [&](CFsPlugin& p) {
        WIN32_FIND_DATAW wide{};
        BOOL bFound = p.FindNext(hSearch, pFindData ? &wide : nullptr, NameForm::kAnsi);
        // At the end of the listing `wide` holds no entry, so the host's record is left as it was.
        if (bFound)
            corvel::ToAnsiFindData(wide, pFindData);
        return bFound;
    });
}

int __stdcall FsFindClose(HANDLE hSearch)
{
    return Forward(0, [&](CFsPlugin& p) { return p.FindClose(hSearch); });
}

int __stdcall FsGetFileW(WCHAR* pszRemoteName, WCHAR* pszLocalName, int nCopyFlags, FsRemoteInfo* pRemoteInfo)
{
    return Forward(0, [&](CFsPlugin& p) { return p.GetFile(pszRemoteName, pszLocalName, nCopyFlags, pRemoteInfo); });
}

int __stdcall FsGetFile(char* pszRemoteName, char* pszLocalName, int nCopyFlags, FsRemoteInfo* pRemoteInfo)
{
    return Forward(0, [&](CFsPlugin& p) {
        CWidePath remote(pszRemoteName);
        // The local name is the host's buffer of MAX_PATH characters: what
        // the plugin writes into the wide copy goes back into it.
        wchar_t szLocal[MAX_PATH] = {};
        // A null local name stays null for the slot; otherwise the slot gets a writable buffer of
        // MAX_PATH characters, with room for more than the converted text.
        if (pszLocalName)
            corvel::CopyToField(szLocal, MAX_PATH, corvel::AnsiToWide(pszLocalName).c_str());
        int nResult = p.GetFile(remote.get(), pszLocalName ? szLocal : nullptr, nCopyFlags, pRemoteInfo);
        // Copied back whatever the result; only an exception skips it, and then the host's buffer
        // keeps its old text.
        if (pszLocalName)
            corvel::CopyToField(pszLocalName, MAX_PATH, corvel::WideToAnsi(szLocal).c_str());
        return nResult;
    });
}

int __stdcall FsPutFileW(WCHAR* pszLocalName, WCHAR* pszRemoteName, int nCopyFlags)
{
    return Forward(0, [&](CFsPlugin& p) { return p.PutFile(pszLocalName, pszRemoteName, nCopyFlags); });
}

int __stdcall FsPutFile(char* pszLocalName, char* pszRemoteName, int nCopyFlags)
{
    return Forward(0, [&](CFsPlugin& p) {
        // The wide copies live until the lambda returns, so a slot must not keep the pointers it
        // is given.
        CWidePath local(pszLocalName), remote(pszRemoteName);
        return p.PutFile(local.get(), remote.get(), nCopyFlags);
    });
}

BOOL __stdcall FsDeleteFileW(WCHAR* pszRemoteName)
{
    return Forward(FALSE, [&](CFsPlugin& p) { return p.DeleteFile(pszRemoteName); });
}

BOOL __stdcall FsDeleteFile(char* pszRemoteName)
{
    return Forward(FALSE, [&](CFsPlugin& p) {
        CWidePath remote(pszRemoteName);
        return p.DeleteFile(remote.get());
    });
}

BOOL __stdcall FsRemoveDirW(WCHAR* pszRemoteName)
{
    return Forward(FALSE, [&](CFsPlugin& p) { return p.RemoveDir(pszRemoteName); });
}

BOOL __stdcall FsRemoveDir(char* pszRemoteName)
{
    return Forward(FALSE, [&](CFsPlugin& p) {
        CWidePath remote(pszRemoteName);
        return p.RemoveDir(remote.get());
    });
}

int __stdcall FsExecuteFileW(HWND hMainWin, WCHAR* pszRemoteName, WCHAR* pszVerb)
{
    return Forward(0, [&](CFsPlugin& p) { return p.ExecuteFile(hMainWin, pszRemoteName, pszVerb); });
}

int __stdcall FsExecuteFile(HWND hMainWin, char* pszRemoteName, char* pszVerb)
{
    return Forward(0, [&](CFsPlugin& p) {
        // What a slot writes into these copies is not carried back to the host; only FsGetFile
        // does that, for the local name.
        CWidePath remote(pszRemoteName), verb(pszVerb);
        return p.ExecuteFile(hMainWin, remote.get(), verb.get());
    });
}

int __stdcall FsExtractCustomIconW(WCHAR* pszRemoteName, int nExtractFlags, HICON* phIcon)
{
    return Forward(0, [&](CFsPlugin& p) { return p.ExtractCustomIcon(pszRemoteName, nExtractFlags, phIcon); });
}

int __stdcall FsExtractCustomIcon(char* pszRemoteName, int nExtractFlags, HICON* phIcon)
{
    return Forward(0, [&](CFsPlugin& p) {
        CWidePath remote(pszRemoteName);
        return p.ExtractCustomIcon(remote.get(), nExtractFlags, phIcon);
    });
}

int __stdcall FsRenMovFileW(WCHAR* pszOldName, WCHAR* pszNewName, BOOL bMove, BOOL bOverWrite,
                            FsRemoteInfo* pRemoteInfo)
{
    // The cast makes R int, like the export's result, whatever type the constant has. After an
    // exception the host is told that the operation is not supported, not that it worked.
    return Forward(static_cast<int>(FS_FILE_NOTSUPPORTED),
                   [&](CFsPlugin& p) { return p.RenMovFile(pszOldName, pszNewName, bMove, bOverWrite, pRemoteInfo); });
}

int __stdcall FsRenMovFile(char* pszOldName, char* pszNewName, BOOL bMove, BOOL bOverWrite, FsRemoteInfo* pRemoteInfo)
{
    return Forward(static_cast<int>(FS_FILE_NOTSUPPORTED), [&](CFsPlugin& p) {
        CWidePath oldName(pszOldName), newName(pszNewName);
        return p.RenMovFile(oldName.get(), newName.get(), bMove, bOverWrite, pRemoteInfo);
    });
}

void __stdcall FsStatusInfoW(WCHAR* pszRemoteDir, int nInfoStartEnd, int nInfoOperation)
{
    Forward(0, [&](CFsPlugin& p) { p.StatusInfo(pszRemoteDir, nInfoStartEnd, nInfoOperation); return 0; });
}

void __stdcall FsStatusInfo(char* pszRemoteDir, int nInfoStartEnd, int nInfoOperation)
{
    // The directory is converted inside the forwarded call, so a failed allocation ends in the
    // fallback and not in the host.
    Forward(0, [&](CFsPlugin& p) {
        CWidePath dir(pszRemoteDir);
        p.StatusInfo(dir.get(), nInfoStartEnd, nInfoOperation);
        return 0;
    });
}

} // extern "C"
