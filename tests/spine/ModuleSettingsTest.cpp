// The module reads corvel.cfg beside itself at the host's first call and
// writes it at each change, in whatever folder it lies; neither happens while
// the module is being loaded or unloaded (the loader lock is held then), so
// an unload, or a process that ends with the module loaded, writes nothing.
#include "support/Paths.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

std::string Flatten(const std::string& text)
{
    std::string flat;
    for (char c : text) {
        if (c != '\r' && c != '\n')
            flat += c;
    }
    return flat;
}

std::string ModuleFileName()
{
    std::string path = testbed::ModulePath();
    return path.substr(path.find_last_of('\\') + 1);
}

// Loads the module from `modulePath`, removes the computer folder `remove`
// through the host's call (a change, which saves the settings; none: no
// call at all), runs `beforeUnload`, and unloads it again; false when it
// could not be loaded or stayed loaded.
template <class F>
bool LoadChangeUnload(const std::string& modulePath, const wchar_t* remove, F beforeUnload)
{
    HMODULE module = ::LoadLibraryA(modulePath.c_str());
    if (!module)
        return false;
    using RemoveDirFn = BOOL(__stdcall*)(WCHAR*);
    auto removeDir = reinterpret_cast<RemoveDirFn>(::GetProcAddress(module, "FsRemoveDirW"));
    if (remove && removeDir) {
        std::wstring path = std::wstring(L"\\") + remove;
        removeDir(path.data());
    }
    beforeUnload();
    ::FreeLibrary(module);
    return removeDir && ::GetModuleHandleA(modulePath.c_str()) == nullptr;
}

// Runs a program of the test bed with these arguments, each quoted, to its
// end (ended after two minutes): false when it could not start or did not end.
bool RunProgram(const char* program, const std::vector<std::string>& arguments, DWORD& code)
{
    std::string command;
    command += '"';
    command += testbed::ProgramPath(program);
    command += '"';
    for (const std::string& argument : arguments) {
        command += " \"";
        command += argument;
        command += '"';
    }
    STARTUPINFOA si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    if (!::CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return false;
    const DWORD waited = ::WaitForSingleObject(pi.hProcess, 120000);
    ::GetExitCodeProcess(pi.hProcess, &code);
    if (waited != WAIT_OBJECT_0)
        ::TerminateProcess(pi.hProcess, 1);
    ::CloseHandle(pi.hThread);
    ::CloseHandle(pi.hProcess);
    return waited == WAIT_OBJECT_0;
}

bool LoadChangeUnload(const std::string& modulePath, const wchar_t* remove = L"srv1")
{
    return LoadChangeUnload(modulePath, remove, [] {});
}

const char kHandWritten[] = "<?xml version=\"1.0\"?>\n<!-- mine -->\n<corvel>\n"
                            "  <machines><item>SRV1</item><item>SRV1</item><item>srv1</item></machines>\n"
                            "  <settings m_bSameKey=\"1\"/>\n</corvel>\n";
// After the computer srv1 (case matters) was removed.
const char kWrittenBack[] = "<?xml version=\"1.0\"?><!-- mine --><corvel>"
                            "<machines><item>SRV1</item><item>SRV1</item></machines>"
                            "<settings m_bAddExtension=\"0\" m_bDisplayRemoteComp=\"1\" m_bSameKey=\"1\"/>"
                            "<hotkeys m_hkStart=\"116\" m_hkStop=\"117\" m_hkRestart=\"119\"/></corvel>";
const char kDefaults[] = "<?xml version=\"1.0\"?><corvel><machines/>"
                         "<settings m_bAddExtension=\"0\" m_bDisplayRemoteComp=\"1\" m_bSameKey=\"0\"/>"
                         "<hotkeys m_hkStart=\"116\" m_hkStop=\"117\" m_hkRestart=\"119\"/></corvel>";

// A copy of the module in a folder of its own.
class ModuleCopyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.valid());
        ASSERT_TRUE(::CopyFileA(testbed::ModulePath().c_str(), m_strModule.c_str(), FALSE)) << ::GetLastError();
    }

    testbed::TempFolder m_folder;
    std::string m_strModule = m_folder.File(ModuleFileName());
    std::string m_strSettings = m_folder.File("corvel.cfg");
};

} // namespace

TEST_F(ModuleCopyTest, AChangeWritesTheComputersAndOptionsTheFirstCallRead)
{
    ASSERT_TRUE(testbed::WriteFileBytes(m_strSettings, kHandWritten));
    const std::string marker = "written after the change";
    std::string afterChange;
    ASSERT_TRUE(LoadChangeUnload(m_strModule, L"srv1", [&] {
        afterChange = Flatten(testbed::ReadFileBytes(m_strSettings));
        testbed::WriteFileBytes(m_strSettings, marker);
    }));
    // The list is rebuilt from memory: the computers are there only because
    // the call read them.
    EXPECT_EQ(afterChange, kWrittenBack);
    EXPECT_EQ(testbed::ReadFileBytes(m_strSettings), marker) << "the unload wrote the settings";
}

TEST_F(ModuleCopyTest, WithoutAChangeNothingIsWritten)
{
    for (const wchar_t* call : {static_cast<const wchar_t*>(nullptr), L"NOSUCHCOMPUTER"}) {
        ASSERT_TRUE(LoadChangeUnload(m_strModule, call) || !call);
        EXPECT_EQ(m_folder.Names(), std::vector<std::string>{ModuleFileName()}) << "nothing is left in the folder";
    }
    ASSERT_TRUE(testbed::WriteFileBytes(m_strSettings, kHandWritten));
    ASSERT_TRUE(LoadChangeUnload(m_strModule, L"NOSUCHCOMPUTER"));
    EXPECT_EQ(testbed::ReadFileBytes(m_strSettings), kHandWritten);
}

// Another thread of the host loads libraries all the while: the module reads
// nothing with the XML engine under the loader lock, and every round's change
// reaches the file whole.
TEST_F(ModuleCopyTest, LoadsAndUnloadsBesideAThreadThatLoadsLibraries)
{
    ASSERT_TRUE(testbed::WriteFileBytes(m_strSettings,
                                        "<?xml version=\"1.0\"?><!-- mine --><corvel><machines>"
                                        "<item>A1</item><item>A2</item><item>KEEP</item><item>A3</item>"
                                        "</machines><settings m_bSameKey=\"1\"/></corvel>"));
    DWORD code = 1;
    ASSERT_TRUE(RunProgram("loadlock", {m_strModule, "A1", "A2", "A3"}, code)) << "the load or unload hung";
    ASSERT_EQ(code, 0u) << "4: the XML engine was loaded by the load itself";
    EXPECT_EQ(Flatten(testbed::ReadFileBytes(m_strSettings)),
              "<?xml version=\"1.0\"?><!-- mine --><corvel><machines><item>KEEP</item></machines>"
              "<settings m_bAddExtension=\"0\" m_bDisplayRemoteComp=\"1\" m_bSameKey=\"1\"/>"
              "<hotkeys m_hkStart=\"116\" m_hkStop=\"117\" m_hkRestart=\"119\"/></corvel>");
}

// Folder names that a URL would read differently, or that only just fit: the
// module reads and writes its own file and no other.
struct FolderCase {
    const char* name;
    std::string folder;
    // A folder the name could be mistaken for, holding a file of its own.
    std::string decoy;
};

// The longest folder (with its backslash) whose module path still fits in
// MAX_PATH, under `base`, in components the file system accepts.
std::string LongestFolder(const std::string& base)
{
    const size_t length = MAX_PATH - 1 - ModuleFileName().size();
    std::string folder = base;
    while (folder.size() < length) {
        size_t left = length - folder.size();
        size_t part = std::min<size_t>(100, left - 1);
        // One character left over could hold a backslash but no name.
        if (left > 2 && left - part - 1 == 1)
            --part;
        folder += std::string(part ? part : 1, 'L') + "\\";
        if (!::CreateDirectoryA(folder.c_str(), nullptr))
            return {};
    }
    return folder.size() == length ? folder : std::string();
}

void PrintTo(const FolderCase& c, std::ostream* os) { *os << c.name; }

class ModuleFolderNameTest : public ::testing::TestWithParam<FolderCase> {};

TEST_P(ModuleFolderNameTest, ReadsAndWritesTheFileBesideTheModule)
{
    testbed::TempFolder base;
    ASSERT_TRUE(base.valid());
    const FolderCase& c = GetParam();
    std::string folder = c.folder.empty() ? LongestFolder(base.Path()) : base.File(c.folder) + "\\";
    ASSERT_FALSE(folder.empty());
    ::CreateDirectoryA(folder.c_str(), nullptr);
    std::string decoyFile;
    if (!c.decoy.empty()) {
        ASSERT_TRUE(::CreateDirectoryA(base.File(c.decoy).c_str(), nullptr));
        decoyFile = base.File(c.decoy) + "\\corvel.cfg";
        ASSERT_TRUE(testbed::WriteFileBytes(decoyFile, kDefaults));
    }
    std::string module = folder + ModuleFileName();
    ASSERT_TRUE(::CopyFileA(testbed::ModulePath().c_str(), module.c_str(), FALSE))
        << module << ": " << ::GetLastError();
    ASSERT_TRUE(testbed::WriteFileBytes(folder + "corvel.cfg", kHandWritten));

    ASSERT_TRUE(LoadChangeUnload(module));
    EXPECT_EQ(Flatten(testbed::ReadFileBytes(folder + "corvel.cfg")), kWrittenBack);
    if (!decoyFile.empty()) {
        EXPECT_EQ(testbed::ReadFileBytes(decoyFile), kDefaults) << "the decoy was written";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Folders, ModuleFolderNameTest,
    ::testing::Values(FolderCase{"PercentEscape", "pct%41dir", "pctAdir"}, FolderCase{"Hash", "a#b", "a"},
                      FolderCase{"Blanks", "with some blanks", ""}, FolderCase{"Ampersand", "this&that", ""},
                      // e-acute, a letter of the ANSI code page outside ASCII.
                      FolderCase{"AnsiLetter", "caf\xe9", ""}, FolderCase{"Longest", "", ""}),
    [](const ::testing::TestParamInfo<FolderCase>& info) { return std::string(info.param.name); });

// A process that ends with the module still loaded: the module writes
// nothing while the process ends (what the helper wrote after the load is
// still there), and reading at the load went on as before.
TEST_F(ModuleCopyTest, AProcessThatEndsWithTheModuleLoadedWritesNothing)
{
    ASSERT_TRUE(testbed::WriteFileBytes(m_strSettings, kHandWritten));
    const std::string marker = "written by the process after the load";
    DWORD code = 1;
    ASSERT_TRUE(RunProgram("holdmodule", {m_strModule, m_strSettings, marker}, code));
    ASSERT_EQ(code, 0u);
    EXPECT_EQ(testbed::ReadFileBytes(m_strSettings), marker);
}

// The module in the root of a drive keeps its settings in that root. The
// prefix's system drive stands in for it; no other test uses its root.
TEST(ModuleInDriveRoot, KeepsItsSettingsInTheRoot)
{
    char windows[MAX_PATH] = {};
    ASSERT_GT(::GetWindowsDirectoryA(windows, MAX_PATH), 2u);
    std::string root = std::string(windows, 2) + "\\";
    std::string settings = root + "corvel.cfg";
    if (testbed::FileExists(settings))
        GTEST_SKIP() << settings << " belongs to someone else";
    std::string module = root + "corvel_root_" + std::to_string(::GetCurrentProcessId()) + "_" + ModuleFileName();
    ASSERT_TRUE(::CopyFileA(testbed::ModulePath().c_str(), module.c_str(), FALSE)) << ::GetLastError();
    ASSERT_TRUE(testbed::WriteFileBytes(settings, kHandWritten));

    bool unloaded = LoadChangeUnload(module);
    std::string written = Flatten(testbed::ReadFileBytes(settings));
    ::DeleteFileA(settings.c_str());
    ::DeleteFileA(module.c_str());

    ASSERT_TRUE(unloaded);
    EXPECT_EQ(written, kWrittenBack);
}
