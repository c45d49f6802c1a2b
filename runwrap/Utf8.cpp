/*
 * Converts between UTF-16 and UTF-8 with two calls: one measures, the next fills a string of that
 * size. Explicit lengths keep embedded NULs and leave the terminator uncounted.
 */
#include "runwrap/Utf8.h"

#include <windows.h>

namespace corvel::runwrap {

std::string Utf8(const std::wstring& text)
{
    // Windows refuses a length of 0, so empty text returns early.
    if (text.empty())
        return {};
    int n = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                  nullptr);
    // A failed measurement gives an empty string.
    std::string out(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    if (n > 0)
        ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr,
                              nullptr);
    return out;
}

std::wstring FromUtf8(const std::string& text)
{
    if (text.empty())
        return {};
    int n = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(n > 0 ? static_cast<size_t>(n) : 0, L'\0');
    if (n > 0)
        ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

} // namespace corvel::runwrap
