#include "hostapp/PluginModule.h"

#include "hostapp/PasswordStore.h"
#include "platform/Text.h"

#include <cstring>

namespace {

// The host's callbacks: a plugin that calls them is told to go on.
int __stdcall Progress(int, char*, char*, int) { return 0; }
void __stdcall Log(int, int, char*) {}
// Refuses each request and leaves the text buffer untouched, so a plugin that asks for input here
// gets no answer.
BOOL __stdcall Request(int, int, char*, char*, char*, int) { return FALSE; }
int __stdcall ProgressW(int, WCHAR*, WCHAR*, int) { return 0; }
void __stdcall LogW(int, int, WCHAR*) {}
BOOL __stdcall RequestW(int, int, WCHAR*, WCHAR*, WCHAR*, int) { return FALSE; }

// The file manager's plugin interface version, as it tells it.
constexpr DWORD kInterfaceHigh = 2;
constexpr DWORD kInterfaceLow = 0;

// Leaves `pfn` null when the module has no such export, which is what the later checks test. The
// signature comes from the variable passed in, and nothing compares it with the export, so name
// and variable must be kept in step.
template <class F>
void Resolve(HMODULE hModule, const char* pszName, F& pfn)
{
    pfn = reinterpret_cast<F>(reinterpret_cast<void*>(::GetProcAddress(hModule, pszName)));
}

// A path in a MAX_PATH buffer of the host, as the file manager hands them.
template <class C> struct HostBuffer {
    C text[MAX_PATH] = {};
};

// Gives the plugin a writable copy instead of the caller's string. Wrapping the array in a struct
// lets it be returned by value, and GetFile and ExecuteFile read the copy again after the call.
HostBuffer<wchar_t> WideBuffer(const std::wstring& s)
{
    HostBuffer<wchar_t> b;
    corvel::CopyToField(b.text, MAX_PATH, s.c_str());
    return b;
}

HostBuffer<char> AnsiBuffer(const std::wstring& s)
{
    HostBuffer<char> b;
    corvel::CopyToField(b.text, MAX_PATH, corvel::WideToAnsi(s).c_str());
    return b;
}

// Clears the whole target first, so the fields not copied here, such as the short name, read as
// zero or empty. The strnlen bound keeps the read inside cFileName even if the plugin left it
// without a terminator.
void ToWideFindData(const WIN32_FIND_DATAA& ansi, WIN32_FIND_DATAW* pWide)
{
    *pWide = WIN32_FIND_DATAW{};
    pWide->dwFileAttributes = ansi.dwFileAttributes;
    pWide->ftCreationTime = ansi.ftCreationTime;
    pWide->ftLastAccessTime = ansi.ftLastAccessTime;
    pWide->ftLastWriteTime = ansi.ftLastWriteTime;
    pWide->nFileSizeHigh = ansi.nFileSizeHigh;
    pWide->nFileSizeLow = ansi.nFileSizeLow;
    corvel::CopyToField(pWide->cFileName, MAX_PATH,
                        corvel::AnsiToWide(ansi.cFileName, static_cast<int>(strnlen(ansi.cFileName, MAX_PATH)))
                            .c_str());
}

} // namespace

bool CPluginModule::Load(const wchar_t* pszPath, bool bAnsi)
{
    Unload();
    m_hModule = ::LoadLibraryW(pszPath);
    if (!m_hModule)
        return false;
    Resolve(m_hModule, "FsGetDefRootName", m_pGetDefRootName);
    Resolve(m_hModule, "FsFindFirst", m_pFindFirst);
    Resolve(m_hModule, "FsFindNext", m_pFindNext);
    Resolve(m_hModule, "FsFindClose", m_pFindClose);
    Resolve(m_hModule, "FsGetFile", m_pGetFile);
    Resolve(m_hModule, "FsDeleteFile", m_pDeleteFile);
    Resolve(m_hModule, "FsRemoveDir", m_pRemoveDir);
    Resolve(m_hModule, "FsExecuteFile", m_pExecuteFile);
    Resolve(m_hModule, "FsExtractCustomIcon", m_pExtractCustomIcon);
    decltype(&FsInit) pInit = nullptr;
    Resolve(m_hModule, "FsInit", pInit);
    decltype(&FsInitW) pInitW = nullptr;
    if (!bAnsi) {
        Resolve(m_hModule, "FsInitW", pInitW);
        Resolve(m_hModule, "FsFindFirstW", m_pFindFirstW);
        Resolve(m_hModule, "FsFindNextW", m_pFindNextW);
        Resolve(m_hModule, "FsGetFileW", m_pGetFileW);
        Resolve(m_hModule, "FsDeleteFileW", m_pDeleteFileW);
        Resolve(m_hModule, "FsRemoveDirW", m_pRemoveDirW);
        Resolve(m_hModule, "FsExecuteFileW", m_pExecuteFileW);
        Resolve(m_hModule, "FsExtractCustomIconW", m_pExtractCustomIconW);
    }
    // As the file manager: the UTF-16 interface when the module has it.
    m_bWide = pInitW && m_pFindFirstW && m_pFindNextW;
    if (!m_bWide && (!pInit || !m_pFindFirst || !m_pFindNext)) {
        Unload();
        ::SetLastError(ERROR_PROC_NOT_FOUND);
        return false;
    }
    decltype(&FsSetDefaultParams) pSetDefaults = nullptr;
    Resolve(m_hModule, "FsSetDefaultParams", pSetDefaults);
    if (pSetDefaults) {
        FsDefaultParams params{};
        params.nSize = sizeof(params);
        params.dwInterfaceVersionHigh = kInterfaceHigh;
        params.dwInterfaceVersionLow = kInterfaceLow;
        pSetDefaults(&params);
    }
    if (m_bWide)
        pInitW(1, ProgressW, LogW, RequestW);
    else
        pInit(1, Progress, Log, Request);
    // As the file manager: the password store once the plugin is initialised.
    using SetCryptW = void(__stdcall*)(decltype(&hostapp::PasswordStoreW), int, int);
    SetCryptW pSetCrypt = nullptr;
    Resolve(m_hModule, "FsSetCryptCallbackW", pSetCrypt);
    if (pSetCrypt)
        pSetCrypt(hostapp::PasswordStoreW, 1, 0);
    return true;
}

void CPluginModule::Unload()
{
    if (m_hModule) {
        // As the file manager does: the plugin hears of its unload first.
        using Unloading = void(__stdcall*)();
        if (auto pfnUnloading = reinterpret_cast<Unloading>(
                reinterpret_cast<void*>(::GetProcAddress(m_hModule, "FsContentPluginUnloading"))))
            pfnUnloading();
        ::FreeLibrary(m_hModule);
    }
    m_hModule = nullptr;
    m_bWide = false;
    m_pGetDefRootName = nullptr;
    m_pFindFirst = nullptr;
    m_pFindNext = nullptr;
    m_pFindClose = nullptr;
    m_pGetFile = nullptr;
    m_pDeleteFile = nullptr;
    m_pRemoveDir = nullptr;
    m_pExecuteFile = nullptr;
    m_pExtractCustomIcon = nullptr;
    m_pFindFirstW = nullptr;
    m_pFindNextW = nullptr;
    m_pGetFileW = nullptr;
    m_pDeleteFileW = nullptr;
    m_pRemoveDirW = nullptr;
    m_pExecuteFileW = nullptr;
    m_pExtractCustomIconW = nullptr;
}

// Uses the 8-bit export in both modes, since no wide one is resolved. Without it the zeroed buffer
// gives an empty name.
std::wstring CPluginModule::RootName() const
{
    char szName[MAX_PATH] = {};
    if (m_pGetDefRootName)
        m_pGetDefRootName(szName, sizeof(szName));
    // Ends the text inside the buffer even if the plugin filled it to the last character.
    szName[MAX_PATH - 1] = '\0';
    return corvel::AnsiToWide(szName);
}

HANDLE CPluginModule::FindFirst(const std::wstring& strPath, WIN32_FIND_DATAW* pFindData)
{
    if (m_bWide) {
        auto path = WideBuffer(strPath);
        return m_pFindFirstW(path.text, pFindData);
    }
    // Without the export the answer is the same as for a failed search, so callers need only one
    // check.
    if (!m_pFindFirst)
        return INVALID_HANDLE_VALUE;
    auto path = AnsiBuffer(strPath);
    WIN32_FIND_DATAA ansi{};
    HANDLE hSearch = m_pFindFirst(path.text, &ansi);
    // The caller's structure is written only for a search that succeeded; in 8-bit mode a failure
    // leaves it as it was.
    if (hSearch != INVALID_HANDLE_VALUE)
        ToWideFindData(ansi, pFindData);
    return hSearch;
}

// `hSearch` must come from FindFirst on the module that is still loaded. In 8-bit mode the
// caller's data stays unchanged when no further entry is found.
BOOL CPluginModule::FindNext(HANDLE hSearch, WIN32_FIND_DATAW* pFindData)
{
    if (m_bWide)
        return m_pFindNextW(hSearch, pFindData);
    if (!m_pFindNext)
        return FALSE;
    WIN32_FIND_DATAA ansi{};
    BOOL bFound = m_pFindNext(hSearch, &ansi);
    if (bFound)
        ToWideFindData(ansi, pFindData);
    return bFound;
}

// Has no wide twin because it takes only the handle, so one pointer serves both modes.
int CPluginModule::FindClose(HANDLE hSearch) { return m_pFindClose ? m_pFindClose(hSearch) : 0; }

// Returns -1 without touching `strLocal` when the function for the current mode is absent;
// CanGetFile tells this beforehand. Otherwise the plugin's own result is passed on.
int CPluginModule::GetFile(const std::wstring& strRemote, std::wstring& strLocal, FsRemoteInfo* pInfo)
{
    if (m_bWide) {
        if (!m_pGetFileW)
            return -1;
        auto remote = WideBuffer(strRemote);
        auto local = WideBuffer(strLocal);
        int nResult = m_pGetFileW(remote.text, local.text, 0, pInfo);
        strLocal = local.text;
        return nResult;
    }
    if (!m_pGetFile)
        return -1;
    auto remote = AnsiBuffer(strRemote);
    auto local = AnsiBuffer(strLocal);
    int nResult = m_pGetFile(remote.text, local.text, 0, pInfo);
    local.text[MAX_PATH - 1] = '\0';
    // The local name is read back whatever the result was, so after a failed transfer it still
    // holds what the plugin left in the buffer.
    strLocal = corvel::AnsiToWide(local.text);
    return nResult;
}

// A null verb reaches the plugin as an empty string. `strRemote` is replaced from the buffer after
// each call made, not just for FS_EXEC_SYMLINK, so a caller that needs the original path must keep
// its own copy.
int CPluginModule::ExecuteFile(HWND hMainWin, std::wstring& strRemote, const wchar_t* pszVerb)
{
    if (m_bWide) {
        if (!m_pExecuteFileW)
            return FS_EXEC_ERROR;
        auto remote = WideBuffer(strRemote);
        auto verb = WideBuffer(pszVerb ? pszVerb : L"");
        int nResult = m_pExecuteFileW(hMainWin, remote.text, verb.text);
        remote.text[MAX_PATH - 1] = L'\0';
        strRemote = remote.text;
        return nResult;
    }
    if (!m_pExecuteFile)
        return FS_EXEC_ERROR;
    auto remote = AnsiBuffer(strRemote);
    auto verb = AnsiBuffer(pszVerb ? pszVerb : L"");
    int nResult = m_pExecuteFile(hMainWin, remote.text, verb.text);
    remote.text[MAX_PATH - 1] = '\0';
    strRemote = corvel::AnsiToWide(remote.text);
    return nResult;
}

// The path is passed in a scratch buffer, and unlike in ExecuteFile anything the plugin writes
// there is dropped.
int CPluginModule::ExtractCustomIcon(const std::wstring& strRemote, int nFlags, HICON* phIcon)
{
    if (m_bWide) {
        auto remote = WideBuffer(strRemote);
        return m_pExtractCustomIconW ? m_pExtractCustomIconW(remote.text, nFlags, phIcon) : FS_ICON_USEDEFAULT;
    }
    auto remote = AnsiBuffer(strRemote);
    return m_pExtractCustomIcon ? m_pExtractCustomIcon(remote.text, nFlags, phIcon) : FS_ICON_USEDEFAULT;
}

// An absent function counts as a failed deletion. In wide mode the 8-bit export is not tried as a
// substitute.
BOOL CPluginModule::DeleteFile(const std::wstring& strRemote)
{
    if (m_bWide) {
        auto remote = WideBuffer(strRemote);
        return m_pDeleteFileW ? m_pDeleteFileW(remote.text) : FALSE;
    }
    auto remote = AnsiBuffer(strRemote);
    return m_pDeleteFile ? m_pDeleteFile(remote.text) : FALSE;
}

BOOL CPluginModule::RemoveDir(const std::wstring& strRemote)
{
    if (m_bWide) {
        auto remote = WideBuffer(strRemote);
        return m_pRemoveDirW ? m_pRemoveDirW(remote.text) : FALSE;
    }
    auto remote = AnsiBuffer(strRemote);
    return m_pRemoveDir ? m_pRemoveDir(remote.text) : FALSE;
}
