#include "runwrap/ConsoleStreams.h"

#include "runwrap/Console.h"

namespace corvel::runwrap {

namespace {

bool Usable(HANDLE handle) { return handle && handle != INVALID_HANDLE_VALUE; }

void WriteAll(HANDLE handle, const std::string& text) noexcept
{
    DWORD written = 0;
    if (Usable(handle))
        ::WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

} // namespace

ConsoleStreams::ConsoleStreams()
    : m_hIn(::GetStdHandle(STD_INPUT_HANDLE)), m_hOut(::GetStdHandle(STD_OUTPUT_HANDLE)),
      m_hErr(::GetStdHandle(STD_ERROR_HANDLE))
{
    if (Usable(m_hOut) && Usable(m_hErr))
        return;
    if (!AttachConsoleOf(ATTACH_PARENT_PROCESS))
        return;
    m_hConOut = ::CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    m_hConIn = ::CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
    if (!Usable(m_hOut))
        m_hOut = m_hConOut;
    if (!Usable(m_hErr))
        m_hErr = m_hConOut;
    if (!Usable(m_hIn))
        m_hIn = m_hConIn;
}

ConsoleStreams::~ConsoleStreams()
{
    for (HANDLE h : {m_hConIn, m_hConOut}) {
        if (Usable(h))
            ::CloseHandle(h);
    }
}

void ConsoleStreams::Out(const std::string& text) noexcept { WriteAll(m_hOut, text); }

void ConsoleStreams::Error(const std::string& text) noexcept
{
    try {
        WriteAll(m_hErr, "runwrap: " + text + "\r\n");
    } catch (...) {
        // Out of memory: the exit code still tells.
    }
}

std::string ConsoleStreams::ReadLine() noexcept
{
    std::string line;
    try {
        char c = 0;
        DWORD read = 0;
        while (Usable(m_hIn) && line.size() < 256 && ::ReadFile(m_hIn, &c, 1, &read, nullptr) && read == 1 &&
               c != '\n') {
            if (c != '\r')
                line.push_back(c);
        }
    } catch (...) {
        line.clear();
    }
    return line;
}

} // namespace corvel::runwrap
