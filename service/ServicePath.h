#pragma once
// The services a walk through dependencies is inside of, so that a cycle the
// service manager let through is not followed round again.
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

namespace corvel {

// Service names are compared without regard to case, as the service manager
// does.
inline bool IsOnPath(const std::vector<std::wstring>& path, const wchar_t* pszName) noexcept
{
    return std::any_of(path.begin(), path.end(),
                       [pszName](const std::wstring& s) { return ::lstrcmpiW(s.c_str(), pszName) == 0; });
}

} // namespace corvel
