// iconhost: stands in for the file manager where the file manager's version
// matters. The tests copy it and give each copy the version resource of the
// host version they need; it loads the plugin module as the file manager
// does, calls FsInit and asks for the icon of the pseudo entry.
//   iconhost MODULE
// Exit code: 0 the plugin handed out an icon, 1 it did not, 2 the module or
// its entry points are missing.
#include "plugin/FsPluginApi.h"

#include <objbase.h>

namespace {

using InitFn = int(__stdcall*)(int, FsProgressProc, FsLogProc, FsRequestProc);
using ExtractFn = int(__stdcall*)(char*, int, HICON*);

int AskForIcon(const char* pszModule)
{
    HMODULE module = ::LoadLibraryA(pszModule);
    if (!module)
        return 2;
    auto init = reinterpret_cast<InitFn>(::GetProcAddress(module, "FsInit"));
    auto extract = reinterpret_cast<ExtractFn>(::GetProcAddress(module, "FsExtractCustomIcon"));
    int code = 2;
    if (init && extract) {
        init(1, nullptr, nullptr, nullptr);
        char path[] = "\\#Remote computer. ";
        HICON icon = nullptr;
        code = extract(path, 0, &icon) == FS_ICON_EXTRACTED && icon ? 0 : 1;
    }
    ::FreeLibrary(module);
    return code;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    // The host's thread has COM initialised: the plugin's settings need it.
    ::CoInitialize(nullptr);
    int code = AskForIcon(argv[1]);
    ::CoUninitialize();
    return code;
}
