#pragma once
// The tests' short names for the plugin's text conversions: the test bed
// names its services in 8-bit text, the plugin's code speaks UTF-16.
#include "platform/Text.h"

#include <string>

namespace testbed {

inline std::wstring W(const std::string& s) { return corvel::AnsiToWide(s); }
inline std::string A(const std::wstring& s) { return corvel::WideToAnsi(s); }

} // namespace testbed
