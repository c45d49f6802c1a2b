#pragma once
// The file a service's command line runs, found the way the service manager
// finds it: environment strings expanded against the service's computer, the
// kernel's prefixes of driver paths, then process creation's rules for a
// quoted or unquoted program name. Pure: whether a candidate file exists is
// asked of the caller, so that the same rules serve the local disk and a
// remote computer's shares.
#include "platform/AdminShare.h"

#include <windows.h>

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvel {

// The values of the service's computer that its command lines may refer to.
struct ComputerEnvironment {
    // The Windows folder, such as C:\Windows; empty when unknown.
    std::wstring systemRoot;
    // The system environment (SystemRoot and SystemDrive among it), names
    // compared without regard to case as Windows does.
    std::vector<std::pair<std::wstring, std::wstring>> variables;

    // The value of a variable, or null when it is not set.
    const std::wstring* Find(std::wstring_view name) const noexcept;
    // Sets or replaces a variable.
    void Set(std::wstring_view name, std::wstring value);
};

// `text` with every %NAME% of a set variable replaced by its value; unset
// names stay as they are, percent signs included.
std::wstring ExpandVariables(std::wstring_view text, const ComputerEnvironment& environment);

// Whether a file (not a folder) of that path exists on the service's
// computer; the path is as that computer names it (C:\...).
using FileExists = std::function<bool(const std::wstring& path)>;

// The executable that `commandLine` starts on the computer `environment`
// describes, as that computer names it; empty when no candidate exists.
// - Blanks before the program name are skipped.
// - A quoted name ends at the closing quote (or the end of the line).
// - An unquoted name is tried up to each blank in turn, then the whole line,
//   as process creation does: C:\Program Files\A\a.exe -k tries
//   C:\Program.exe first.
// - \??\ and \\?\ are dropped; \SystemRoot\ is the Windows folder; a name
//   without a folder is searched for in System32, System, the Windows folder
//   and the folders of the computer's Path; a relative name with a folder
//   (system32\drivers\x.sys) is taken from the Windows folder, else from
//   System32 (the service manager's current folder); a name that starts at
//   the root lies on the system drive.
// - ".exe" is added to a name whose last part has no extension.
std::wstring ResolveImagePath(std::wstring_view commandLine, const ComputerEnvironment& environment,
                              const FileExists& exists);

} // namespace corvel
