#include "runwrap/ErrorText.h"

namespace corvel::runwrap {

std::string ErrorText(DWORD error)
{
    char text[512] = {};
    DWORD n = ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text,
                               sizeof(text), nullptr);
    std::string line(text, n < sizeof(text) ? n : 0);
    // One line: the system ends its texts with a line break, some span two.
    for (char& c : line) {
        if (c == '\r' || c == '\n')
            c = ' ';
    }
    while (!line.empty() && line.back() == ' ')
        line.pop_back();
    line.append(line.empty() ? "error (" : " (");
    line.append(std::to_string(error));
    line.push_back(')');
    return line;
}

} // namespace corvel::runwrap
