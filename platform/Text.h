#pragma once
// Text conversion in one place. Text inside the plugin is UTF-16; the 8-bit
// forms are met only at the host's A entry points (the thread's ANSI code
// page) and in files (UTF-8).
#include <windows.h>
#include <string>

namespace corvel {

std::wstring AnsiToWide(const char* text, int length = -1);
std::string WideToAnsi(const wchar_t* text, int length = -1);
inline std::wstring AnsiToWide(const std::string& s) { return AnsiToWide(s.c_str(), static_cast<int>(s.size())); }
inline std::string WideToAnsi(const std::wstring& s) { return WideToAnsi(s.c_str(), static_cast<int>(s.size())); }

std::wstring Utf8ToWide(const char* text, int length = -1);
std::string WideToUtf8(const wchar_t* text, int length = -1);
inline std::wstring Utf8ToWide(const std::string& s) { return Utf8ToWide(s.c_str(), static_cast<int>(s.size())); }
inline std::string WideToUtf8(const std::wstring& s) { return WideToUtf8(s.c_str(), static_cast<int>(s.size())); }

// True when the ANSI code page holds every character of the text, so that it
// comes back unchanged from its 8-bit form (no best-fit look-alike, no '?').
bool FitsAnsi(const std::wstring& text);

// Copies text into a fixed field of `capacity` characters, cut to fit and
// always terminated. Returns false when the text had to be cut.
bool CopyToField(char* field, size_t capacity, const char* text) noexcept;
bool CopyToField(wchar_t* field, size_t capacity, const wchar_t* text) noexcept;

} // namespace corvel
