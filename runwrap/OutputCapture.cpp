#include "runwrap/OutputCapture.h"

#include <vector>

namespace corvel::runwrap {

namespace {

// The pipe's buffer and each read: big enough that a fast writer and the
// disk take turns rarely, fixed so that memory does not grow with output.
constexpr DWORD kPipeBytes = 1024 * 1024;

} // namespace

OutputCapture::~OutputCapture() { Finish(); }

HANDLE OutputCapture::StdErr() const noexcept
{
    if (m_bShared)
        return StdOut();
    return m_hErrWrite ? m_hErrWrite.get() : m_hNul.get();
}

DWORD WINAPI OutputCapture::ReaderMain(void* param)
{
    auto& reader = *static_cast<Reader*>(param);
    static_assert(kPipeBytes <= 1024 * 1024);
    std::vector<char> buffer;
    try {
        buffer.resize(kPipeBytes);
    } catch (...) {
        // Without a buffer the output still has to be drained.
    }
    char small[512];
    char* data = buffer.empty() ? small : buffer.data();
    DWORD size = buffer.empty() ? sizeof(small) : kPipeBytes;
    for (;;) {
        DWORD read = 0;
        // Ends with ERROR_BROKEN_PIPE once every writer has closed its end.
        if (!::ReadFile(reader.hRead.get(), data, size, &read, nullptr))
            return 0;
        if (read > 0)
            reader.pLog->Write(data, read);
    }
}

DWORD OutputCapture::StartReader(Reader& reader, LogFile* log, UniqueKernelHandle& writeEnd)
{
    SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
    HANDLE read = nullptr, write = nullptr;
    if (!::CreatePipe(&read, &write, &inherit, kPipeBytes))
        return ::GetLastError();
    reader.hRead.reset(read);
    writeEnd.reset(write);
    // The application gets the write end only.
    if (!::SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0))
        return ::GetLastError();
    reader.pLog = log;
    reader.hThread.reset(::CreateThread(nullptr, 0, ReaderMain, &reader, 0, nullptr));
    return reader.hThread ? 0 : ::GetLastError();
}

DWORD OutputCapture::Start(LogFile* out, LogFile* err)
{
    SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
    m_hNul.reset(::CreateFileA("NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                               OPEN_EXISTING, 0, nullptr));
    if (m_hNul.get() == INVALID_HANDLE_VALUE) {
        m_hNul.release();
        return ::GetLastError();
    }
    m_bShared = out && out == err;
    if (out) {
        if (DWORD e = StartReader(m_out, out, m_hOutWrite))
            return e;
    }
    if (err && !m_bShared) {
        if (DWORD e = StartReader(m_err, err, m_hErrWrite))
            return e;
    }
    return 0;
}

void OutputCapture::CloseWriteEnds() noexcept
{
    m_hOutWrite.reset();
    m_hErrWrite.reset();
}

void OutputCapture::Finish() noexcept
{
    CloseWriteEnds();
    // Every process that held a write end is gone (the job is empty) when
    // this is called, so the reads end with the pipe.
    for (Reader* reader : {&m_out, &m_err}) {
        if (reader->hThread)
            ::WaitForSingleObject(reader->hThread.get(), INFINITE);
        reader->hThread.reset();
        reader->hRead.reset();
    }
}

} // namespace corvel::runwrap
