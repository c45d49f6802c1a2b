#pragma once
// Standard input, output and error of the command line. The wrapper is a
// console program: started from a prompt it shares that console, and the
// prompt waits for it. Text goes to a console as UTF-16, so that every name
// shows as it is; into a file or a pipe it goes as UTF-8, and answers read
// from one are taken as UTF-8.
#include <windows.h>
#include <string>

namespace corvel::runwrap {

class ConsoleStreams {
public:
    ConsoleStreams() noexcept;
    ConsoleStreams(const ConsoleStreams&) = delete;
    ConsoleStreams& operator=(const ConsoleStreams&) = delete;

    void Out(const std::wstring& text) noexcept;
    // One line of the command's own on standard error: "runwrap: " text.
    void Error(const std::wstring& text) noexcept;
    // A line typed in answer, without its line end; empty when there is no
    // input.
    std::wstring ReadLine() noexcept;

private:
    HANDLE m_hIn;
    HANDLE m_hOut;
    HANDLE m_hErr;
};

} // namespace corvel::runwrap
