#pragma once
// The application's environment: the wrapper's own (the service's) with the
// AppEnvironmentExtra entries added or put in place of a variable of the same
// name (compared without regard to case, as Windows does). In the 32-bit
// wrapper on 64-bit Windows it is the environment a 64-bit process has
// (ProgramFiles and CommonProgramFiles name the 64-bit folders), so that the
// application, and every %NAME% the wrapper expands, see the same system a
// 64-bit service would. Building and expanding take time in proportion to
// the text.
#include <windows.h>
#include <string>
#include <unordered_map>
#include <vector>

namespace corvel::runwrap {

class Environment {
public:
    // The wrapper's own environment, as a native process of the system has it.
    static Environment OfService();
    explicit Environment(std::vector<std::wstring> entries);

    // %NAME% replaced by the variable's value; a name that is not set stays
    // as it stands, as ExpandEnvironmentStrings leaves it.
    std::wstring Expand(const std::wstring& text) const;
    // Adds the variable, or puts it in place of one of the same name.
    void Set(const std::wstring& name, const std::wstring& value);
    // NAME=value strings, each ending in a NUL, then one more NUL: the block
    // CreateProcess takes with CREATE_UNICODE_ENVIRONMENT.
    std::vector<wchar_t> Block() const;
    // The value of `name`; false when it is not set.
    bool Get(const std::wstring& name, std::wstring& value) const;

private:
    // The whole NAME=value entry.
    const std::wstring* Find(const std::wstring& name) const;
    static std::wstring Key(const std::wstring& name);
    void Index(size_t entry);

    std::vector<std::wstring> m_entries;
    std::unordered_map<std::wstring, size_t> m_index; // upper-case name: entry
};

} // namespace corvel::runwrap
