#include "service/NameMatch.h"

#include <windows.h>

namespace corvel {

namespace {

// Upper-cased one character at a time, so that a character never changes the
// length of the text; CharUpperBuffW is what the service manager's own
// case-insensitive comparison uses on every system this module loads on.
std::wstring Upper(std::wstring_view text)
{
    std::wstring upper(text);
    if (!upper.empty())
        ::CharUpperBuffW(upper.data(), static_cast<DWORD>(upper.size()));
    return upper;
}

// Both already upper-cased. Greedy with one point to go back to: the last
// '*' seen and the name's position when it was seen. Linear in practice,
// never exponential.
bool MatchUpper(std::wstring_view pattern, std::wstring_view name) noexcept
{
    size_t p = 0, n = 0;
    size_t starP = std::wstring_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == L'?' || pattern[p] == name[n])) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == L'*') {
            starP = p++;
            starN = n;
        } else if (starP != std::wstring_view::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == L'*')
        ++p;
    return p == pattern.size();
}

} // namespace

bool HasWildcards(std::wstring_view pattern) noexcept
{
    return pattern.find_first_of(L"*?") != std::wstring_view::npos;
}

bool MatchesName(std::wstring_view pattern, std::wstring_view name)
{
    return MatchUpper(Upper(pattern), Upper(name));
}

NameSelection SelectByNames(const std::vector<std::wstring>& patterns, const std::vector<NamedService>& services)
{
    std::vector<std::wstring> names, displayNames;
    names.reserve(services.size());
    displayNames.reserve(services.size());
    for (const NamedService& service : services) {
        names.push_back(Upper(service.name));
        displayNames.push_back(Upper(service.displayName));
    }

    std::vector<bool> chosen(services.size(), false);
    NameSelection selection;
    for (const std::wstring& typed : patterns) {
        const std::wstring pattern = Upper(typed);
        bool found = false;
        if (HasWildcards(pattern)) {
            for (size_t i = 0; i < services.size(); ++i) {
                if (MatchUpper(pattern, names[i]) || MatchUpper(pattern, displayNames[i]))
                    chosen[i] = found = true;
            }
        } else {
            for (size_t i = 0; i < services.size() && !found; ++i) {
                if (names[i] == pattern)
                    chosen[i] = found = true;
            }
            for (size_t i = 0; i < services.size() && !found; ++i) {
                if (displayNames[i] == pattern)
                    chosen[i] = found = true;
            }
        }
        if (!found)
            selection.unmatched.push_back(typed);
    }
    for (size_t i = 0; i < services.size(); ++i) {
        if (chosen[i])
            selection.matched.push_back(i);
    }
    return selection;
}

} // namespace corvel
