#pragma once
// The system's text for an error, on one line, with its number.
#include <windows.h>
#include <string>

namespace corvel::runwrap {

// "Access is denied. (5)"; "error (N)" when the system has no text.
std::wstring ErrorText(DWORD error);

} // namespace corvel::runwrap
