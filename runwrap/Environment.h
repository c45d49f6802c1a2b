#pragma once
// The application's environment: the wrapper's own (the service's) with the
// AppEnvironmentExtra entries added or put in place of a variable of the same
// name (compared without regard to case, as Windows does).
#include <windows.h>
#include <string>
#include <utility>
#include <vector>

namespace corvel::runwrap {

// %NAME% references replaced from the wrapper's environment. 0 or the
// Win32 error.
DWORD ExpandText(const std::string& text, std::string& expanded);

// `extra` values are expanded against the wrapper's environment first. 0 or
// the Win32 error; `block` is an 8-bit environment block for CreateProcess.
DWORD BuildEnvironment(const std::vector<std::pair<std::string, std::string>>& extra, std::vector<char>& block);

} // namespace corvel::runwrap
