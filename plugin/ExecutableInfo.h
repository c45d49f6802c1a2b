#pragma once
// The fields of a panel entry that come from a service's executable.
#include <windows.h>
#include <string>

// Zero, with both creation and last-write times at all ones (no time).
void ClearFindData(WIN32_FIND_DATAW* pFindData);

// Clears the entry, then fills its times and size from the file when it can
// be opened.
void ReadExecutableInfo(const wchar_t* pszPath, WIN32_FIND_DATAW* pFindData);

// The file a service's command line runs: the line itself when it names a
// file, else the line without arguments and quotes, with ".exe" added when it
// has no extension. Empty when the line is empty or the file's name is too
// long for the file functions' MAX_PATH.
// For a service of a remote computer (`pszComputer` not null) every name is
// looked up, and given, on that computer's administrative share of the drive
// (C:\x.exe becomes \\COMPUTER\C$\x.exe), never on the local disk; empty
// when the line names no file by drive letter.
std::wstring ResolveExecutablePath(const std::wstring& binaryPath, const wchar_t* pszComputer);

// The name under which this computer reaches the file `path` of `pszComputer`
// (null: this computer, the path itself): the remote drive's administrative
// share. Empty when the path is not a drive letter's absolute path, the
// computer's name could not be part of a share's name, or the result is too
// long for the file functions' MAX_PATH.
std::wstring PathOnComputer(const std::wstring& path, const wchar_t* pszComputer);

// The times and size of an entry, kept from the listing's first call to the
// host's request for that entry.
struct ExecutableFields {
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
};
ExecutableFields FieldsOf(const WIN32_FIND_DATAW& findData) noexcept;
// Clears the entry and sets the fields.
void ApplyFields(const ExecutableFields& fields, WIN32_FIND_DATAW* pFindData) noexcept;

// The entry fields of the file a service's command line runs, resolved (for
// a remote computer, on its administrative share) and read as the service
// manager sees that file: in a 32-bit process on 64-bit Windows with the
// system folder's redirection off for the span of the call, which is the
// calling thread's alone.
void ReadServiceExecutable(const std::wstring& binaryPath, const wchar_t* pszComputer, WIN32_FIND_DATAW* pFindData);
