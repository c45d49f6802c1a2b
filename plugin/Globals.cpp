#include "plugin/Globals.h"

#include <shlwapi.h>

OSVERSIONINFOA g_OsVersion{};
std::wstring g_strModuleFolder;

void RecordModule(HINSTANCE hInstance)
{
    g_OsVersion = {};
    g_OsVersion.dwOSVersionInfoSize = sizeof(OSVERSIONINFOA);
    ::GetVersionExA(&g_OsVersion);

    // One more character for the backslash PathAddBackslashW may append.
    wchar_t path[MAX_PATH + 1] = {};
    DWORD n = ::GetModuleFileNameW(hInstance, path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) {
        g_strModuleFolder.clear();
        return;
    }
    ::PathRemoveFileSpecW(path);
    ::PathAddBackslashW(path);
    g_strModuleFolder = path;
}
