/*
 * Converts text between UTF-16 and an 8-bit code page, and copies text into fixed fields. The four
 * public converters only choose the code page; ToWide and FromWide measure the result first, then
 * fill a string of that size. Null, empty and unconvertible input all give an empty string, so a
 * caller cannot tell them apart by the result.
 */
#include "platform/Text.h"

#include <cstring>
#include <cwchar>

namespace corvel {

namespace {

std::wstring ToWide(UINT codePage, const char* text, int length)
{
    if (!text)
        return {};
    // Measured here because the platform call, given -1, would count the terminator and leave a
    // NUL inside the string.
    if (length < 0)
        length = static_cast<int>(std::strlen(text));
    if (length == 0)
        return {};
    // Without a buffer the call only returns the size needed: two UTF-8 bytes holding one accented
    // letter give 1.
    int n = ::MultiByteToWideChar(codePage, 0, text, length, nullptr, 0);
    if (n <= 0)
        return {};
    std::wstring out(static_cast<size_t>(n), L'\0');
    ::MultiByteToWideChar(codePage, 0, text, length, out.data(), n);
    return out;
}

std::string FromWide(UINT codePage, const wchar_t* text, int length)
{
    if (!text)
        return {};
    if (length < 0)
        length = static_cast<int>(std::wcslen(text));
    if (length == 0)
        return {};
    int n = ::WideCharToMultiByte(codePage, 0, text, length, nullptr, 0, nullptr, nullptr);
    if (n <= 0)
        return {};
    std::string out(static_cast<size_t>(n), '\0');
    ::WideCharToMultiByte(codePage, 0, text, length, out.data(), n, nullptr, nullptr);
    return out;
}

} // namespace

std::wstring AnsiToWide(const char* text, int length) { return ToWide(CP_ACP, text, length); }
std::string WideToAnsi(const wchar_t* text, int length) { return FromWide(CP_ACP, text, length); }
std::wstring Utf8ToWide(const char* text, int length) { return ToWide(CP_UTF8, text, length); }
std::string WideToUtf8(const wchar_t* text, int length) { return FromWide(CP_UTF8, text, length); }

bool FitsAnsi(const std::wstring& text)
{
    // The round trip decides: the "default character used" flag misses
    // best-fit look-alikes, which come back as other characters.
    return AnsiToWide(WideToAnsi(text)) == text;
}

bool CopyToField(char* field, size_t capacity, const char* text) noexcept
{
    if (!field || capacity == 0)
        return false;
    if (!text)
        text = "";
    size_t n = std::strlen(text);
    // Strictly less, to leave room for the terminator: capacity 4 takes "abc" whole but cuts
    // "abcd" to "abc" and returns false.
    bool fits = n < capacity;
    if (!fits)
        n = capacity - 1;
    std::memcpy(field, text, n);
    field[n] = '\0';
    return fits;
}

bool CopyToField(wchar_t* field, size_t capacity, const wchar_t* text) noexcept
{
    if (!field || capacity == 0)
        return false;
    if (!text)
        text = L"";
    size_t n = std::wcslen(text);
    bool fits = n < capacity;
    if (!fits) {
        // With capacity 3, one letter followed by a surrogate pair is cut to 2 units, then to the
        // letter alone.
        n = capacity - 1;
        // Never half a surrogate pair at the end.
        if (n > 0 && text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF)
            --n;
    }
    std::wmemcpy(field, text, n);
    field[n] = L'\0';
    return fits;
}

} // namespace corvel
