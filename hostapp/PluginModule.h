#pragma once
// A file-system plugin module, loaded and initialised the way the file
// manager does it.
#include "plugin/FsPluginApi.h"

#include <string>

class CPluginModule {
public:
    CPluginModule() = default;
    ~CPluginModule() { Unload(); }
    CPluginModule(const CPluginModule&) = delete;
    CPluginModule& operator=(const CPluginModule&) = delete;

    // Loads the module and calls its FsInit; false (with the last error)
    // when it cannot be loaded or lacks the listing functions.
    bool Load(const char* pszPath);
    void Unload();
    bool Loaded() const noexcept { return m_hModule != nullptr; }

    std::string RootName() const;

    decltype(&FsFindFirst) m_pFindFirst = nullptr;
    decltype(&FsFindNext) m_pFindNext = nullptr;
    decltype(&FsFindClose) m_pFindClose = nullptr;
    decltype(&FsGetFile) m_pGetFile = nullptr;
    decltype(&FsPutFile) m_pPutFile = nullptr;
    decltype(&FsDeleteFile) m_pDeleteFile = nullptr;
    decltype(&FsRemoveDir) m_pRemoveDir = nullptr;
    decltype(&FsExecuteFile) m_pExecuteFile = nullptr;
    decltype(&FsExtractCustomIcon) m_pExtractCustomIcon = nullptr;

private:
    HMODULE m_hModule = nullptr;
    decltype(&FsGetDefRootName) m_pGetDefRootName = nullptr;
};
