// A settings file that was there at load but could not be read is never
// written in that session: not by a change, not by the save at unload, not
// even once it can be read again. The changes stay in memory; the next
// session reads the file as it was.
#include "SettingsFixture.h"
#include "support/ImportPatch.h"

#include <objbase.h>
#include <functional>
#include <memory>

namespace {

using Names = std::vector<std::string>;
using Guard = std::shared_ptr<void>;

const char kUserFile[] = "<?xml version=\"1.0\"?>\n<corvel><machines><item>OLD</item><item>SRV1</item></machines>"
                         "<settings m_bSameKey=\"1\"/></corvel>\n";

HRESULT WINAPI NoXmlEngine(REFCLSID, LPUNKNOWN, DWORD, REFIID, LPVOID* ppv)
{
    *ppv = nullptr;
    return REGDB_E_CLASSNOTREG;
}

struct LoadFault {
    const char* name;
    std::function<Guard(const std::string& file)> arrange;
};

// Another program holds the file open and shares nothing.
Guard HeldOpen(const std::string& file)
{
    HANDLE held = ::CreateFileA(file.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(held, INVALID_HANDLE_VALUE);
    return Guard(held, ::CloseHandle);
}

Guard WithoutXmlEngine(const std::string&)
{
    auto patch = std::make_shared<testbed::ImportPatch>(::GetModuleHandleA(nullptr), "ole32.dll",
                                                        "CoCreateInstance",
                                                        reinterpret_cast<const void*>(NoXmlEngine));
    EXPECT_TRUE(patch->active());
    return patch;
}

void PrintTo(const LoadFault& fault, std::ostream* os) { *os << fault.name; }

class UnreadSettingsTest : public ModuleSettingsTest, public ::testing::WithParamInterface<LoadFault> {
protected:
    void SetUp() override
    {
        ModuleSettingsTest::SetUp();
        Write(kUserFile);
    }

    void ExpectUserFileUntouched()
    {
        EXPECT_EQ(testbed::ReadFileBytes(m_strFile), kUserFile);
        EXPECT_EQ(m_folder.Names(), Names{"corvel.cfg"}) << "no copy and no temporary file";
    }
};

TEST_P(UnreadSettingsTest, ChangesWhileAndAfterTheFaultNeverWriteTheFile)
{
    CPluginConfig session;
    {
        Guard fault = GetParam().arrange(m_strFile);
        session.Load();
        EXPECT_TRUE(session.m_Computers.empty());
        session.AddComputer(L"NEW");
    }
    ExpectUserFileUntouched();

    // The file can be read now; the session still has not seen it.
    session.AddComputerUnique(L"OTHER");
    session.RemoveComputer(L"NEW");
    PluginOptions options;
    options.m_bAddExtension = 1;
    session.ApplyOptions(options);
    session.Save();
    ExpectUserFileUntouched();
    EXPECT_EQ(session.m_Computers, Computers{L"OTHER"}) << "the session keeps its changes in memory";
    EXPECT_EQ(session.m_bAddExtension, 1);

    CPluginConfig next;
    next.Load();
    EXPECT_EQ(next.m_Computers, (Computers{L"OLD", L"SRV1"}));
    EXPECT_EQ(next.m_bSameKey, 1);
    next.AddComputer(L"NEW");
    EXPECT_EQ(Saved(), Flatten("<?xml version=\"1.0\"?><corvel><machines><item>OLD</item><item>SRV1</item>"
                               "<item>NEW</item></machines><settings m_bAddExtension=\"0\" m_bDisplayRemoteComp=\"1\" "
                               "m_bSameKey=\"1\"/><hotkeys m_hkStart=\"116\" m_hkStop=\"117\" "
                               "m_hkRestart=\"119\"/></corvel>"))
        << "a session that read the file writes it again";
}

// The file is refused by the object that could not read it, whichever way
// the save is asked for.
TEST_P(UnreadSettingsTest, AnExplicitSaveOfThatFileIsRefused)
{
    CPluginConfig session;
    {
        Guard fault = GetParam().arrange(m_strFile);
        EXPECT_FALSE(session.LoadFrom(Path()));
    }
    session.AddComputer(L"NEW");
    EXPECT_FALSE(session.SaveTo(Path()));
    ExpectUserFileUntouched();
}

INSTANTIATE_TEST_SUITE_P(Faults, UnreadSettingsTest,
                         ::testing::Values(LoadFault{"HeldOpenByAnotherProgram", HeldOpen},
                                           LoadFault{"NoXmlEngine", WithoutXmlEngine}),
                         [](const ::testing::TestParamInfo<LoadFault>& info) { return std::string(info.param.name); });

} // namespace
