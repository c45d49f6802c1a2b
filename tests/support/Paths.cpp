/*
 * Builds the paths of the plugin and helper programs from the running executable's own location,
 * whatever the current directory is.
 */
#include "support/Paths.h"

#include <cstring>

namespace testbed {

std::string BinFolder()
{
    char path[MAX_PATH] = {};
    DWORD n = ::GetModuleFileNameA(nullptr, path, MAX_PATH);
    // A length of MAX_PATH means the path was cut short.
    if (n == 0 || n >= MAX_PATH)
        return {};
    char* slash = std::strrchr(path, '\\');
    return std::string(path, slash ? static_cast<size_t>(slash - path + 1) : 0);
}

std::string ModulePath() { return BinFolder() + (sizeof(void*) == 8 ? "Corvel.wfx64" : "Corvel.wfx"); }

std::string ProgramPath(const char* name) { return BinFolder() + name + ".exe"; }

} // namespace testbed
