#pragma once
// Text conversion in one place: run-time texts are 8-bit in the thread's ANSI
// code page; the settings file and the LSA speak UTF-16.
#include <windows.h>
#include <string>

namespace corvel {

std::wstring AnsiToWide(const char* text, int length = -1);
std::string WideToAnsi(const wchar_t* text, int length = -1);
inline std::wstring AnsiToWide(const std::string& s) { return AnsiToWide(s.c_str(), static_cast<int>(s.size())); }
inline std::string WideToAnsi(const std::wstring& s) { return WideToAnsi(s.c_str(), static_cast<int>(s.size())); }

// Copies text into a fixed field of `capacity` characters, cut to fit and
// always terminated. Returns false when the text had to be cut.
bool CopyToField(char* field, size_t capacity, const char* text) noexcept;

} // namespace corvel
