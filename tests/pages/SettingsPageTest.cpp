// The Settings page in a real sheet: options and hot keys through the
// settings file, and installing an application under the wrapper.
#include "PageBed.h"

#include "config/PluginConfig.h"
#include "platform/Handles.h"
#include "platform/ModuleFolder.h"
#include "platform/Text.h"
#include "support/Paths.h"
#include "support/TempFolder.h"
#include "support/TestService.h"
#include "support/WideText.h"
#include "ui/SettingsPage.h"
#include "ui/Strings.h"

#include <gtest/gtest.h>

namespace {

using pagebed::ShownSheet;
using S = CSettingsPage;

// Packed as the hot-key control packs them, the key in the low byte and the modifiers in the high
// one: Ctrl+F9 is 0x0278, Shift+Alt+F2 is 0x0571 and the extended Insert is 0x082D.
constexpr WORD kCtrlF9 = MAKEWORD(VK_F9, HOTKEYF_CONTROL);
constexpr WORD kShiftAltF2 = MAKEWORD(VK_F2, HOTKEYF_SHIFT | HOTKEYF_ALT);
constexpr WORD kExtInsert = MAKEWORD(VK_INSERT, HOTKEYF_EXT);

WORD HotKeyOf(HWND hPage, int nId)
{
    return LOWORD(::SendMessageA(::GetDlgItem(hPage, nId), HKM_GETHOTKEY, 0, 0));
}

// g_Config on a settings file of the test's own, put back afterwards.
class SettingsPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.valid());
        m_savedFolder = g_strModuleFolder;
        g_strModuleFolder = corvel::AnsiToWide(m_folder.Path());
        // Reset before loading, so that no value from an earlier test can survive in an option the
        // new folder's file does not give.
        g_Config.Options() = PluginOptions{};
        g_Config.Load();
    }
    void TearDown() override
    {
        // The folder goes back before the load, which would otherwise read the test's own settings
        // again.
        g_strModuleFolder = m_savedFolder;
        g_Config.Options() = PluginOptions{};
        g_Config.Load();
    }

    std::string SettingsFile() const { return m_folder.File("corvel.cfg"); }

    // A member of the fixture, so it outlives TearDown: g_Config has been reloaded from the old
    // folder by the time this one is removed.
    testbed::TempFolder m_folder;
    std::wstring m_savedFolder;
};

// The order of the members matters. The sheet uses the page, and hPage is asked of the sheet; on
// destruction the sheet is cancelled and its thread joined before the page goes.
struct ShownPage {
    CSettingsPage page;
    ShownSheet sheet{{&page}};
    HWND hPage = sheet.CurrentPage();
};

// The stop key and its label are usable exactly when m_bSameKey is off, but the key's value is
// expected in the field either way.
void ExpectShows(HWND hPage, const PluginOptions& o)
{
    EXPECT_EQ(testbed::IsChecked(hPage, S::kIdAddExtension), o.m_bAddExtension != 0);
    EXPECT_EQ(testbed::IsChecked(hPage, S::kIdDisplayRemoteComp), o.m_bDisplayRemoteComp != 0);
    EXPECT_EQ(testbed::IsChecked(hPage, S::kIdSameKey), o.m_bSameKey != 0);
    EXPECT_EQ(HotKeyOf(hPage, S::kIdHotKeyStart), o.m_hkStart);
    EXPECT_EQ(HotKeyOf(hPage, S::kIdHotKeyStop), o.m_hkStop);
    EXPECT_EQ(HotKeyOf(hPage, S::kIdHotKeyRestart), o.m_hkRestart);
    EXPECT_EQ(testbed::IsControlEnabled(hPage, S::kIdStopLabel), !o.m_bSameKey);
    EXPECT_EQ(testbed::IsControlEnabled(hPage, S::kIdHotKeyStop), !o.m_bSameKey);
}

// The three flags share one type and so do the three keys, so the compiler does not notice swapped
// arguments.
PluginOptions Options(LONG bAddExtension, LONG bDisplayRemoteComp, LONG bSameKey, WORD hkStart, WORD hkStop,
                      WORD hkRestart)
{
    PluginOptions o;
    o.m_bAddExtension = bAddExtension;
    o.m_bDisplayRemoteComp = bDisplayRemoteComp;
    o.m_bSameKey = bSameKey;
    o.m_hkStart = hkStart;
    o.m_hkStop = hkStop;
    o.m_hkRestart = hkRestart;
    return o;
}

// Compares field by field; an option added to PluginOptions goes unchecked by these tests until it
// is added here and in Options.
bool SameOptions(const PluginOptions& a, const PluginOptions& b)
{
    return a.m_bAddExtension == b.m_bAddExtension && a.m_bDisplayRemoteComp == b.m_bDisplayRemoteComp &&
           a.m_bSameKey == b.m_bSameKey && a.m_hkStart == b.m_hkStart && a.m_hkStop == b.m_hkStop &&
           a.m_hkRestart == b.m_hkRestart;
}

TEST_F(SettingsPageTest, ShowsTheOptionsWithoutMarkingThePageChanged)
{
    // With m_bSameKey on, the stop key is greyed out, yet the field must still show Shift+Alt+F2.
    const PluginOptions changed = Options(1, 0, 1, kCtrlF9, kShiftAltF2, 0);
    struct Case {
        const char* pszName;
        PluginOptions options;
    };
    const Case cases[] = {{"defaults", PluginOptions{}}, {"changed", changed}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        // Set before ShownPage is built, because the page takes its contents from g_Config when it
        // opens.
        g_Config.Options() = c.options;
        ShownPage shown;
        ASSERT_TRUE(shown.hPage);
        EXPECT_EQ(shown.sheet.TabTitles(), std::vector<std::string>({"Settings"}));
        ExpectShows(shown.hPage, c.options);
        // Filling the controls sends change notifications of its own; Apply staying disabled shows
        // that they were not taken for the user's edits.
        EXPECT_FALSE(testbed::IsControlEnabled(shown.sheet.Sheet(), pagebed::kApplyId));
        EXPECT_EQ(testbed::ControlTextW(shown.hPage, S::kIdWebLink), S::kWebText);
        EXPECT_EQ(testbed::ControlTextW(shown.hPage, S::kIdMailLink), S::kMailText);
        EXPECT_EQ(shown.page.m_wndWebLink.Target(), S::kWebTarget);
        EXPECT_EQ(shown.page.m_wndMailLink.Target(), S::kMailTarget);
        EXPECT_EQ(testbed::ControlText(shown.hPage, S::kIdInstall), "&Install");
        EXPECT_EQ(testbed::ControlText(shown.hPage, 4044), "Install any application as ser&vice");
    }
}

TEST_F(SettingsPageTest, TogglesAndHotKeysRoundTripThroughTheSettingsFile)
{
    // An extended key (Wine's field drops the flag of a typed one, Windows'
    // reports it) is stored as the field reports it, also while disabled.
    g_Config.Options().m_hkStop = kExtInsert;
    // Outlives the page's block, so the count can be read after the sheet has closed.
    pagebed::HostRecorder host;
    {
        ShownPage shown;
        ASSERT_TRUE(shown.hPage);
        // The three clicks flip the defaults 0, 1, 0 into the 1, 0, 1 expected below; a changed
        // default breaks that expectation.
        pagebed::Click(shown.hPage, S::kIdAddExtension);
        pagebed::Click(shown.hPage, S::kIdDisplayRemoteComp);
        pagebed::Click(shown.hPage, S::kIdSameKey);
        // Greyed out at once, its key kept (and stored).
        EXPECT_FALSE(testbed::IsControlEnabled(shown.hPage, S::kIdStopLabel));
        EXPECT_FALSE(testbed::IsControlEnabled(shown.hPage, S::kIdHotKeyStop));
        EXPECT_TRUE(testbed::IsControlEnabled(shown.sheet.Sheet(), pagebed::kApplyId));

        // Keys as the keyboard gives them: Ctrl+F9 for start, restart cleared.
        HWND hStart = ::GetDlgItem(shown.hPage, S::kIdHotKeyStart);
        // Ctrl goes down first and comes up last, around F9. The field derives the modifier from
        // the keys it has seen go down, so another order would give a plain F9.
        pagebed::PressKey(hStart, VK_CONTROL, true, false);
        pagebed::PressKey(hStart, VK_F9);
        pagebed::PressKey(hStart, VK_CONTROL, false, true);
        // The keys are posted, so the field takes them some time after PressKey returns.
        EXPECT_TRUE(testbed::WaitUntil([&] { return HotKeyOf(shown.hPage, S::kIdHotKeyStart) == kCtrlF9; }))
            << std::hex << HotKeyOf(shown.hPage, S::kIdHotKeyStart);
        pagebed::PressKey(::GetDlgItem(shown.hPage, S::kIdHotKeyRestart), VK_BACK);
        EXPECT_TRUE(testbed::WaitUntil([&] { return HotKeyOf(shown.hPage, S::kIdHotKeyRestart) == 0; }));
        // Returns once the sheet's thread has ended, so the options and the file can be checked
        // without a further wait.
        EXPECT_TRUE(shown.sheet.Press(IDOK));
    }
    // One reread for the whole set of changes, not one for each option.
    EXPECT_EQ(host.Rereads(), 1);

    // The stop key is still the extended Insert, 0x082D, although its field was disabled when OK
    // was pressed.
    const PluginOptions expected = Options(1, 0, 1, kCtrlF9, kExtInsert, 0);
    EXPECT_TRUE(SameOptions(g_Config.Options(), expected));
    // Written at once: a fresh read of the file has them.
    CPluginConfig reread;
    // A separate object reads the file, so values that merely stayed in g_Config's memory cannot
    // satisfy the check.
    ASSERT_TRUE(reread.LoadFrom(corvel::AnsiToWide(SettingsFile())));
    EXPECT_TRUE(SameOptions(reread.Options(), expected)) << testbed::ReadFileBytes(SettingsFile());

    // A page opened later shows them, the stop key greyed out from the start.
    g_Config.Options() = PluginOptions{};
    // After the reset the file is the one source left for the values the second page shows.
    g_Config.Load();
    ShownPage again;
    ASSERT_TRUE(again.hPage);
    ExpectShows(again.hPage, expected);
}

TEST_F(SettingsPageTest, OkWithoutChangesWritesNothingAndDoesNotRereadThePanel)
{
    // The XML comment and the absent attributes would hardly survive a rewrite, so comparing the
    // bytes reveals even one that stores equal values.
    const std::string file = "<?xml version=\"1.0\"?><corvel><!-- mine --><settings m_bSameKey=\"1\"/></corvel>";
    ASSERT_TRUE(testbed::WriteFileBytes(SettingsFile(), file));
    g_Config.Load();
    pagebed::HostRecorder host;
    {
        ShownPage shown;
        ASSERT_TRUE(shown.hPage);
        EXPECT_TRUE(shown.sheet.Press(IDOK));
    }
    // OK on an untouched page has nothing to apply, so the panel is left alone.
    EXPECT_EQ(host.Rereads(), 0);
    EXPECT_EQ(testbed::ReadFileBytes(SettingsFile()), file);
}

// Presses Install and returns the text of the error box it showed (answered
// with OK), or "" when none was shown.
std::string Install(ShownPage& shown, const std::string& name, const std::string& path, const std::string& args)
{
    ::SetDlgItemTextA(shown.hPage, S::kIdServiceName, name.c_str());
    ::SetDlgItemTextA(shown.hPage, S::kIdAppPath, path.c_str());
    ::SetDlgItemTextA(shown.hPage, S::kIdAppArgs, args.c_str());
    testbed::PressButton(shown.hPage, S::kIdInstall);
    // A check posted behind Install (not a click: the page is not changed)
    // shows when Install has been handled; a box it showed is up by then.
    HWND hCheck = ::GetDlgItem(shown.hPage, S::kIdAddExtension);
    // Messages posted to one thread keep their order. If Install opens a box, the box's own
    // message loop handles the posted check, so the wait ends with or without a box. BM_SETCHECK
    // sends the page no click notification, and the old state is put back afterwards.
    bool bBefore = testbed::IsChecked(shown.hPage, S::kIdAddExtension);
    ::PostMessageA(hCheck, BM_SETCHECK, bBefore ? BST_UNCHECKED : BST_CHECKED, 0);
    EXPECT_TRUE(testbed::WaitUntil([&] { return testbed::IsChecked(shown.hPage, S::kIdAddExtension) != bBefore; }));
    ::SendMessageA(hCheck, BM_SETCHECK, bBefore ? BST_CHECKED : BST_UNCHECKED, 0);
    // Caption and thread id together keep boxes of other programs or threads out.
    HWND hBox = testbed::FindTopWindow(testbed::kDialogClass, testbed::A(kCaption).c_str(), shown.sheet.ThreadId());
    if (!hBox)
        return "";
    std::string text = testbed::MessageBoxText(hBox);
    testbed::PressButton(hBox, IDOK);
    // A box still closing could be found by the next call and taken for its answer.
    EXPECT_TRUE(testbed::WaitForWindowGone(hBox));
    return text;
}

TEST_F(SettingsPageTest, InstallShowsTheSystemsRefusalAndKeepsTheFields)
{
    // A real service, so the second case is refused by the service manager itself.
    testbed::TestService existing;
    ASSERT_TRUE(existing.valid());
    struct Case {
        const char* pszName;
        std::string name;
        DWORD dwError;
    };
    const Case cases[] = {
        {"empty name", "", ERROR_INVALID_NAME},
        {"existing name", existing.Name(), ERROR_SERVICE_EXISTS},
    };
    g_strModuleFolder = corvel::AnsiToWide(testbed::BinFolder());
    ShownPage shown;
    ASSERT_TRUE(shown.hPage);
    // Both cases use the same open page, which shows that a refusal leaves it fit for another try.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        // The Win32 code is turned into an HRESULT before formatting: ERROR_SERVICE_EXISTS is
        // 1073, or 0x431, which gives 0x80070431.
        EXPECT_EQ(Install(shown, c.name, "C:\\app.exe", "--x"), testbed::A(FormatErrorText(0x80070000u | c.dwError)));
        EXPECT_EQ(testbed::ControlText(shown.hPage, S::kIdServiceName), c.name);
        EXPECT_EQ(testbed::ControlText(shown.hPage, S::kIdAppPath), "C:\\app.exe");
        EXPECT_EQ(testbed::ControlText(shown.hPage, S::kIdAppArgs), "--x");
        // Filling in the install fields and being refused is no change to the options, so Apply
        // stays disabled.
        EXPECT_FALSE(testbed::IsControlEnabled(shown.sheet.Sheet(), pagebed::kApplyId));
    }
}

std::string RegistryText(const std::string& key, const char* pszValue)
{
    char buffer[1024] = {};
    DWORD size = sizeof(buffer) - 1;
    if (::RegGetValueA(HKEY_LOCAL_MACHINE, key.c_str(), pszValue, RRF_RT_REG_SZ, nullptr, buffer, &size) != 0)
        return "<none>";
    return buffer;
}

TEST_F(SettingsPageTest, InstallTakesTheFieldsAsTypedWithPathAndArgumentsCutTo259Characters)
{
    g_strModuleFolder = corvel::AnsiToWide(testbed::BinFolder());
    const std::string name = testbed::UniqueServiceName("install");
    // Set up before installing, so the service is removed even when an assertion ends the test
    // early.
    struct Cleanup {
        std::string name;
        ~Cleanup() { testbed::RemoveService(name); }
    } cleanup{name};
    // The path is 3 + 300 + 4 = 307 characters long. Cut to 259 it keeps "C:\" and 256 of the p's
    // and loses ".exe"; the 300 a's become 259.
    const std::string path = "C:\\" + std::string(300, 'p') + ".exe";
    const std::string args = std::string(300, 'a');
    pagebed::HostRecorder host;
    {
        ShownPage shown;
        ASSERT_TRUE(shown.hPage);
        EXPECT_EQ(Install(shown, name, path, args), "");
        // The fields keep what was typed.
        EXPECT_EQ(testbed::ControlText(shown.hPage, S::kIdAppPath), path);
        EXPECT_EQ(testbed::ControlText(shown.hPage, S::kIdAppArgs), args);
    }
    // The page was closed with Cancel and installing asks for no reread of its own, so the count
    // stays at zero.
    EXPECT_EQ(host.Rereads(), 0) << "installing rereads the panel";
    const std::string key = "SYSTEM\\CurrentControlSet\\Services\\" + name + "\\Parameters";
    EXPECT_EQ(RegistryText(key, "Application"), path.substr(0, S::kMaxAppText));
    EXPECT_EQ(RegistryText(key, "AppParameters"), args.substr(0, S::kMaxAppText));
}

TEST_F(SettingsPageTest, InstallRegistersAnApplicationThatRunsUnderTheWrapperAndStops)
{
    const std::string wrapper = testbed::BinFolder() + "runwrap.exe";
    if (!testbed::FileExists(wrapper))
        GTEST_SKIP() << "the wrapper is built in the 32-bit tree only";
    // The wrapper's path is built from this folder: the service's command line is checked against
    // it below.
    g_strModuleFolder = corvel::AnsiToWide(testbed::BinFolder());
    const std::string name = testbed::UniqueServiceName("install");
    const std::string app = testbed::ProgramPath("testapp");
    // The space in the name is deliberate: the application finds the right file only if the quotes
    // around its argument survive the registry and the wrapper.
    const std::string marker = m_folder.File("app marker");
    {
        ShownPage shown;
        ASSERT_TRUE(shown.hPage);
        EXPECT_EQ(Install(shown, name, app, "\"" + marker + "\""), "");
        // Install is no change of the page's.
        EXPECT_FALSE(testbed::IsControlEnabled(shown.sheet.Sheet(), pagebed::kApplyId));
    }
    // Declared before the service handles, which are therefore closed first; a service marked for
    // deletion stays until its last handle is closed.
    struct Cleanup {
        std::string name;
        ~Cleanup() { testbed::RemoveService(name); }
    } cleanup{name};

    const std::string key = "SYSTEM\\CurrentControlSet\\Services\\" + name + "\\Parameters";
    EXPECT_EQ(RegistryText(key, "Application"), app);
    EXPECT_EQ(RegistryText(key, "AppParameters"), "\"" + marker + "\"");

    corvel::UniqueScHandle manager(::OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT));
    corvel::UniqueScHandle service(
        ::OpenServiceA(manager.get(), name.c_str(), SERVICE_START | SERVICE_STOP | SERVICE_QUERY_CONFIG |
                                                        SERVICE_QUERY_STATUS));
    // A failed OpenSCManager shows up here too, since no service can be opened through a null
    // manager.
    ASSERT_TRUE(service);
    char config[8192] = {};
    DWORD needed = 0;
    // The strings of the reply lie in this same buffer, so lpBinaryPathName is good just as long
    // as config is.
    auto* pConfig = reinterpret_cast<QUERY_SERVICE_CONFIGA*>(config);
    ASSERT_TRUE(::QueryServiceConfigA(service.get(), pConfig, sizeof(config), &needed));
    EXPECT_EQ(pConfig->dwStartType, static_cast<DWORD>(SERVICE_DEMAND_START));
    // The path is registered in quotes, so a folder name with a space does not split the command.
    EXPECT_EQ(std::string(pConfig->lpBinaryPathName), "\"" + wrapper + "\"");

    // A failed query leaves the state at 0, which is no service state, so the waits simply go on.
    auto state = [&] {
        SERVICE_STATUS status{};
        ::QueryServiceStatus(service.get(), &status);
        return status.dwCurrentState;
    };
    ASSERT_TRUE(::StartServiceA(service.get(), 0, nullptr)) << ::GetLastError();
    EXPECT_TRUE(testbed::WaitUntil([&] { return state() == SERVICE_RUNNING; }, 15000));
    // The running state speaks for the wrapper; the marker file is the sign that the application
    // itself was started with its argument.
    EXPECT_TRUE(testbed::WaitUntil([&] { return testbed::FileExists(marker); }, 15000))
        << "the application did not run";
    SERVICE_STATUS status{};
    EXPECT_TRUE(::ControlService(service.get(), SERVICE_CONTROL_STOP, &status)) << ::GetLastError();
    // ControlService returns when the stop request has been taken, not when the service has
    // stopped.
    EXPECT_TRUE(testbed::WaitUntil([&] { return state() == SERVICE_STOPPED; }, 15000));
    // Checked apart from the service's state, because a stopped wrapper does not prove that its
    // application has ended.
    EXPECT_TRUE(testbed::WaitUntil([&] { return testbed::FileExists(marker + ".end"); }, 15000))
        << "the application was not ended";
}

} // namespace
