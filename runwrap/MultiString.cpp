/*
 * Cuts a counted buffer at its NULs into separate strings, up to the first empty one.
 */
#include "runwrap/MultiString.h"

namespace corvel::runwrap {

std::vector<std::wstring> SplitMultiString(const wchar_t* data, size_t chars)
{
    std::vector<std::wstring> entries;
    const std::wstring all(data, chars);
    for (size_t start = 0; start < all.size();) {
        // A NUL found at `start` itself is an empty text: the list ends there, whatever follows.
        size_t end = all.find(L'\0', start);
        if (end == start)
            break;
        // Data without a final NUL keeps its last text: a, NUL, b gives "a" and "b".
        entries.push_back(all.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start));
        if (end == std::wstring::npos)
            break;
        start = end + 1;
    }
    return entries;
}

} // namespace corvel::runwrap
