/*
 * Converts between argument lists and command lines, in both directions. Quoted does the escaping
 * for the C runtime and serves both QuoteArgument and BatchLine; SplitArguments undoes it.
 * BatchLine adds a second layer for cmd.exe on top of the finished runtime line.
 */
#include "runwrap/Arguments.h"

#include <string_view>

namespace corvel::runwrap {

namespace {

// Quotes without asking whether it is needed. One backslash before an inner quote becomes three,
// and one at the end becomes two, so that it cannot escape the closing quote.
std::wstring Quoted(const std::wstring& arg)
{
    std::wstring quoted(1, L'"');
    size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes count only before a quote: doubled there, and the
        // quote escaped.
        quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted.push_back(c);
    }
    // Before the closing quote too.
    quoted.append(backslashes * 2, L'\\');
    quoted.push_back(L'"');
    return quoted;
}

} // namespace

std::wstring QuoteArgument(const std::wstring& arg)
{
    if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos)
        return arg;
    return Quoted(arg);
}

std::wstring JoinArguments(const std::vector<std::wstring>& args)
{
    std::wstring line;
    for (const std::wstring& arg : args) {
        // Testing the line is enough: an empty argument is written as "" and so still leaves text
        // behind it.
        if (!line.empty())
            line.push_back(L' ');
        line.append(QuoteArgument(arg));
    }
    return line;
}

std::vector<std::wstring> SplitArguments(const std::wstring& line)
{
    std::vector<std::wstring> args;
    std::wstring arg;
    // inArg lets an empty quoted argument count: a "" b gives three arguments, not two.
    bool inArg = false, quoted = false;
    for (size_t i = 0; i < line.size();) {
        wchar_t c = line[i];
        if (!quoted && (c == L' ' || c == L'\t')) {
            if (inArg)
                args.push_back(arg);
            arg.clear();
            inArg = false;
            ++i;
            continue;
        }
        inArg = true;
        if (c == L'\\') {
            size_t n = 0;
            while (i < line.size() && line[i] == L'\\')
                ++n, ++i;
            // Three backslashes and a quote give one backslash and a literal quote, consumed here.
            // With two, the quote stays for the next round, where it opens or closes.
            if (i < line.size() && line[i] == L'"') {
                arg.append(n / 2, L'\\');
                if (n % 2) {
                    arg.push_back(L'"');
                    ++i;
                }
            } else {
                arg.append(n, L'\\');
            }
            continue;
        }
        if (c == L'"') {
            if (quoted && i + 1 < line.size() && line[i + 1] == L'"') {
                arg.push_back(L'"');
                i += 2;
                continue;
            }
            quoted = !quoted;
            ++i;
            continue;
        }
        arg.push_back(c);
        ++i;
    }
    // A quote left open simply runs to the end of the line.
    if (inArg)
        args.push_back(arg);
    return args;
}

std::wstring BatchLine(const std::vector<std::wstring>& words)
{
    std::wstring runtime;
    for (const std::wstring& word : words) {
        const bool plain = !word.empty() && word.find_first_of(L" \t\"&|<>^(),;=%!") == std::wstring::npos;
        if (!runtime.empty())
            runtime.push_back(L' ');
        runtime += plain ? word : Quoted(word);
    }
    std::wstring out;
    // Runs over the whole line because cmd's quote state carries across words and ignores
    // backslashes. The word a"b&c is first quoted as "a\"b&c"; for cmd the second quote closes, so
    // the & becomes ^&.
    bool inQuotes = false;
    for (wchar_t c : runtime) {
        if (c == L'"')
            inQuotes = !inQuotes;
        else if (c == L'%')
            out.push_back(L'%');
        else if (!inQuotes && std::wstring_view(L"&|<>^()").find(c) != std::wstring_view::npos)
            out.push_back(L'^');
        out.push_back(c);
    }
    return out;
}

} // namespace corvel::runwrap
