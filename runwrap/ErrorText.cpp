#include "runwrap/ErrorText.h"

namespace corvel::runwrap {

std::wstring ErrorText(DWORD error)
{
    wchar_t text[512] = {};
    DWORD n = ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text,
                               static_cast<DWORD>(std::size(text)), nullptr);
    std::wstring line(text, n < std::size(text) ? n : 0);
    // One line: the system ends its texts with a line break, some span two.
    for (wchar_t& c : line) {
        if (c == L'\r' || c == L'\n')
            c = L' ';
    }
    while (!line.empty() && line.back() == L' ')
        line.pop_back();
    line.append(line.empty() ? L"error (" : L" (");
    line.append(std::to_wstring(error));
    line.push_back(L')');
    return line;
}

} // namespace corvel::runwrap
