#include "plugin/ImagePath.h"

namespace corvel {

namespace {

bool IsBlank(wchar_t c) noexcept { return c == L' ' || c == L'\t'; }
bool IsSeparator(wchar_t c) noexcept { return c == L'\\' || c == L'/'; }

wchar_t Lower(wchar_t c) noexcept { return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c + (L'a' - L'A')) : c; }

bool SameText(std::wstring_view a, std::wstring_view b) noexcept
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (Lower(a[i]) != Lower(b[i]))
            return false;
    }
    return true;
}

bool StartsWith(std::wstring_view text, std::wstring_view prefix) noexcept
{
    return text.size() >= prefix.size() && SameText(text.substr(0, prefix.size()), prefix);
}

bool IsDriveLetter(wchar_t c) noexcept { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

// "X:\..." (or "X:" alone).
bool IsDrivePath(std::wstring_view path) noexcept
{
    return path.size() >= 2 && IsDriveLetter(path[0]) && path[1] == L':' && (path.size() == 2 || IsSeparator(path[2]));
}

std::wstring Join(std::wstring_view folder, std::wstring_view name)
{
    std::wstring path(folder);
    if (!path.empty() && !IsSeparator(path.back()))
        path += L'\\';
    path += name;
    return path;
}

// Process creation searches with ".exe" as the default extension: it is
// added when the last part of the name has no dot.
std::wstring WithDefaultExtension(std::wstring path)
{
    size_t part = path.find_last_of(L"\\/");
    part = part == std::wstring::npos ? 0 : part + 1;
    if (path.find(L'.', part) == std::wstring::npos)
        path += L".exe";
    return path;
}

// The kernel's and the file namespace's prefixes, dropped or replaced.
std::wstring WithoutPrefix(std::wstring_view name, const ComputerEnvironment& environment)
{
    if (StartsWith(name, L"\\??\\") || StartsWith(name, L"\\\\?\\")) {
        name.remove_prefix(4);
        if (StartsWith(name, L"UNC\\"))
            return L"\\\\" + std::wstring(name.substr(4));
        return std::wstring(name);
    }
    if (StartsWith(name, L"\\SystemRoot\\")) {
        if (environment.systemRoot.empty())
            return {};
        return Join(environment.systemRoot, name.substr(12));
    }
    return std::wstring(name);
}

// The folders of the computer's Path, in order.
std::vector<std::wstring> PathFolders(const ComputerEnvironment& environment)
{
    std::vector<std::wstring> folders;
    const std::wstring* path = environment.Find(L"Path");
    if (!path)
        return folders;
    size_t start = 0;
    while (start <= path->size()) {
        size_t end = path->find(L';', start);
        if (end == std::wstring::npos)
            end = path->size();
        std::wstring folder = path->substr(start, end - start);
        if (folder.size() >= 2 && folder.front() == L'"' && folder.back() == L'"')
            folder = folder.substr(1, folder.size() - 2);
        if (IsDrivePath(folder))
            folders.push_back(std::move(folder));
        start = end + 1;
    }
    return folders;
}

// The full names one program name may stand for, in the order they are
// tried.
std::vector<std::wstring> CandidatesOf(std::wstring_view programName, const ComputerEnvironment& environment)
{
    std::vector<std::wstring> candidates;
    std::wstring name = WithoutPrefix(programName, environment);
    if (name.empty())
        return candidates;
    const std::wstring& root = environment.systemRoot;
    if (IsDrivePath(name) || (IsSeparator(name[0]) && name.size() > 1 && IsSeparator(name[1]))) {
        candidates.push_back(name);
    } else if (IsSeparator(name[0])) {
        // Rooted on the current drive: the system drive for a service.
        if (IsDrivePath(root))
            candidates.push_back(root.substr(0, 2) + name);
    } else if (name.size() >= 2 && name[1] == L':') {
        // Relative to a drive's current folder: nothing a service can rely on.
    } else if (!IsDrivePath(root)) {
        // Relative, with nothing known to resolve it against.
    } else if (name.find_first_of(L"\\/") != std::wstring::npos) {
        candidates.push_back(Join(root, name));
        candidates.push_back(Join(Join(root, L"System32"), name));
    } else {
        candidates.push_back(Join(Join(root, L"System32"), name));
        candidates.push_back(Join(Join(root, L"System"), name));
        candidates.push_back(Join(root, name));
        for (const std::wstring& folder : PathFolders(environment))
            candidates.push_back(Join(folder, name));
    }
    for (std::wstring& candidate : candidates)
        candidate = WithDefaultExtension(std::move(candidate));
    return candidates;
}

std::wstring FirstExisting(std::wstring_view programName, const ComputerEnvironment& environment,
                           const FileExists& exists)
{
    for (const std::wstring& candidate : CandidatesOf(programName, environment)) {
        if (exists(candidate))
            return candidate;
    }
    return {};
}

} // namespace

const std::wstring* ComputerEnvironment::Find(std::wstring_view name) const noexcept
{
    for (const auto& [key, value] : variables) {
        if (SameText(key, name))
            return &value;
    }
    return nullptr;
}

void ComputerEnvironment::Set(std::wstring_view name, std::wstring value)
{
    for (auto& [key, old] : variables) {
        if (SameText(key, name)) {
            old = std::move(value);
            return;
        }
    }
    variables.emplace_back(std::wstring(name), std::move(value));
}

std::wstring ExpandVariables(std::wstring_view text, const ComputerEnvironment& environment)
{
    std::wstring expanded;
    size_t at = 0;
    while (at < text.size()) {
        size_t open = text.find(L'%', at);
        size_t close = open == std::wstring_view::npos ? open : text.find(L'%', open + 1);
        if (close == std::wstring_view::npos) {
            expanded.append(text.substr(at));
            break;
        }
        expanded.append(text.substr(at, open - at));
        const std::wstring* value = environment.Find(text.substr(open + 1, close - open - 1));
        if (value && close > open + 1) {
            expanded += *value;
            at = close + 1;
        } else {
            // Not a variable: the first percent sign stays, and the second
            // may open the next name.
            expanded += L'%';
            at = open + 1;
        }
    }
    return expanded;
}

std::wstring ResolveImagePath(std::wstring_view commandLine, const ComputerEnvironment& environment,
                              const FileExists& exists)
{
    const std::wstring line = ExpandVariables(commandLine, environment);
    std::wstring_view rest(line);
    while (!rest.empty() && IsBlank(rest.front()))
        rest.remove_prefix(1);
    if (rest.empty())
        return {};
    if (rest.front() == L'"') {
        rest.remove_prefix(1);
        return FirstExisting(rest.substr(0, rest.find(L'"')), environment, exists);
    }
    // Unquoted: the name ends at some blank, the first at which a file
    // exists, or at the end of the line.
    for (size_t i = 1; i < rest.size(); ++i) {
        if (!IsBlank(rest[i]) || IsBlank(rest[i - 1]))
            continue;
        std::wstring found = FirstExisting(rest.substr(0, i), environment, exists);
        if (!found.empty())
            return found;
    }
    size_t end = rest.size();
    while (end > 0 && IsBlank(rest[end - 1]))
        --end;
    return FirstExisting(rest.substr(0, end), environment, exists);
}

} // namespace corvel
