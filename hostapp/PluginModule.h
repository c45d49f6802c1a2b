#pragma once
// A file-system plugin module, loaded and initialised the way the file
// manager does it: through its UTF-16 entry points wherever it exports them
// (or, when told, through the 8-bit ones alone, as older hosts call it).
#include "plugin/FsPluginApi.h"

#include <string>

class CPluginModule {
public:
    CPluginModule() = default;
    ~CPluginModule() { Unload(); }
    CPluginModule(const CPluginModule&) = delete;
    CPluginModule& operator=(const CPluginModule&) = delete;

    // Loads the module and calls its FsInit (FsSetDefaultParams first, when
    // it has one); false (with the last error) when it cannot be loaded or
    // lacks the listing functions. `bAnsi`: the 8-bit entry points only.
    bool Load(const wchar_t* pszPath, bool bAnsi = false);
    void Unload();
    bool Loaded() const noexcept { return m_hModule != nullptr; }
    HMODULE Handle() const noexcept { return m_hModule; }
    // True while the UTF-16 entry points are the ones called.
    bool Wide() const noexcept { return m_bWide; }

    std::wstring RootName() const;

    // The entry points, in UTF-16 whichever the module is called through.
    // An absent function answers as a plugin without it would.
    HANDLE FindFirst(const std::wstring& strPath, WIN32_FIND_DATAW* pFindData);
    BOOL FindNext(HANDLE hSearch, WIN32_FIND_DATAW* pFindData);
    int FindClose(HANDLE hSearch);
    bool CanGetFile() const noexcept { return m_bWide ? m_pGetFileW != nullptr : m_pGetFile != nullptr; }
    // `strLocal` is updated with the name the plugin wrote to.
    int GetFile(const std::wstring& strRemote, std::wstring& strLocal, FsRemoteInfo* pInfo);
    bool CanExecute() const noexcept { return m_bWide ? m_pExecuteFileW != nullptr : m_pExecuteFile != nullptr; }
    // `strRemote` is updated with the folder the plugin names (FS_EXEC_SYMLINK).
    int ExecuteFile(HWND hMainWin, std::wstring& strRemote, const wchar_t* pszVerb);
    bool CanExtractIcons() const noexcept
    {
        return m_bWide ? m_pExtractCustomIconW != nullptr : m_pExtractCustomIcon != nullptr;
    }
    int ExtractCustomIcon(const std::wstring& strRemote, int nFlags, HICON* phIcon);
    BOOL DeleteFile(const std::wstring& strRemote);
    BOOL RemoveDir(const std::wstring& strRemote);

private:
    HMODULE m_hModule = nullptr;
    bool m_bWide = false;
    decltype(&FsGetDefRootName) m_pGetDefRootName = nullptr;
    decltype(&FsFindFirst) m_pFindFirst = nullptr;
    decltype(&FsFindNext) m_pFindNext = nullptr;
    decltype(&FsFindClose) m_pFindClose = nullptr;
    decltype(&FsGetFile) m_pGetFile = nullptr;
    decltype(&FsDeleteFile) m_pDeleteFile = nullptr;
    decltype(&FsRemoveDir) m_pRemoveDir = nullptr;
    decltype(&FsExecuteFile) m_pExecuteFile = nullptr;
    decltype(&FsExtractCustomIcon) m_pExtractCustomIcon = nullptr;
    decltype(&FsFindFirstW) m_pFindFirstW = nullptr;
    decltype(&FsFindNextW) m_pFindNextW = nullptr;
    decltype(&FsGetFileW) m_pGetFileW = nullptr;
    decltype(&FsDeleteFileW) m_pDeleteFileW = nullptr;
    decltype(&FsRemoveDirW) m_pRemoveDirW = nullptr;
    decltype(&FsExecuteFileW) m_pExecuteFileW = nullptr;
    decltype(&FsExtractCustomIconW) m_pExtractCustomIconW = nullptr;
};
