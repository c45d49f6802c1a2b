#pragma once
// The application's process and everything it starts, held in one job object
// that ends them all when it is closed, whatever ends the wrapper.
#include "platform/Handles.h"
#include "runwrap/CommandLine.h"

#include <vector>

namespace corvel::runwrap {

// How the application's process is set up beyond its command line.
struct LaunchOptions {
    // Standard handles, all three or none (null: the application's own).
    HANDLE hStdIn = nullptr;
    HANDLE hStdOut = nullptr;
    HANDLE hStdErr = nullptr;
    // An environment block (UTF-16 NAME=value strings ending in an empty
    // one); null: the wrapper's own.
    const wchar_t* pEnvironment = nullptr;
    // A priority class for CreateProcess; 0: the system's default.
    DWORD dwPriorityClass = 0;
    // What the application starts stays outside the job, and so runs on
    // when the application is ended (AppKillChildren off).
    bool bKeepChildren = false;
};

class AppJob {
public:
    AppJob() = default;
    AppJob(const AppJob&) = delete;
    AppJob& operator=(const AppJob&) = delete;

    // Starts the application inside the job. 0 or the Win32 error; on
    // failure no process is left running.
    DWORD Start(const LaunchLine& line, const LaunchOptions& options);

    // Signalled when the application's own process has ended.
    HANDLE Process() const noexcept { return m_hProcess.get(); }
    DWORD ExitCode() const noexcept;

    // The steps that ask the application to end, each false (with the
    // error in GetLastError) where it could not be delivered: a console
    // control event to every process of the application's console (its own,
    // which nobody sees), once; `answer`: then "Y" and Enter typed into that
    // console, which answers a batch file's "Terminate batch job (Y/N)?".
    bool SendConsoleEvent(DWORD ctrlEvent, bool answer) noexcept;
    // WM_CLOSE to the top-level windows of the job's processes; how many.
    size_t CloseWindows() noexcept;
    // Ends every process of the job at once; false when the system refused.
    bool Terminate() noexcept;
    // Waits up to `timeoutMs` for the job to hold no process; true when it
    // is empty.
    bool WaitUntilEmpty(DWORD timeoutMs) noexcept;

private:
    bool IsEmpty() const noexcept;
    std::vector<DWORD> ProcessIds() const;

    UniqueKernelHandle m_hJob;
    UniqueKernelHandle m_hPort;
    UniqueKernelHandle m_hProcess;
    DWORD m_dwProcessId = 0;
};

} // namespace corvel::runwrap
