#pragma once
// The wrapper's command line run as a script runs it: standard output and
// error redirected, the exit code read back.
#include "support/TempFolder.h"

#include <windows.h>
#include <string>
#include <utility>

namespace wraptest {

struct CommandResult {
    DWORD dwExit = 0xFFFFFFFF;
    std::string strOut; // UTF-8, as the wrapper writes into files
    std::string strErr;
};

// Runs the wrapper with `args` (UTF-8, quoted as given), `input` on its
// standard input, in the folder `current` (the test's own when empty).
CommandResult RunRunwrap(const testbed::TempFolder& folder, const std::string& args, const std::string& input = "",
                         const std::string& current = "");

// The type and bytes of a Parameters value (texts in the ANSI code page);
// type 0 when it is absent.
std::pair<DWORD, std::string> ReadValue(const std::string& service, const char* name);

} // namespace wraptest
