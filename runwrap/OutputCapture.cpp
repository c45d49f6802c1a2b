#include "runwrap/OutputCapture.h"

#include <new>
#include <vector>

namespace corvel::runwrap {

namespace {

// The pipe's buffer and each read: big enough that a fast writer and the
// disk take turns rarely, fixed so that memory does not grow with output.
constexpr DWORD kPipeBytes = 1024 * 1024;

// CancelSynchronousIo (Vista and later), looked up at run time.
void CancelWrite(HANDLE thread) noexcept
{
    using CancelFn = BOOL(WINAPI*)(HANDLE);
    HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
    auto cancel = kernel ? reinterpret_cast<CancelFn>(::GetProcAddress(kernel, "CancelSynchronousIo")) : nullptr;
    if (cancel)
        cancel(thread);
}

} // namespace

OutputCapture::~OutputCapture()
{
    CloseWriteEnds();
    for (Reader* reader : {m_pOut, m_pErr}) {
        if (reader && reader->hThread)
            ::WaitForSingleObject(reader->hThread.get(), INFINITE);
        delete reader;
    }
}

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

DWORD OutputCapture::StartReader(Reader*& reader, LogFile* log, UniqueKernelHandle& writeEnd)
{
    reader = new (std::nothrow) Reader;
    if (!reader)
        return ERROR_NOT_ENOUGH_MEMORY;
    SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
    HANDLE read = nullptr, write = nullptr;
    if (!::CreatePipe(&read, &write, &inherit, kPipeBytes))
        return ::GetLastError();
    reader->hRead.reset(read);
    writeEnd.reset(write);
    // The application gets the write end only.
    if (!::SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0))
        return ::GetLastError();
    reader->pLog = log;
    reader->hThread.reset(::CreateThread(nullptr, 0, ReaderMain, reader, 0, nullptr));
    return reader->hThread ? 0 : ::GetLastError();
}

DWORD OutputCapture::Start(LogFile* out, LogFile* err, bool direct)
{
    SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
    m_hNul.reset(::CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                               OPEN_EXISTING, 0, nullptr));
    if (m_hNul.get() == INVALID_HANDLE_VALUE) {
        m_hNul.release();
        return ::GetLastError();
    }
    m_bShared = out && out == err;
    if (direct) {
        if (out) {
            if (DWORD e = out->InheritableCopy(m_hOutWrite))
                return e;
        }
        if (err && !m_bShared) {
            if (DWORD e = err->InheritableCopy(m_hErrWrite))
                return e;
        }
        return 0;
    }
    if (out) {
        if (DWORD e = StartReader(m_pOut, out, m_hOutWrite))
            return e;
    }
    if (err && !m_bShared) {
        if (DWORD e = StartReader(m_pErr, err, m_hErrWrite))
            return e;
    }
    return 0;
}

void OutputCapture::CloseWriteEnds() noexcept
{
    m_hOutWrite.reset();
    m_hErrWrite.reset();
}

bool OutputCapture::WaitDrained(DWORD timeoutMs) noexcept
{
    CloseWriteEnds();
    // Every process that held a write end is gone (the job is empty) when
    // this is called, so the reads end with the pipe.
    HANDLE threads[2];
    DWORD count = 0;
    for (Reader* reader : {m_pOut, m_pErr}) {
        if (reader && reader->hThread)
            threads[count++] = reader->hThread.get();
    }
    return count == 0 || ::WaitForMultipleObjects(count, threads, TRUE, timeoutMs) == WAIT_OBJECT_0;
}

bool OutputCapture::Abandon(DWORD graceMs) noexcept
{
    if (WaitDrained(0))
        return true;
    for (Reader* reader : {m_pOut, m_pErr}) {
        if (reader && reader->hThread)
            CancelWrite(reader->hThread.get());
    }
    if (WaitDrained(graceMs))
        return true;
    // Left to the end of the process: its memory and its log stay valid.
    for (Reader** reader : {&m_pOut, &m_pErr}) {
        if (*reader && (*reader)->hThread &&
            ::WaitForSingleObject((*reader)->hThread.get(), 0) == WAIT_TIMEOUT)
            *reader = nullptr;
    }
    return false;
}

} // namespace corvel::runwrap
