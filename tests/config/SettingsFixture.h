#pragma once
// A settings file in a folder of its own, and the text a save produced.
#include "config/PluginConfig.h"
#include "platform/ModuleFolder.h"
#include "platform/Text.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Computers = std::vector<std::wstring>;

// The engine writes no indentation; line ends are left out of comparisons.
inline std::string Flatten(const std::string& text)
{
    std::string flat;
    for (char c : text) {
        if (c != '\r' && c != '\n')
            flat += c;
    }
    return flat;
}

// The settings file for the defaults, with `machines` as given.
inline std::string DefaultsFile(const std::string& machines = "<machines/>")
{
    return "<?xml version=\"1.0\"?><corvel>" + machines +
           "<settings m_bAddExtension=\"0\" m_bDisplayRemoteComp=\"1\" m_bSameKey=\"0\"/>"
           "<hotkeys m_hkStart=\"116\" m_hkStop=\"117\" m_hkRestart=\"119\"/></corvel>";
}

class SettingsFileTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_folder.valid()); }

    std::wstring Path() const { return corvel::AnsiToWide(m_strFile); }
    void Write(const std::string& bytes) { ASSERT_TRUE(testbed::WriteFileBytes(m_strFile, bytes)); }
    std::string Saved() const { return Flatten(testbed::ReadFileBytes(m_strFile)); }
    CPluginConfig Loaded(const std::string& bytes)
    {
        Write(bytes);
        CPluginConfig config;
        config.LoadFrom(Path());
        return config;
    }

    testbed::TempFolder m_folder;
    std::string m_strFile = m_folder.File("corvel.cfg");
};

// The same, as the module's own settings file: Load and Save use it.
class ModuleSettingsTest : public SettingsFileTest {
protected:
    void SetUp() override
    {
        SettingsFileTest::SetUp();
        m_savedFolder = g_strModuleFolder;
        g_strModuleFolder = corvel::AnsiToWide(m_folder.Path());
    }
    void TearDown() override { g_strModuleFolder = m_savedFolder; }

private:
    std::wstring m_savedFolder;
};
