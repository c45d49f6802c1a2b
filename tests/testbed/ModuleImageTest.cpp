// The built module as the host sees it on disk: the DLLs it needs and the
// names and ordinals it exports.
#include "support/PeImage.h"
#include "support/Paths.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

using testbed::PeImage;
using testbed::ReadPeImage;

namespace {

constexpr bool k64 = sizeof(void*) == 8;

const char* const kPlainNames[] = {
    "FsGetDefRootName", "FsInit",       "FsFindFirst",   "FsFindNext",    "FsFindClose",         "FsGetFile",
    "FsPutFile",        "FsDeleteFile", "FsRemoveDir",   "FsExecuteFile", "FsExtractCustomIcon",
};
const char* const kDecoratedNames[] = {
    "_FsDeleteFile@4", "_FsExecuteFile@12", "_FsExtractCustomIcon@12", "_FsFindClose@4",
    "_FsFindFirst@8",  "_FsFindNext@8",     "_FsGetDefRootName@8",     "_FsGetFile@16",
    "_FsInit@16",      "_FsPutFile@12",     "_FsRemoveDir@4",
};

std::string FileName(const std::string& path) { return path.substr(path.find_last_of('\\') + 1); }

} // namespace

TEST(ModuleImage, ImportsSystemDllsOnly)
{
    PeImage image = ReadPeImage(testbed::ModulePath());
    ASSERT_TRUE(image.valid);
    EXPECT_EQ(image.is64, k64);
    ASSERT_FALSE(image.importDlls.empty());
    bool kernel = false;
    for (const std::string& dll : image.importDlls)
        kernel = kernel || ::lstrcmpiA(dll.c_str(), "kernel32.dll") == 0;
    EXPECT_TRUE(kernel);
    EXPECT_EQ(testbed::NonSystemImports(image.importDlls), std::vector<std::string>{});
}

TEST(ModuleImage, ExportsEveryEntryPointUnderItsNamesAndOrdinals)
{
    std::string path = testbed::ModulePath();
    PeImage image = ReadPeImage(path);
    ASSERT_TRUE(image.valid);
    EXPECT_EQ(image.moduleName, FileName(path));
    EXPECT_EQ(image.moduleName, k64 ? "Corvel.wfx64" : "Corvel.wfx");

    size_t plain = std::size(kPlainNames);
    ASSERT_EQ(image.exports.size(), k64 ? plain : plain + std::size(kDecoratedNames));
    std::map<std::string, DWORD> rvaOf;
    for (size_t i = 0; i < plain; ++i) {
        const testbed::PeExport& e = image.exports[i];
        EXPECT_EQ(e.ordinal, i + 1);
        EXPECT_EQ(e.name, kPlainNames[i]);
        EXPECT_NE(e.rva, 0u);
        rvaOf[e.name] = e.rva;
    }
    if (k64)
        return;
    for (size_t i = 0; i < std::size(kDecoratedNames); ++i) {
        const testbed::PeExport& e = image.exports[plain + i];
        EXPECT_EQ(e.ordinal, plain + i + 1);
        EXPECT_EQ(e.name, kDecoratedNames[i]);
        // "_FsInit@16" leads where "FsInit" leads.
        std::string base = e.name.substr(1, e.name.find('@') - 1);
        ASSERT_TRUE(rvaOf.count(base)) << e.name;
        EXPECT_EQ(e.rva, rvaOf[base]) << e.name;
    }
}

// The reader itself: files that are no image, and what counts as foreign.
TEST(ModuleImage, ReaderRejectsWhatIsNoImageAndNamesForeignDlls)
{
    std::string text = testbed::BinFolder() + "testbed_not_an_image.txt";
    {
        std::ofstream out(text, std::ios::binary);
        out << "MZ but nothing after it";
    }
    EXPECT_FALSE(ReadPeImage(text).valid);
    ::DeleteFileA(text.c_str());
    EXPECT_FALSE(ReadPeImage(testbed::BinFolder() + "no_such_module.dll").valid);

    PeImage program = ReadPeImage(testbed::ProgramPath("testsvc"));
    ASSERT_TRUE(program.valid);
    EXPECT_TRUE(program.exports.empty());
    EXPECT_FALSE(program.importDlls.empty());

    std::vector<std::string> dlls = {"KERNEL32.dll", "libstdc++-6.dll", "msvcrt.dll",
                                     "libgcc_s_dw2-1.dll", "LIBWINPTHREAD-1.DLL", "nosuch.dll",
                                     "advapi32.dll", "..\\system32\\kernel32.dll"};
    std::vector<std::string> foreign = {"libstdc++-6.dll", "libgcc_s_dw2-1.dll", "LIBWINPTHREAD-1.DLL",
                                        "nosuch.dll", "..\\system32\\kernel32.dll"};
    EXPECT_EQ(testbed::NonSystemImports(dlls), foreign);
}
