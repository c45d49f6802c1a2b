#include "runwrap/BoundedCommand.h"

#include "runwrap/CapturedLaunch.h"
#include "runwrap/CommandLine.h"
#include "runwrap/ErrorText.h"
#include "runwrap/ValueParsers.h"

namespace corvel::runwrap {

namespace {

// After the command has ended: its job's forced end, and its output's drain.
constexpr DWORD kEndMs = 3000;
constexpr DWORD kDrainMs = 2000;
constexpr DWORD kCancelMs = 500;
constexpr DWORD kSliceMs = 500;

} // namespace

void SplitProgram(const std::wstring& commandLine, std::wstring& program, std::wstring& rest)
{
    const std::wstring line = TrimBlanks(commandLine);
    size_t end = 0;
    if (!line.empty() && line[0] == L'"') {
        const size_t close = line.find(L'"', 1);
        end = close == std::wstring::npos ? line.size() : close + 1;
    } else {
        end = line.find_first_of(L" \t");
        if (end == std::wstring::npos)
            end = line.size();
    }
    program = line.substr(0, end);
    rest = TrimBlanks(line.substr(end));
}

DWORD BoundedCommand::Run(const std::wstring& commandLine, const wchar_t* environment, const std::wstring& directory,
                          LogFile* log, DWORD timeoutMs, DWORD& exitCode, std::wstring& reason, bool direct,
                          const std::function<bool()>& waiting)
{
    std::wstring program, rest;
    SplitProgram(commandLine, program, rest);
    LaunchLine line;
    if (DWORD e = BuildLaunchLine(program, rest, directory, line)) {
        reason = L"the command " + program + L" cannot be run: " + ErrorText(e);
        return e;
    }
    OutputCapture capture;
    AppJob job;
    LaunchOptions options;
    options.pEnvironment = environment;
    if (DWORD e = StartCaptured(line, options, log, log, direct, L"the command", capture, job, reason))
        return e;
    DWORD result = ERROR_TIMEOUT;
    const DWORD start = ::GetTickCount();
    for (;;) {
        const DWORD elapsed = ::GetTickCount() - start;
        const DWORD left = elapsed >= timeoutMs ? 0 : timeoutMs - elapsed;
        if (::WaitForSingleObject(job.Process(), waiting && left > kSliceMs ? kSliceMs : left) == WAIT_OBJECT_0) {
            exitCode = job.ExitCode();
            result = 0;
            break;
        }
        if (left == 0) {
            reason = L"the command did not end within " + std::to_wstring(timeoutMs) + L" ms and was ended";
            break;
        }
        if (waiting && !waiting()) {
            reason = L"the command was ended early";
            result = ERROR_CANCELLED;
            break;
        }
    }
    // What it started goes with it.
    job.Terminate();
    job.WaitUntilEmpty(kEndMs);
    if (!capture.WaitDrained(kDrainMs))
        capture.Abandon(kCancelMs);
    return result;
}

} // namespace corvel::runwrap
