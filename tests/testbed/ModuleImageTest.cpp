// The built module as the host sees it on disk: the DLLs it needs and the
// names and ordinals it exports.
#include "support/PeImage.h"
#include "support/Paths.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <vector>

using testbed::PeImage;
using testbed::ReadPeImage;

namespace {

// The module is expected to have the same word size as the test program, so the program's own
// pointer size selects the export list and the file name to check.
constexpr bool k64 = sizeof(void*) == 8;

// The order counts: a name's position in the joined list gives its ordinal, so an entry inserted
// in the middle shifts those after it.
const char* const kPlainNames[] = {
    "FsGetDefRootName", "FsInit",       "FsFindFirst",   "FsFindNext",    "FsFindClose",         "FsGetFile",
    "FsPutFile",        "FsDeleteFile", "FsRemoveDir",   "FsExecuteFile", "FsExtractCustomIcon",
};
// The number after "@" is the size of the arguments in bytes, as in 32-bit stdcall names: four of
// 4 bytes make "_FsGetFile@16". The order differs from the plain list: "FsInit" has ordinal 2,
// while "_FsInit@16", ninth here after eleven plain names, has 20.
const char* const kDecoratedNames[] = {
    "_FsDeleteFile@4", "_FsExecuteFile@12", "_FsExtractCustomIcon@12", "_FsFindClose@4",
    "_FsFindFirst@8",  "_FsFindNext@8",     "_FsGetDefRootName@8",     "_FsGetFile@16",
    "_FsInit@16",      "_FsPutFile@12",     "_FsRemoveDir@4",
};
// The UTF-16 entry points and the host's defaults, after the 8-bit ones.
const char* const kWideNames[] = {
    "FsInitW",       "FsFindFirstW",   "FsFindNextW",          "FsGetFileW",         "FsPutFileW",
    "FsDeleteFileW", "FsRemoveDirW",   "FsExecuteFileW",       "FsExtractCustomIconW", "FsSetDefaultParams",
};
const char* const kWideDecoratedNames[] = {
    "_FsInitW@16",       "_FsFindFirstW@8", "_FsFindNextW@8",          "_FsGetFileW@16",
    "_FsPutFileW@12",    "_FsDeleteFileW@4", "_FsRemoveDirW@4",        "_FsExecuteFileW@12",
    "_FsExtractCustomIconW@12", "_FsSetDefaultParams@4",
};

// The content functions (the panel's columns), last.
const char* const kContentNames[] = {
    "FsContentGetSupportedField", "FsContentGetValue", "FsContentGetValueW", "FsContentGetSupportedFieldFlags",
    "FsContentGetDefaultView",
};

// The host's password store, at ordinals of their own from 60 on.
const char* const kLogonNames[] = {"FsSetCryptCallback", "FsSetCryptCallbackW"};
constexpr DWORD kFirstLogonOrdinal = 60;
// A service as a file: copies and renames within the plugin and the host's
// operations, from ordinal 70 (32-bit: each name beside its decorated one).
const char* const kFileNames[] = {"FsRenMovFile", "FsRenMovFileW", "FsStatusInfo", "FsStatusInfoW"};
const char* const kFileDecoratedNames[] = {"_FsRenMovFile@20", "_FsRenMovFileW@20", "_FsStatusInfo@12",
                                           "_FsStatusInfoW@12"};
constexpr DWORD kFileOrdinal = 70;
// The live panel's: the host's unload notice and the end of delayed cells,
// at ordinals of their own from 90 on.
const char* const kLiveNames[] = {"FsContentPluginUnloading", "FsContentStopGetValue", "FsContentStopGetValueW"};
constexpr DWORD kFirstLiveOrdinal = 90;

// A path without a backslash comes back whole, because npos + 1 wraps round to 0.
std::string FileName(const std::string& path) { return path.substr(path.find_last_of('\\') + 1); }

} // namespace

TEST(ModuleImage, ImportsSystemDllsOnly)
{
    PeImage image = ReadPeImage(testbed::ModulePath());
    ASSERT_TRUE(image.valid);
    EXPECT_EQ(image.is64, k64);
    ASSERT_FALSE(image.importDlls.empty());
    // Finding kernel32.dll shows that the import table was really read. Without it, a reader that
    // returned wrong names could go unnoticed.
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

    // In ordinal order: the 8-bit names (and, 32-bit, their decorated
    // forms), then the UTF-16 ones likewise, then the content functions,
    // then the password store's.
    std::vector<std::string> expected(std::begin(kPlainNames), std::end(kPlainNames));
    if (!k64)
        expected.insert(expected.end(), std::begin(kDecoratedNames), std::end(kDecoratedNames));
    expected.insert(expected.end(), std::begin(kWideNames), std::end(kWideNames));
    if (!k64)
        expected.insert(expected.end(), std::begin(kWideDecoratedNames), std::end(kWideDecoratedNames));
    expected.insert(expected.end(), std::begin(kContentNames), std::end(kContentNames));
    std::vector<DWORD> ordinals;
    for (size_t i = 0; i < expected.size(); ++i)
        ordinals.push_back(static_cast<DWORD>(i + 1));
    for (size_t i = 0; i < std::size(kLogonNames); ++i) {
        expected.push_back(kLogonNames[i]);
        ordinals.push_back(kFirstLogonOrdinal + static_cast<DWORD>(i));
    }
    for (size_t i = 0; i < std::size(kFileNames); ++i) {
        expected.push_back(kFileNames[i]);
        ordinals.push_back(kFileOrdinal + static_cast<DWORD>(k64 ? i : 2 * i));
        if (!k64) {
            expected.push_back(kFileDecoratedNames[i]);
            ordinals.push_back(kFileOrdinal + static_cast<DWORD>(2 * i + 1));
        }
    }
    for (size_t i = 0; i < std::size(kLiveNames); ++i) {
        expected.push_back(kLiveNames[i]);
        ordinals.push_back(kFirstLiveOrdinal + static_cast<DWORD>(i));
    }
    ASSERT_EQ(image.exports.size(), expected.size());
    std::map<std::string, DWORD> rvaOf;
    for (size_t i = 0; i < expected.size(); ++i) {
        const testbed::PeExport& e = image.exports[i];
        EXPECT_EQ(e.ordinal, ordinals[i]);
        EXPECT_EQ(e.name, expected[i]);
        EXPECT_NE(e.rva, 0u);
        if (e.name[0] != '_')
            rvaOf[e.name] = e.rva;
    }
    // "_FsInit@16" leads where "FsInit" leads.
    for (const testbed::PeExport& e : image.exports) {
        if (e.name[0] != '_')
            continue;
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
        // Starts with the signature of an executable but is too short to hold the headers, so
        // checking the first two bytes is not enough to reject it.
        out << "MZ but nothing after it";
    }
    EXPECT_FALSE(ReadPeImage(text).valid);
    ::DeleteFileA(text.c_str());
    EXPECT_FALSE(ReadPeImage(testbed::BinFolder() + "no_such_module.dll").valid);

    // A program that exports nothing is still a valid image, with an empty export list.
    PeImage program = ReadPeImage(testbed::ProgramPath("testsvc"));
    ASSERT_TRUE(program.valid);
    EXPECT_TRUE(program.exports.empty());
    EXPECT_FALSE(program.importDlls.empty());

    std::vector<std::string> dlls = {"KERNEL32.dll", "libstdc++-6.dll", "msvcrt.dll",
                                     "libgcc_s_dw2-1.dll", "LIBWINPTHREAD-1.DLL", "nosuch.dll",
                                     "advapi32.dll", "..\\system32\\kernel32.dll"};
    // Case does not matter for system names, but a name with a path is foreign even when it ends
    // in kernel32.dll. The result keeps the order and spelling of the input.
    std::vector<std::string> foreign = {"libstdc++-6.dll", "libgcc_s_dw2-1.dll", "LIBWINPTHREAD-1.DLL",
                                        "nosuch.dll", "..\\system32\\kernel32.dll"};
    EXPECT_EQ(testbed::NonSystemImports(dlls), foreign);
}
