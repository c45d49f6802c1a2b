#include "plugin/Globals.h"

void RecordModule(HINSTANCE hInstance)
{
    RecordOsVersion();

    // A cut path would name some other folder: then none is known.
    wchar_t path[MAX_PATH] = {};
    DWORD n = ::GetModuleFileNameW(hInstance, path, MAX_PATH);
    g_strModuleFolder = (n == 0 || n >= MAX_PATH) ? std::wstring() : ModuleFolderOf(path);
}
