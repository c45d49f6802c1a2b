#pragma once
// The system's text for a Win32 error, on one line, with its number.
#include <windows.h>
#include <string>

namespace corvel::runwrap {

// "The system cannot find the file specified. (2)"; the number alone when
// the system has no text.
std::string ErrorText(DWORD error);

} // namespace corvel::runwrap
