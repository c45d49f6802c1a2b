#include "plugin/Globals.h"

#include <shlwapi.h>

#include <cwchar>

OSVERSIONINFOA g_OsVersion{};
std::wstring g_strModuleFolder;

std::wstring ModuleFolderOf(const wchar_t* pszModulePath)
{
    // One more character for the backslash PathAddBackslashW may append.
    wchar_t path[MAX_PATH + 1] = {};
    if (!pszModulePath || std::wcslen(pszModulePath) >= MAX_PATH)
        return {};
    std::wcscpy(path, pszModulePath);
    ::PathRemoveFileSpecW(path);
    ::PathAddBackslashW(path);
    return path;
}

void RecordModule(HINSTANCE hInstance)
{
    g_OsVersion = {};
    g_OsVersion.dwOSVersionInfoSize = sizeof(OSVERSIONINFOA);
    ::GetVersionExA(&g_OsVersion);

    // A cut path would name some other folder: then none is known.
    wchar_t path[MAX_PATH] = {};
    DWORD n = ::GetModuleFileNameW(hInstance, path, MAX_PATH);
    g_strModuleFolder = (n == 0 || n >= MAX_PATH) ? std::wstring() : ModuleFolderOf(path);
}
