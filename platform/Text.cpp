#include "platform/Text.h"

#include <cstring>

namespace corvel {

std::wstring AnsiToWide(const char* text, int length)
{
    if (!text)
        return {};
    if (length < 0)
        length = static_cast<int>(std::strlen(text));
    if (length == 0)
        return {};
    int n = ::MultiByteToWideChar(CP_ACP, 0, text, length, nullptr, 0);
    if (n <= 0)
        return {};
    std::wstring out(static_cast<size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_ACP, 0, text, length, out.data(), n);
    return out;
}

std::string WideToAnsi(const wchar_t* text, int length)
{
    if (!text)
        return {};
    if (length < 0)
        length = static_cast<int>(std::wcslen(text));
    if (length == 0)
        return {};
    int n = ::WideCharToMultiByte(CP_ACP, 0, text, length, nullptr, 0, nullptr, nullptr);
    if (n <= 0)
        return {};
    std::string out(static_cast<size_t>(n), '\0');
    ::WideCharToMultiByte(CP_ACP, 0, text, length, out.data(), n, nullptr, nullptr);
    return out;
}

bool CopyToField(char* field, size_t capacity, const char* text) noexcept
{
    if (!field || capacity == 0)
        return false;
    if (!text)
        text = "";
    size_t n = std::strlen(text);
    bool fits = n < capacity;
    if (!fits)
        n = capacity - 1;
    std::memcpy(field, text, n);
    field[n] = '\0';
    return fits;
}

} // namespace corvel
