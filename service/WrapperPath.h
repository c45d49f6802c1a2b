#pragma once
// Which of the two service wrappers a service of this system runs:
// runwrap64.exe on 64-bit Windows, where it is the native program and file
// system redirection never stands between it and the application;
// runwrap.exe on 32-bit Windows, or where runwrap64.exe is missing (the
// 32-bit wrapper then turns redirection off itself).
#include <windows.h>
#include <string>

namespace corvel {

// True on 64-bit Windows, whichever of the two builds asks. IsWow64Process
// is looked up at run time (Windows XP SP2 and later).
bool IsWindows64() noexcept;

// The full path of the wrapper for this system in `folder` (with or without
// its closing backslash).
std::wstring WrapperPathIn(const std::wstring& folder);

} // namespace corvel
