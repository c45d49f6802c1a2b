#pragma once
// Standard input, output and error of the command line. The wrapper is a
// windowed program: a script that redirects them hands it their handles;
// started from a console without that, it joins its caller's console.
#include <windows.h>
#include <string>

namespace corvel::runwrap {

class ConsoleStreams {
public:
    ConsoleStreams();
    ~ConsoleStreams();
    ConsoleStreams(const ConsoleStreams&) = delete;
    ConsoleStreams& operator=(const ConsoleStreams&) = delete;

    void Out(const std::string& text) noexcept;
    // One line of the command's own on standard error: "runwrap: " text.
    void Error(const std::string& text) noexcept;
    // A line typed in answer, without its line end; empty when there is no
    // input.
    std::string ReadLine() noexcept;

private:
    HANDLE m_hIn;
    HANDLE m_hOut;
    HANDLE m_hErr;
    HANDLE m_hConIn = INVALID_HANDLE_VALUE;
    HANDLE m_hConOut = INVALID_HANDLE_VALUE;
};

} // namespace corvel::runwrap
