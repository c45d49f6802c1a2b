// Every change of the computer list or the options is in the settings file
// as soon as the change returns: a host that is killed loses nothing.
#include "SettingsFixture.h"

#include <functional>

namespace {

struct ChangeCase {
    const char* name;
    std::function<void(CPluginConfig&)> change;
    // The whole expected document, so a change that wrote its own section but lost another one
    // fails as well.
    std::string file;
};

// Holds nothing but the machine list, so settings and hot keys in an expected file can only come
// from the values in memory. It also differs from every saved form, which lets the last test tell
// an untouched file from a rewritten one.
const char kLoaded[] = "<?xml version=\"1.0\"?><corvel><machines><item>OLD</item><item>SRV1</item></machines></corvel>";

class SaveOnChangeTest : public ModuleSettingsTest, public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(SaveOnChangeTest, WritesTheFileBeforeReturning)
{
    Write(kLoaded);
    CPluginConfig config;
    // Load ties the configuration to the file; without it the change below would write nowhere.
    config.Load();
    GetParam().change(config);
    EXPECT_EQ(Saved(), GetParam().file);
}

// 0x0274 is 628 in decimal, the m_hkRestart value in the expected file. The fields not set here
// keep their defaults and appear there as 1, 116 and 117.
PluginOptions ChangedOptions()
{
    PluginOptions options;
    options.m_bAddExtension = 1;
    options.m_bSameKey = 1;
    options.m_hkRestart = 0x0274;
    return options;
}

INSTANTIATE_TEST_SUITE_P(
    Changes, SaveOnChangeTest,
    ::testing::Values(
        ChangeCase{"AddComputer", [](CPluginConfig& c) { c.AddComputer(L"NEW"); },
                   DefaultsFile("<machines><item>OLD</item><item>SRV1</item><item>NEW</item></machines>")},
        ChangeCase{"AddComputerUnique", [](CPluginConfig& c) { c.AddComputerUnique(L"NEW"); },
                   DefaultsFile("<machines><item>OLD</item><item>SRV1</item><item>NEW</item></machines>")},
        ChangeCase{"RemoveComputer", [](CPluginConfig& c) { c.RemoveComputer(L"OLD"); },
                   DefaultsFile("<machines><item>SRV1</item></machines>")},
        ChangeCase{"ApplyOptions", [](CPluginConfig& c) { c.ApplyOptions(ChangedOptions()); },
                   "<?xml version=\"1.0\"?><corvel><machines><item>OLD</item><item>SRV1</item></machines>"
                   "<settings m_bAddExtension=\"1\" m_bDisplayRemoteComp=\"1\" m_bSameKey=\"1\"/>"
                   "<hotkeys m_hkStart=\"116\" m_hkStop=\"117\" m_hkRestart=\"628\"/></corvel>"}),
    [](const ::testing::TestParamInfo<ChangeCase>& info) { return std::string(info.param.name); });

// Nothing is written by the load itself, and a configuration that never
// loaded the module's file writes nowhere.
TEST_F(SettingsFileTest, OnlyAChangeOfTheLoadedConfigurationWrites)
{
    std::wstring saved = g_strModuleFolder;
    g_strModuleFolder = corvel::AnsiToWide(m_folder.Path());
    Write(kLoaded);
    CPluginConfig loaded;
    loaded.Load();
    EXPECT_EQ(Saved(), kLoaded);
    // The global still names the folder that holds the file, so this shows that knowing the folder
    // is not enough: only Load makes changes write.
    CPluginConfig unbound;
    unbound.AddComputer(L"NEW");
    unbound.ApplyOptions(ChangedOptions());
    g_strModuleFolder = saved;
    EXPECT_EQ(Saved(), kLoaded);
}

} // namespace
