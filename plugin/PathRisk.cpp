#include "plugin/PathRisk.h"

#include "platform/NativeFileSystem.h"
#include "service/ServiceSecurity.h"

#include <algorithm>
#include <vector>

namespace corvel {

namespace {

bool IsBlank(wchar_t c) noexcept { return c == L' ' || c == L'\t'; }

bool EndsWithExe(std::wstring_view name) noexcept
{
    if (name.size() < 4)
        return false;
    std::wstring_view tail = name.substr(name.size() - 4);
    const wchar_t* exe = L".exe";
    for (size_t i = 0; i < 4; ++i) {
        wchar_t c = tail[i] >= L'A' && tail[i] <= L'Z' ? static_cast<wchar_t>(tail[i] + 32) : tail[i];
        if (c != exe[i])
            return false;
    }
    return true;
}

// The one name a part of the line stands for, as a quoted name would.
std::wstring Quoted(std::wstring_view part) { return L"\"" + std::wstring(part) + L"\""; }

} // namespace

std::wstring UnquotedFirstTry(std::wstring_view commandLine, const ComputerEnvironment& environment,
                              const std::wstring& resolved)
{
    const std::wstring line = ExpandVariables(commandLine, environment);
    std::wstring_view rest(line);
    while (!rest.empty() && IsBlank(rest.front()))
        rest.remove_prefix(1);
    while (!rest.empty() && IsBlank(rest.back()))
        rest.remove_suffix(1);
    if (rest.empty() || rest.front() == L'"')
        return {};
    // The parts process creation tries, up to each blank in turn.
    std::vector<std::wstring_view> parts;
    for (size_t i = 1; i < rest.size(); ++i)
        if (IsBlank(rest[i]) && !IsBlank(rest[i - 1]))
            parts.push_back(rest.substr(0, i));
    parts.push_back(rest);
    if (parts.size() < 2)
        return {};
    size_t program = 0;
    for (size_t k = 0; k < parts.size(); ++k) {
        if (EndsWithExe(parts[k])) {
            program = k;
            break;
        }
    }
    if (!resolved.empty()) {
        for (size_t k = 0; k < parts.size(); ++k) {
            std::wstring file = ResolveImagePath(Quoted(parts[k]), environment,
                                                 [&](const std::wstring& path) { return path == resolved; });
            if (!file.empty()) {
                program = std::max(program, k);
                break;
            }
        }
    }
    if (program == 0)
        return {};
    std::wstring first;
    ResolveImagePath(Quoted(parts[0]), environment, [&](const std::wstring& path) {
        if (first.empty())
            first = path;
        return false;
    });
    return first;
}

ProgramAccess ReadProgramAccess(const std::wstring& reached)
{
    ProgramAccess access;
    SecurityBlock file, folder;
    // As the service sees the file, not the 32-bit copy beside it.
    NativeFileSystem native;
    if (DWORD error = ReadFileSecurity(reached, file)) {
        access.dwError = error;
        return access;
    }
    access.bWritable = !WeakFileGrants(file, false).empty();
    size_t slash = reached.find_last_of(L"\\/");
    if (slash == std::wstring::npos)
        return access;
    std::wstring parent = reached.substr(0, slash);
    // The root of a drive is named with its backslash.
    if (parent.size() == 2 && parent[1] == L':')
        parent += L'\\';
    if (DWORD error = ReadFileSecurity(parent, folder)) {
        access.dwError = error;
        return access;
    }
    access.bWritable = access.bWritable || !WeakFileGrants(folder, true).empty();
    return access;
}

} // namespace corvel
