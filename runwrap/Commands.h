#pragma once
// The command line for scripts, in the style of sc (runwrap help lists the
// commands). 0 on success, the Win32 error otherwise, with one line on
// standard error.
#include <windows.h>
#include <string>
#include <vector>

namespace corvel::runwrap {

DWORD RunCommand(const std::vector<std::wstring>& args);

} // namespace corvel::runwrap
