#pragma once
// Names the user types for services: a service name or a display name, with
// the wildcards * (any run of characters) and ? (any one character),
// compared without regard to case as the service manager compares names
// (ordinal, each character upper-cased by the system's table).
#include <string>
#include <string_view>
#include <vector>

namespace corvel {

bool HasWildcards(std::wstring_view pattern) noexcept;

// True when `name` matches `pattern` as a whole.
bool MatchesName(std::wstring_view pattern, std::wstring_view name);

// A service as the user may name it.
struct NamedService {
    std::wstring_view name;        // the key name
    std::wstring_view displayName;
};

// The services the patterns designate, each once, in the order of the list.
// A pattern without wildcards that equals a key name designates that
// service alone, else the first service of that display name; a pattern with
// wildcards designates every service whose key name or display name it
// matches. Patterns that designate nothing are given back in `unmatched`,
// in the order typed.
struct NameSelection {
    std::vector<size_t> matched;
    std::vector<std::wstring> unmatched;
};
NameSelection SelectByNames(const std::vector<std::wstring>& patterns, const std::vector<NamedService>& services);

} // namespace corvel
