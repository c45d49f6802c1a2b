// runwrap.exe is copied next to the plugin alone: it may need nothing but
// the system's own DLLs.
#include "AppFiles.h"
#include "support/Paths.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace wraptest {
namespace {

// The names of the DLLs a 32-bit image imports, read from its file.
std::vector<std::string> ImportedDlls(const std::string& image)
{
    std::vector<std::string> dlls;
    auto at = [&](size_t offset, size_t size) -> const BYTE* {
        return offset <= image.size() && size <= image.size() - offset
                   ? reinterpret_cast<const BYTE*>(image.data()) + offset
                   : nullptr;
    };
    auto dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(at(0, sizeof(IMAGE_DOS_HEADER)));
    if (!dos || dos->e_magic != IMAGE_DOS_SIGNATURE)
        return dlls;
    auto nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(at(dos->e_lfanew, sizeof(IMAGE_NT_HEADERS32)));
    if (!nt || nt->Signature != IMAGE_NT_SIGNATURE || nt->OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR32_MAGIC)
        return dlls;
    auto sections = reinterpret_cast<const IMAGE_SECTION_HEADER*>(
        at(dos->e_lfanew + offsetof(IMAGE_NT_HEADERS32, OptionalHeader) + nt->FileHeader.SizeOfOptionalHeader,
           nt->FileHeader.NumberOfSections * sizeof(IMAGE_SECTION_HEADER)));
    if (!sections)
        return dlls;
    auto fileOffset = [&](DWORD rva) -> size_t {
        for (WORD i = 0; i < nt->FileHeader.NumberOfSections; ++i) {
            const auto& s = sections[i];
            if (rva >= s.VirtualAddress && rva < s.VirtualAddress + std::max(s.Misc.VirtualSize, s.SizeOfRawData))
                return rva - s.VirtualAddress + s.PointerToRawData;
        }
        return image.size();
    };
    DWORD rva = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT].VirtualAddress;
    for (size_t offset = fileOffset(rva);; offset += sizeof(IMAGE_IMPORT_DESCRIPTOR)) {
        auto entry = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(at(offset, sizeof(IMAGE_IMPORT_DESCRIPTOR)));
        if (!entry || entry->Name == 0)
            break;
        const BYTE* name = at(fileOffset(entry->Name), 1);
        if (!name)
            break;
        dlls.emplace_back(reinterpret_cast<const char*>(name),
                          strnlen(reinterpret_cast<const char*>(name), image.data() + image.size() -
                                                                           reinterpret_cast<const char*>(name)));
    }
    return dlls;
}

TEST(RunwrapImage, ImportsSystemDllsOnly)
{
    std::vector<std::string> dlls = ImportedDlls(testbed::ReadFileBytes(testbed::ProgramPath("runwrap")));
    ASSERT_FALSE(dlls.empty());
    char system[MAX_PATH] = {};
    ASSERT_NE(::GetSystemDirectoryA(system, MAX_PATH), 0u);
    for (const std::string& dll : dlls) {
        EXPECT_NE(::GetFileAttributesA((std::string(system) + "\\" + dll).c_str()), INVALID_FILE_ATTRIBUTES)
            << dll << " is not a system DLL";
    }
    EXPECT_TRUE(std::any_of(dlls.begin(), dlls.end(), [](const auto& d) { return SamePath(d, "advapi32.dll"); }));
}

} // namespace
} // namespace wraptest
