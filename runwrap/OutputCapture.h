#pragma once
// The application's standard handles while its output is captured.
// Without rotation they are the log files themselves: the application
// appends to them at the disk's own speed, and what it starts inherits them.
// With rotation, a pipe per log file, drained by a thread of its own into
// the file, so that the application never waits for the disk (or for a disk
// that refuses). The same log for both streams means one handle or one pipe,
// which keeps their order. Standard input, and a stream without a log, is the
// NUL device.
#include "platform/Handles.h"
#include "runwrap/LogFile.h"

namespace corvel::runwrap {

class OutputCapture {
public:
    OutputCapture() = default;
    // Waits for the readers unless they were abandoned.
    ~OutputCapture();
    OutputCapture(const OutputCapture&) = delete;
    OutputCapture& operator=(const OutputCapture&) = delete;

    // `out` and `err` may be null, or the same log. `direct`: hand the
    // application the files themselves. 0 or the Win32 error.
    DWORD Start(LogFile* out, LogFile* err, bool direct);
    // Inheritable handles for the application.
    HANDLE StdIn() const noexcept { return m_hNul.get(); }
    HANDLE StdOut() const noexcept { return m_hOutWrite ? m_hOutWrite.get() : m_hNul.get(); }
    HANDLE StdErr() const noexcept;
    // Once the application holds its copies, the wrapper's go: the readers
    // end when the application and everything it started have closed theirs.
    void CloseWriteEnds() noexcept;
    // Waits up to `timeoutMs` for the readers to have written everything;
    // true when they have.
    bool WaitDrained(DWORD timeoutMs) noexcept;
    // Gives up on readers stuck in a write (a hung disk or share): their
    // writes are cancelled where the system can, and whatever still runs is
    // left to the end of the process (with the logs it writes to, which the
    // caller must then keep). True when nothing was left running.
    bool Abandon(DWORD graceMs) noexcept;

private:
    struct Reader {
        UniqueKernelHandle hRead;
        LogFile* pLog = nullptr;
        UniqueKernelHandle hThread;
    };
    DWORD StartReader(Reader*& reader, LogFile* log, UniqueKernelHandle& writeEnd);
    static DWORD WINAPI ReaderMain(void* param);

    UniqueKernelHandle m_hNul;
    UniqueKernelHandle m_hOutWrite;
    UniqueKernelHandle m_hErrWrite;
    bool m_bShared = false;
    // Owned here unless abandoned while their threads still run.
    Reader* m_pOut = nullptr;
    Reader* m_pErr = nullptr;
};

} // namespace corvel::runwrap
