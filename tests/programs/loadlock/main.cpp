// Loads and unloads a plugin module while another thread of the process
// loads and unloads libraries, as a host's threads do; each round asks the
// module to remove one computer folder, so that its settings are read and
// written by calls, never by the loader.
//   loadlock MODULE NAME...
// One round per NAME: load, FsRemoveDirW("\NAME"), unload.
// Exit codes: 0 done; 1 usage; 2 the module could not be loaded or stayed
// loaded; 3 no FsRemoveDirW; 4 the XML engine was loaded while the module
// was (the settings were read under the loader lock); 5 the other thread did
// not end within a minute.
#include <windows.h>

#include <string>

namespace {

volatile LONG g_stop = 0;

DWORD WINAPI LoadLibraries(void*)
{
    const char* const names[] = {"version.dll", "winspool.drv", "mpr.dll", "netapi32.dll"};
    while (!g_stop) {
        for (const char* name : names) {
            if (HMODULE module = ::LoadLibraryA(name))
                ::FreeLibrary(module);
        }
    }
    return 0;
}

bool XmlEngineLoaded()
{
    return ::GetModuleHandleA("msxml3.dll") || ::GetModuleHandleA("msxml6.dll") || ::GetModuleHandleA("msxml.dll");
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return 1;
    HANDLE thread = ::CreateThread(nullptr, 0, LoadLibraries, nullptr, 0, nullptr);
    if (!thread)
        return 1;
    int code = 0;
    for (int i = 2; i < argc && !code; ++i) {
        const bool engineBefore = XmlEngineLoaded();
        HMODULE module = ::LoadLibraryA(argv[1]);
        if (!module) {
            code = 2;
            break;
        }
        if (!engineBefore && XmlEngineLoaded())
            code = 4;
        using RemoveDirFn = BOOL(__stdcall*)(WCHAR*);
        auto removeDir = reinterpret_cast<RemoveDirFn>(::GetProcAddress(module, "FsRemoveDirW"));
        if (!removeDir && !code)
            code = 3;
        if (!code) {
            std::wstring path = L"\\";
            for (const char* p = argv[i]; *p; ++p)
                path += static_cast<wchar_t>(static_cast<unsigned char>(*p));
            removeDir(path.data());
        }
        ::FreeLibrary(module);
        if (!code && ::GetModuleHandleA(argv[1]))
            code = 2;
    }
    ::InterlockedExchange(&g_stop, 1);
    if (::WaitForSingleObject(thread, 60000) != WAIT_OBJECT_0)
        code = code ? code : 5;
    ::CloseHandle(thread);
    return code;
}
