/*
 * Checks how a module path is cut to its folder and how the settings file's path follows from that
 * folder. RecordModule fills the globals g_strModuleFolder and g_OsVersion, and SettingsPath works
 * from the folder recorded at the time of the call, so the ModuleRecord tests leave that global
 * empty.
 */
#include "config/PluginConfig.h"
#include "platform/Text.h"
#include "platform/ModuleFolder.h"
#include "plugin/Globals.h"
#include "support/Paths.h"

#include <gtest/gtest.h>

struct FolderCase {
    const wchar_t* modulePath;
    const wchar_t* folder;
};

class ModuleFolderTest : public ::testing::TestWithParam<FolderCase> {};

TEST_P(ModuleFolderTest, EndsInABackslash)
{
    EXPECT_EQ(ModuleFolderOf(GetParam().modulePath), GetParam().folder);
}

INSTANTIATE_TEST_SUITE_P(Paths, ModuleFolderTest,
                         ::testing::Values(FolderCase{L"C:\\Corvel.wfx", L"C:\\"},
                                           FolderCase{L"D:\\Plugins\\Corvel\\Corvel.wfx", L"D:\\Plugins\\Corvel\\"},
                                           FolderCase{L"\\\\server\\share\\Corvel.wfx", L"\\\\server\\share\\"}));

TEST(ModuleRecord, NamesTheModulesFolderAndTheSettingsFileInIt)
{
    RecordModule(::GetModuleHandleA(nullptr));
    EXPECT_EQ(g_strModuleFolder, corvel::AnsiToWide(testbed::BinFolder()));
    EXPECT_EQ(g_Config.SettingsPath(), g_strModuleFolder + L"corvel.cfg");
    // 148 bytes is the ANSI form of the structure: five 4-byte numbers and a text of 128
    // characters.
    EXPECT_EQ(g_OsVersion.dwOSVersionInfoSize, 148u);
    EXPECT_GE(g_OsVersion.dwMajorVersion, 4u);
    g_strModuleFolder.clear();
}

TEST(ModuleRecord, WithoutAKnownFolderThereIsNoSettingsFile)
{
    g_strModuleFolder.clear();
    EXPECT_EQ(g_Config.SettingsPath(), L"");
}
