#pragma once
// REG_MULTI_SZ data: NUL-ended texts ending in an empty one (which stored
// data may lack).
#include <string>
#include <vector>

namespace corvel::runwrap {

std::vector<std::wstring> SplitMultiString(const wchar_t* data, size_t chars);

} // namespace corvel::runwrap
