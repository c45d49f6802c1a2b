#pragma once
// What a module file on disk imports and exports, read from its PE headers
// (32- and 64-bit images alike), without loading it.
#include <windows.h>
#include <string>
#include <vector>

namespace testbed {

struct PeExport {
    DWORD ordinal = 0;
    std::string name; // empty for an export by ordinal only
    DWORD rva = 0;
};

struct PeImport {
    std::string dll;
    std::string function; // "#N" for an import by ordinal N
};

struct PeImage {
    bool valid = false; // false: no file, or not a PE image
    bool is64 = false;
    std::string moduleName; // the export directory's name of the module
    std::vector<std::string> importDlls; // in import table order
    std::vector<PeImport> imports; // every imported function, in table order
    std::vector<PeExport> exports; // by ordinal, then name
};

PeImage ReadPeImage(const std::string& path);

// The imported DLLs that are not the system's own: a compiler runtime
// (libstdc++, libgcc, libwinpthread: any "lib..." name) or a DLL missing
// from the system folder.
std::vector<std::string> NonSystemImports(const std::vector<std::string>& dlls);

} // namespace testbed
