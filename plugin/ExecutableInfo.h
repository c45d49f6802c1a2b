#pragma once
// The fields of a panel entry that come from a file on the local disk.
#include <windows.h>
#include <string>

// Zero, with both creation and last-write times at all ones (no time).
void ClearFindData(WIN32_FIND_DATAA* pFindData);

// Clears the entry, then fills its times and size from the file when it can
// be opened.
void ReadExecutableInfo(const char* pszPath, WIN32_FIND_DATAA* pFindData);

// The file a service's command line runs: the line itself when it names a
// file, else the line without arguments and quotes, with ".exe" added when it
// has no extension. Empty when the line is empty or the file's name is too
// long for the 8-bit file functions.
std::string ResolveExecutablePath(const std::string& binaryPath);

// The entry fields of the file a service's command line runs, resolved and
// read as the service manager sees that file: in a 32-bit process on 64-bit
// Windows with the system folder's redirection off for the span of the call.
void ReadServiceExecutable(const std::string& binaryPath, WIN32_FIND_DATAA* pFindData);
