// The wrapper is copied next to the plugin alone: it may need nothing but
// the system's own DLLs. It is a console program, as sc is, so that a
// prompt waits for it and its questions.
#include "AppFiles.h"
#include "WrappedService.h"
#include "support/PeImage.h"
#include "support/Paths.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace wraptest {
namespace {

// The optional header's subsystem lies at the same offset in 32- and
// 64-bit images.
WORD SubsystemOf(const std::string& image)
{
    if (image.size() < sizeof(IMAGE_DOS_HEADER))
        return 0;
    auto dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(image.data());
    size_t at = static_cast<size_t>(dos->e_lfanew) + offsetof(IMAGE_NT_HEADERS32, OptionalHeader) +
                offsetof(IMAGE_OPTIONAL_HEADER32, Subsystem);
    static_assert(offsetof(IMAGE_OPTIONAL_HEADER32, Subsystem) == offsetof(IMAGE_OPTIONAL_HEADER64, Subsystem));
    if (at + sizeof(WORD) > image.size())
        return 0;
    return *reinterpret_cast<const WORD*>(image.data() + at);
}

TEST(RunwrapImage, AConsoleProgramImportingSystemDllsOnly)
{
    testbed::PeImage image = testbed::ReadPeImage(WrapperPath());
    ASSERT_TRUE(image.valid) << WrapperPath();
    EXPECT_EQ(image.is64, sizeof(void*) == 8);
    EXPECT_EQ(testbed::NonSystemImports(image.importDlls), std::vector<std::string>{});
    EXPECT_TRUE(std::any_of(image.importDlls.begin(), image.importDlls.end(),
                            [](const auto& d) { return SamePath(d, "advapi32.dll"); }));
    EXPECT_EQ(SubsystemOf(testbed::ReadFileBytes(WrapperPath())), IMAGE_SUBSYSTEM_WINDOWS_CUI);
}

} // namespace
} // namespace wraptest
