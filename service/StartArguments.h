#pragma once
// The text of a Start parameters field split into the arguments a service's
// main function receives, by the rules a program's command line is split by:
// blanks separate, double quotes group (and are removed), a backslash before
// a quote makes it literal, "" within quotes is one quote.
#include <string>
#include <vector>

namespace corvel {

std::vector<std::wstring> SplitStartArguments(const std::wstring& text);

} // namespace corvel
