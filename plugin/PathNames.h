#pragma once
// How the host's paths name services and computers, and how names fit the
// host's fixed name fields.
#include <windows.h>
#include <string>

// cFileName and every entry-name buffer: characters including the NUL.
inline constexpr size_t kEntryNameSize = MAX_PATH;

// The pseudo entry that adds a remote computer, as PathToEntryName gives it.
inline constexpr wchar_t kRemoteComputerEntry[] = L"#Remote computer";

// Writes the display name or computer name that the host's path designates
// into `pszName` (kEntryNameSize characters); the root gives the empty name.
void PathToEntryName(const wchar_t* pszPath, wchar_t* pszName);

// The computer whose services the entry of the path is among: "\SERVER1\X"
// gives SERVER1; an entry of the root ("\X", a computer folder among them)
// gives the empty name, the local computer.
std::wstring PathToComputer(const wchar_t* pszPath);

// In place: removes trailing blanks, dots and backslashes.
void TrimEntryName(wchar_t* pszText);

// Copies a name into a field of kEntryNameSize characters. A name that does
// not fit is cut at a character boundary and ends in '~'; a service's cut
// name leads back to it where no other service's name is cut the same
// (FindListedService).
void CopyEntryName(wchar_t* pszField, const std::wstring& name);
// The same for the 8-bit entry points, in the code page's characters.
void CopyEntryName(char* pszField, const std::string& name);
