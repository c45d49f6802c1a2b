#pragma once
// Arguments as a program's C runtime splits its command line, and back.
#include <string>
#include <vector>

namespace corvel::runwrap {

// One argument quoted when it holds a blank, a tab or a quote (or is empty),
// inner quotes and the backslashes before them escaped, so that the runtime
// splits it back unchanged.
std::wstring QuoteArgument(const std::wstring& arg);

// The arguments as one command line, each quoted where it needs to be.
std::wstring JoinArguments(const std::vector<std::wstring>& args);

// A command line split as the runtime splits it: blanks and tabs separate
// arguments outside quotes; 2n backslashes before a quote give n and the
// quote opens or closes, 2n+1 give n and a literal quote; "" inside quotes
// is a literal quote.
std::vector<std::wstring> SplitArguments(const std::wstring& line);

// A command line as cmd.exe reads it in a batch file: each word quoted
// where cmd or the runtime would otherwise split or act on it, cmd's special
// characters outside what cmd takes for quotes (every quote toggles, across
// the words) escaped with ^, and % doubled.
std::wstring BatchLine(const std::vector<std::wstring>& words);

} // namespace corvel::runwrap
