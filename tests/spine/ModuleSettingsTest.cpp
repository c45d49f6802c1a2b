// The module reads corvel.cfg beside itself when it is loaded and writes it
// back when it is unloaded.
#include "support/Paths.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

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

// Loads the module from `modulePath` and unloads it again; false when it
// could not be loaded or stayed loaded.
bool LoadAndUnload(const std::string& modulePath)
{
    HMODULE module = ::LoadLibraryA(modulePath.c_str());
    if (!module)
        return false;
    ::FreeLibrary(module);
    return ::GetModuleHandleA(modulePath.c_str()) == nullptr;
}

const char kHandWritten[] = "<?xml version=\"1.0\"?>\n<!-- mine -->\n<corvel>\n"
                            "  <machines><item>SRV1</item><item>SRV1</item><item>srv1</item></machines>\n"
                            "  <settings m_bSameKey=\"1\"/>\n</corvel>\n";
const char kWrittenBack[] = "<?xml version=\"1.0\"?><!-- mine --><corvel>"
                            "<machines><item>SRV1</item><item>SRV1</item><item>srv1</item></machines>"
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

TEST_F(ModuleCopyTest, UnloadWritesBackTheComputersAndOptionsItLoaded)
{
    ASSERT_TRUE(testbed::WriteFileBytes(m_strSettings, kHandWritten));
    ASSERT_TRUE(LoadAndUnload(m_strModule));
    // The list is rebuilt from memory: the computers are there only because
    // the load read them.
    EXPECT_EQ(Flatten(testbed::ReadFileBytes(m_strSettings)), kWrittenBack);
}

TEST_F(ModuleCopyTest, WithoutASettingsFileUnloadWritesTheDefaults)
{
    ASSERT_TRUE(LoadAndUnload(m_strModule));
    EXPECT_EQ(Flatten(testbed::ReadFileBytes(m_strSettings)), kDefaults);
    std::vector<std::string> expected = {"corvel.cfg", ModuleFileName()};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(m_folder.Names(), expected) << "nothing else is left in the folder";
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

    bool unloaded = LoadAndUnload(module);
    std::string written = Flatten(testbed::ReadFileBytes(settings));
    ::DeleteFileA(settings.c_str());
    ::DeleteFileA(module.c_str());

    ASSERT_TRUE(unloaded);
    EXPECT_EQ(written, kWrittenBack);
}
