#pragma once
// The wrapper's own bytes outside Windows' UTF-16: lines in the logs, and
// output into a file or a pipe, are UTF-8.
#include <string>

namespace corvel::runwrap {

std::string Utf8(const std::wstring& text);
std::wstring FromUtf8(const std::string& text);

} // namespace corvel::runwrap
