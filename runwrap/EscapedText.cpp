/*
 * Turns control characters into backslash escapes and back, one character at a time. The backslash
 * is itself escaped, so that a path such as C:\new is not read back with a line break in it.
 * Reading is strict: an unknown escape is refused with a reason and not copied as it stands.
 */
#include "runwrap/EscapedText.h"

#include <cwchar>

namespace corvel::runwrap {

namespace {

// Gives -1 for anything but a hex digit.
int HexDigit(wchar_t c) noexcept
{
    if (c >= L'0' && c <= L'9')
        return c - L'0';
    if (c >= L'a' && c <= L'f')
        return c - L'a' + 10;
    if (c >= L'A' && c <= L'F')
        return c - L'A' + 10;
    return -1;
}

} // namespace

bool HoldsControl(const std::wstring& text) noexcept
{
    for (wchar_t c : text) {
        if (c < L' ')
            return true;
    }
    return false;
}

std::wstring EscapeControls(const std::wstring& text)
{
    std::wstring out;
    out.reserve(text.size());
    for (wchar_t c : text) {
        switch (c) {
        case L'\\': out += L"\\\\"; break;
        case L'\r': out += L"\\r"; break;
        case L'\n': out += L"\\n"; break;
        case L'\t': out += L"\\t"; break;
        default:
            if (c < L' ') {
                wchar_t code[8] = {};
                std::swprintf(code, std::size(code), L"\\u%04X", static_cast<unsigned>(c));
                out += code;
            } else {
                out.push_back(c);
            }
        }
    }
    return out;
}

bool UnescapeControls(const std::wstring& text, std::wstring& out, std::wstring& reason)
{
    out.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != L'\\') {
            out.push_back(text[i]);
            continue;
        }
        // A backslash at the end gives NUL here, which matches no case and is refused.
        const wchar_t next = i + 1 < text.size() ? text[i + 1] : L'\0';
        switch (next) {
        case L'\\': out.push_back(L'\\'); ++i; continue;
        case L'r': out.push_back(L'\r'); ++i; continue;
        case L'n': out.push_back(L'\n'); ++i; continue;
        case L't': out.push_back(L'\t'); ++i; continue;
        case L'u': {
            unsigned code = 0;
            // The backslash, the u and four digits must all lie within the text; the loop then
            // reads without a further check.
            bool hex = i + 6 <= text.size();
            for (size_t k = 2; hex && k < 6; ++k) {
                int d = HexDigit(text[i + k]);
                hex = d >= 0;
                code = code * 16 + static_cast<unsigned>(d < 0 ? 0 : d);
            }
            if (hex && code != 0) {
                out.push_back(static_cast<wchar_t>(code));
                // Five here and one from the loop step pass the six characters.
                i += 5;
                continue;
            }
            break;
        }
        default: break;
        }
        // Reached by the break statements only; each valid escape continues the loop. The output
        // then holds the part read so far.
        reason = L"\"" + text + L"\" holds a backslash that starts no escape (\\\\, \\r, \\n, \\t or \\uXXXX)";
        return false;
    }
    return true;
}

} // namespace corvel::runwrap
