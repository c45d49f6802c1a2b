#pragma once
// The folder the module was loaded from: the settings file and the service
// wrapper live there.
#include <string>

// The module's folder, ending in a backslash; empty when it is not known.
extern std::wstring g_strModuleFolder;

// The folder of a module's full path, ending in a backslash (C:\ for a
// module in the root of a drive).
std::wstring ModuleFolderOf(const wchar_t* pszModulePath);
