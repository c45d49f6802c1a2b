#include "hostapp/PluginModule.h"

namespace {

// The host's callbacks: a plugin that calls them is told to go on.
int __stdcall Progress(int, char*, char*, int) { return 0; }
void __stdcall Log(int, int, char*) {}
BOOL __stdcall Request(int, int, char*, char*, char*, int) { return FALSE; }

template <class F>
void Resolve(HMODULE hModule, const char* pszName, F& pfn)
{
    pfn = reinterpret_cast<F>(reinterpret_cast<void*>(::GetProcAddress(hModule, pszName)));
}

} // namespace

bool CPluginModule::Load(const char* pszPath)
{
    Unload();
    m_hModule = ::LoadLibraryA(pszPath);
    if (!m_hModule)
        return false;
    Resolve(m_hModule, "FsGetDefRootName", m_pGetDefRootName);
    Resolve(m_hModule, "FsFindFirst", m_pFindFirst);
    Resolve(m_hModule, "FsFindNext", m_pFindNext);
    Resolve(m_hModule, "FsFindClose", m_pFindClose);
    Resolve(m_hModule, "FsGetFile", m_pGetFile);
    Resolve(m_hModule, "FsPutFile", m_pPutFile);
    Resolve(m_hModule, "FsDeleteFile", m_pDeleteFile);
    Resolve(m_hModule, "FsRemoveDir", m_pRemoveDir);
    Resolve(m_hModule, "FsExecuteFile", m_pExecuteFile);
    Resolve(m_hModule, "FsExtractCustomIcon", m_pExtractCustomIcon);
    decltype(&FsInit) pInit = nullptr;
    Resolve(m_hModule, "FsInit", pInit);
    if (!pInit || !m_pFindFirst || !m_pFindNext) {
        Unload();
        ::SetLastError(ERROR_PROC_NOT_FOUND);
        return false;
    }
    pInit(1, Progress, Log, Request);
    return true;
}

void CPluginModule::Unload()
{
    if (m_hModule)
        ::FreeLibrary(m_hModule);
    m_hModule = nullptr;
    m_pGetDefRootName = nullptr;
    m_pFindFirst = nullptr;
    m_pFindNext = nullptr;
    m_pFindClose = nullptr;
    m_pGetFile = nullptr;
    m_pPutFile = nullptr;
    m_pDeleteFile = nullptr;
    m_pRemoveDir = nullptr;
    m_pExecuteFile = nullptr;
    m_pExtractCustomIcon = nullptr;
}

std::string CPluginModule::RootName() const
{
    char szName[MAX_PATH] = {};
    if (m_pGetDefRootName)
        m_pGetDefRootName(szName, sizeof(szName));
    szName[MAX_PATH - 1] = '\0';
    return szName;
}
