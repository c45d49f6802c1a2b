#pragma once
// Process-wide facts recorded when the module is attached.
#include <windows.h>
#include <string>

extern OSVERSIONINFOA g_OsVersion;
// The module's folder, ending in a backslash.
extern std::wstring g_strModuleFolder;

// Records the system version and the module's folder.
void RecordModule(HINSTANCE hInstance);
// The folder of a module's full path, ending in a backslash (C:\ for a
// module in the root of a drive).
std::wstring ModuleFolderOf(const wchar_t* pszModulePath);
