#pragma once
// The application's standard handles while its output is captured: a pipe
// per log file, drained by a thread of its own into the file, so that the
// application never waits for the disk (or for a disk that refuses). The
// same log for both streams means one pipe, which keeps their order.
// Standard input, and a stream without a log, is the NUL device.
#include "platform/Handles.h"
#include "runwrap/LogFile.h"

namespace corvel::runwrap {

class OutputCapture {
public:
    OutputCapture() = default;
    ~OutputCapture();
    OutputCapture(const OutputCapture&) = delete;
    OutputCapture& operator=(const OutputCapture&) = delete;

    // `out` and `err` may be null, or the same log. 0 or the Win32 error.
    DWORD Start(LogFile* out, LogFile* err);
    // Inheritable handles for the application.
    HANDLE StdIn() const noexcept { return m_hNul.get(); }
    HANDLE StdOut() const noexcept { return m_hOutWrite ? m_hOutWrite.get() : m_hNul.get(); }
    HANDLE StdErr() const noexcept;
    // Once the application holds its copies, the wrapper's go: the readers
    // end when the application and everything it started have closed theirs.
    void CloseWriteEnds() noexcept;
    // Closes the wrapper's write ends and waits for the readers to have
    // written everything.
    void Finish() noexcept;

private:
    struct Reader {
        UniqueKernelHandle hRead;
        LogFile* pLog = nullptr;
        UniqueKernelHandle hThread;
    };
    DWORD StartReader(Reader& reader, LogFile* log, UniqueKernelHandle& writeEnd);
    static DWORD WINAPI ReaderMain(void* param);

    UniqueKernelHandle m_hNul;
    UniqueKernelHandle m_hOutWrite;
    UniqueKernelHandle m_hErrWrite;
    bool m_bShared = false;
    Reader m_out;
    Reader m_err;
};

} // namespace corvel::runwrap
