/*
 * Moves text between the commands and the three standard handles, which are fetched once at
 * construction. Each write or read first asks whether its handle is a console, and converts to or
 * from UTF-8 when it is not. Failures stay silent here, as the methods are noexcept and return no
 * error.
 */
#include "runwrap/ConsoleStreams.h"

#include "runwrap/Utf8.h"

namespace corvel::runwrap {

namespace {

// GetStdHandle gives null when the process has no such handle and INVALID_HANDLE_VALUE when it
// fails.
bool Usable(HANDLE handle) { return handle && handle != INVALID_HANDLE_VALUE; }

bool IsConsole(HANDLE handle)
{
    DWORD mode = 0;
    // GetConsoleMode succeeds for console handles only, which tells them from files and pipes.
    return Usable(handle) && ::GetConsoleMode(handle, &mode);
}

void WriteAll(HANDLE handle, const std::wstring& text) noexcept
{
    if (!Usable(handle) || text.empty())
        return;
    try {
        DWORD written = 0;
        if (IsConsole(handle)) {
            ::WriteConsoleW(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
            return;
        }
        std::string bytes = Utf8(text);
        ::WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    } catch (...) {
        // Out of memory: the exit code still tells.
    }
}

} // namespace

ConsoleStreams::ConsoleStreams() noexcept
    : m_hIn(::GetStdHandle(STD_INPUT_HANDLE)), m_hOut(::GetStdHandle(STD_OUTPUT_HANDLE)),
      m_hErr(::GetStdHandle(STD_ERROR_HANDLE))
{
}

void ConsoleStreams::Out(const std::wstring& text) noexcept { WriteAll(m_hOut, text); }

void ConsoleStreams::Error(const std::wstring& text) noexcept
{
    // Joining the strings can throw, which in a noexcept function would end the process.
    try {
        WriteAll(m_hErr, L"runwrap: " + text + L"\r\n");
    } catch (...) {
        // Out of memory: the exit code still tells.
    }
}

std::wstring ConsoleStreams::ReadLine() noexcept
{
    try {
        if (IsConsole(m_hIn)) {
            std::wstring line;
            wchar_t c = 0;
            DWORD read = 0;
            while (line.size() < 256 && ::ReadConsoleW(m_hIn, &c, 1, &read, nullptr) && read == 1 && c != L'\n') {
                if (c != L'\r')
                    line.push_back(c);
            }
            return line;
        }
        std::string bytes;
        char c = 0;
        DWORD read = 0;
        // One byte at a time, so that nothing after the line end is taken from a pipe. The end of
        // input returns what was read so far.
        while (Usable(m_hIn) && bytes.size() < 1024 && ::ReadFile(m_hIn, &c, 1, &read, nullptr) && read == 1 &&
               c != '\n') {
            if (c != '\r')
                bytes.push_back(c);
        }
        return FromUtf8(bytes);
    } catch (...) {
        return {};
    }
}

} // namespace corvel::runwrap
