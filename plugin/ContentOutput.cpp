/*
 * Turns one column value into the bytes the host reads and returns the type code that tells it how
 * to read them. A value that is neither text nor number only passes its type code through: the
 * block is not touched and may be null. Numbers take the same path for both widths, while texts
 * are cut to whole characters before the NUL is added.
 */
#include "plugin/ContentOutput.h"

#include "plugin/ContentApi.h"
#include "platform/Text.h"

#include <cstring>

namespace {

bool IsHighSurrogate(wchar_t c) noexcept { return c >= 0xD800 && c <= 0xDBFF; }

int WriteNumber(const ContentValue& value, void* pFieldValue, int cbMax)
{
    if (cbMax < static_cast<int>(sizeof(int)))
        return ft_fieldempty;
    // Copied bytewise, so the host's block needs no int alignment.
    std::memcpy(pFieldValue, &value.nNumber, sizeof(int));
    return ft_numeric_32;
}

} // namespace

int WriteValueW(const ContentValue& value, void* pFieldValue, int cbMax)
{
    if (value.nType != ft_stringw && value.nType != ft_numeric_32)
        return value.nType;
    if (!pFieldValue)
        return ft_fieldempty;
    if (value.nType == ft_numeric_32)
        return WriteNumber(value, pFieldValue, cbMax);
    // The block's size is in bytes.
    const size_t cchMax = cbMax > 0 ? static_cast<size_t>(cbMax) / sizeof(wchar_t) : 0;
    if (cchMax < 2)
        return ft_fieldempty;
    // One unit is kept for the NUL: a block of 10 bytes holds 5 units, so at most 4 of text. An
    // empty text still counts as written, as a lone NUL.
    size_t n = value.text.size() < cchMax - 1 ? value.text.size() : cchMax - 1;
    // Never half a character: a cut before a low surrogate drops its high one.
    if (n < value.text.size() && n > 0 && IsHighSurrogate(value.text[n - 1]))
        --n;
    auto* pText = static_cast<wchar_t*>(pFieldValue);
    std::memcpy(pText, value.text.data(), n * sizeof(wchar_t));
    pText[n] = L'\0';
    return ft_stringw;
}

int WriteValueA(const ContentValue& value, void* pFieldValue, int cbMax)
{
    if (value.nType != ft_stringw && value.nType != ft_numeric_32)
        return value.nType;
    if (!pFieldValue)
        return ft_fieldempty;
    if (value.nType == ft_numeric_32)
        return WriteNumber(value, pFieldValue, cbMax);
    // A block of one byte could hold only the NUL, so it is reported as empty here although
    // CopyToAnsiField would accept it.
    if (cbMax < 2 || !CopyToAnsiField(static_cast<char*>(pFieldValue), cbMax, value.text))
        return ft_fieldempty;
    return ft_string;
}

bool CopyToAnsiField(char* pszField, int cchMax, std::wstring_view text)
{
    if (!pszField || cchMax <= 0)
        return false;
    const std::string ansi = corvel::WideToAnsi(text.data(), static_cast<int>(text.size()));
    const size_t room = static_cast<size_t>(cchMax) - 1;
    size_t n = 0;
    // Whole characters only: a lead byte goes with its trail byte.
    while (n < ansi.size()) {
        // With a field of 4 bytes, room is 3: after one double-byte character n is 2, and a second
        // would need 4, so the copy stops at 2. A lead byte at the very end counts as one, which
        // keeps n within the text.
        size_t step = ::IsDBCSLeadByteEx(CP_ACP, static_cast<BYTE>(ansi[n])) && n + 1 < ansi.size() ? 2 : 1;
        if (n + step > room)
            break;
        n += step;
    }
    std::memcpy(pszField, ansi.data(), n);
    pszField[n] = '\0';
    return true;
}
