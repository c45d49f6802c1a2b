#include "platform/ModuleFolder.h"

#include <windows.h>
#include <shlwapi.h>

#include <cwchar>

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
