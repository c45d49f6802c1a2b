/*
 * Walks the text once, building one argument at a time under two flags: whether an argument has
 * begun and whether a quote is open. A blank outside quotes closes the argument, and the end of
 * the text closes the last one, even inside an open quote. A run of backslashes is counted whole
 * before the character after it is looked at.
 */
#include "service/StartArguments.h"

namespace corvel {

std::vector<std::wstring> SplitStartArguments(const std::wstring& text)
{
    std::vector<std::wstring> arguments;
    std::wstring current;
    // Tells an empty argument from none: a pair of quotes standing alone sets it and yields an
    // empty string, while a run of blanks yields nothing.
    bool bInArgument = false;
    bool bQuoted = false;
    size_t i = 0;
    while (i < text.size()) {
        wchar_t c = text[i];
        if ((c == L' ' || c == L'\t') && !bQuoted) {
            if (bInArgument)
                arguments.push_back(std::move(current));
            // A moved-from string has no specified content, so it is cleared before the next
            // argument.
            current.clear();
            bInArgument = false;
            ++i;
            continue;
        }
        bInArgument = true;
        if (c == L'\\') {
            size_t n = 0;
            while (i < text.size() && text[i] == L'\\') {
                ++n;
                ++i;
            }
            // Before a quote, each pair is one backslash and an odd one makes
            // the quote literal; elsewhere backslashes are as they stand.
            if (i < text.size() && text[i] == L'"') {
                // Three backslashes and a quote give one backslash and a literal quote. Two give
                // one backslash, and the quote is left for the next round, which opens or closes
                // with it.
                current.append(n / 2, L'\\');
                if (n % 2) {
                    current += L'"';
                    ++i;
                }
            } else {
                current.append(n, L'\\');
            }
            continue;
        }
        if (c == L'"') {
            if (bQuoted && i + 1 < text.size() && text[i + 1] == L'"') {
                current += L'"';
                i += 2;
                continue;
            }
            bQuoted = !bQuoted;
            ++i;
            continue;
        }
        current += c;
        ++i;
    }
    if (bInArgument)
        arguments.push_back(std::move(current));
    return arguments;
}

} // namespace corvel
