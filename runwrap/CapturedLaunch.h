#pragma once
// A process started in its job with its output captured into the service's
// logs: the application, and the wrapper's own commands (hooks, the stop
// command, command health checks).
#include "runwrap/AppJob.h"
#include "runwrap/OutputCapture.h"

#include <string>

namespace corvel::runwrap {

// A launch's error as the logs tell it: a folder named as the program is
// told as such.
std::wstring LaunchErrorText(DWORD error);

// `out` and `err` may be null (nowhere) or the same log; `direct` as
// OutputCapture takes it. `options` brings everything but the standard
// handles. 0 or the Win32 error, with `failure` naming `what` ("the
// application"); the capture's write ends are closed once the process
// holds its copies.
DWORD StartCaptured(const LaunchLine& line, LaunchOptions options, LogFile* out, LogFile* err, bool direct,
                    const std::wstring& what, OutputCapture& capture, AppJob& job, std::wstring& failure);

} // namespace corvel::runwrap
