#pragma once
// A command line of the user's (a hook, the stop command, a health check)
// run in a job of its own within a time: what outlives the time is ended
// with everything it started. Its output goes into a log of the service's,
// or nowhere.
#include "runwrap/LogFile.h"

#include <windows.h>
#include <functional>
#include <string>

namespace corvel::runwrap {

class BoundedCommand {
public:
    // The first word of `commandLine` (quoted or not) is the program, found
    // as CreateProcess finds it; the rest are its arguments as they stand.
    // `environment`: a UTF-16 block, or null for the wrapper's own;
    // `directory`: its working folder (empty: the program's); `log`: where
    // its standard output and error go (null: nowhere), `direct` as the
    // application's output goes there. `waiting`, when given, is called
    // every half second while the command runs: false ends the wait (and
    // the command) early, with ERROR_CANCELLED. 0 with `exitCode`, or the
    // Win32 error with `reason`: ERROR_TIMEOUT when it ran out of time.
    DWORD Run(const std::wstring& commandLine, const wchar_t* environment, const std::wstring& directory, LogFile* log,
              DWORD timeoutMs, DWORD& exitCode, std::wstring& reason, bool direct = true,
              const std::function<bool()>& waiting = {});
};

// The program word of a command line and the rest after it.
void SplitProgram(const std::wstring& commandLine, std::wstring& program, std::wstring& rest);

} // namespace corvel::runwrap
