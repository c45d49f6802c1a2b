#include "runwrap/CapturedLaunch.h"

#include "runwrap/ErrorText.h"

namespace corvel::runwrap {

std::wstring LaunchErrorText(DWORD error)
{
    return error == ERROR_BAD_EXE_FORMAT ? L"it is a folder or no program (" + std::to_wstring(error) + L")"
                                         : ErrorText(error);
}

DWORD StartCaptured(const LaunchLine& line, LaunchOptions options, LogFile* out, LogFile* err, bool direct,
                    const std::wstring& what, OutputCapture& capture, AppJob& job, std::wstring& failure)
{
    if (out || err) {
        if (DWORD e = capture.Start(out, err, direct)) {
            failure = what + L"'s output cannot be captured: " + ErrorText(e);
            return e;
        }
        options.hStdIn = capture.StdIn();
        options.hStdOut = capture.StdOut();
        options.hStdErr = capture.StdErr();
    }
    if (DWORD e = job.Start(line, options)) {
        failure = what + L" " + line.strProgram + L" cannot be started: " + LaunchErrorText(e);
        return e;
    }
    capture.CloseWriteEnds();
    return 0;
}

} // namespace corvel::runwrap
