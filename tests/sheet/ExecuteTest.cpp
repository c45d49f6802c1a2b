// The host's open and properties verbs and the deletion of a folder, entry by
// entry, as the host calls them: what each shows, what it returns, whether it
// asks for a reread, and what happens to the computer list.
#include "ServiceSheetBed.h"

#include "config/PluginConfig.h"
#include "pages/PageBed.h"
#include "plugin/ServicePlugin.h"
#include "support/ImportPatch.h"
#include "support/WideText.h"

#include <objbase.h>

#include <atomic>
#include <cstring>

using testbed::TestService;

namespace {

// Apart from the last test, which calls RemoveDir directly, the tests go through Execute: it runs
// ExecuteFile on a second thread while the test thread finds and answers the dialogs, then gathers
// return value, reread count and path buffer in an Outcome. Tests with a service of their own
// create it first and call ListServices before they name it in a path. The computer list in
// g_Config is shared state: the fixture sets it to SERVER1 before a test and empties it
// afterwards, and rows of a case table build on what earlier rows left there.
constexpr int kSelectComputerName = 1011;

// The -100 equals none of the results the tests expect (0, 1 and -2), so a call that never
// delivered a value cannot pass for a good one.
struct Outcome {
    int result = -100;
    int rereads = 0;
    std::string path;
};

// The plugin's verb on its own thread (the host's, with COM), `drive` on this
// one meanwhile.
Outcome Execute(const std::string& path, const char* verb, const std::function<void(DWORD dwThread)>& drive)
{
    // Set up before the verb's thread starts and read after it has ended, so the count covers the
    // whole call.
    pagebed::HostRecorder host;
    // Written on the verb's thread and read on this one. It keeps -100 if ExecuteFile does not
    // return.
    std::atomic<int> result{-100};
    wchar_t buffer[MAX_PATH] = {};
    // ExecuteFile gets a writable buffer of MAX_PATH characters, not the caller's string. What
    // stands in it afterwards goes into Outcome::path, which shows whether the verb changed the
    // path.
    corvel::CopyToField(buffer, MAX_PATH, testbed::W(path).c_str());
    std::wstring verbText = testbed::W(verb);
    testbed::UiThread thread([&] {
        HRESULT hr = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        result = g_Plugin.ExecuteFile(nullptr, buffer, verbText.data());
        // S_FALSE (COM already initialized on this thread) counts as success too and needs its
        // CoUninitialize; a failed call must not be balanced.
        if (SUCCEEDED(hr))
            ::CoUninitialize();
    });
    // A failed ASSERT inside `drive` leaves only that lambda. Execute still goes on to wait for
    // the verb, so a dialog left open shows up as a second failure after 30 seconds.
    drive(thread.ThreadId());
    EXPECT_TRUE(thread.Wait(30000)) << "the verb did not return";
    thread.Join();
    return {result, host.Rereads(), testbed::A(buffer)};
}

// The wait's result is not checked here. A modal dialog that did appear would hold ExecuteFile,
// and the wait in Execute would fail the test.
void NothingShown(DWORD dwThread)
{
    // A verb that shows nothing has returned before anything could appear.
    testbed::WaitUntil([&] { return !testbed::FindTopWindow(testbed::kDialogClass, nullptr, dwThread); }, 100);
}

// The thread id keeps the search to windows of the verb's own thread, and the caption tells one
// dialog from another. Callers check the handle before they use it.
HWND WaitForDialog(const char* caption, DWORD dwThread)
{
    return testbed::WaitForWindow(testbed::kDialogClass, caption, dwThread, 10000);
}

// Named computers cannot be reached (Wine opens the local manager for any).
decltype(&::OpenSCManagerW) g_pOpen = nullptr;
// A null or empty machine name means the local computer and goes on to the real function; a call
// naming a machine fails as if the server were down. g_pOpen must be set before a local open comes
// through here.
SC_HANDLE WINAPI UnreachableComputers(LPCWSTR machine, LPCWSTR database, DWORD access)
{
    if (machine && *machine) {
        ::SetLastError(RPC_S_SERVER_UNAVAILABLE);
        return nullptr;
    }
    return g_pOpen(machine, database, access);
}

class ExecuteTest : public ServiceSheetTest {
protected:
    // SERVER1 is the one listed computer at the start of each test; tests that need another list
    // assign it themselves.
    void SetUp() override { g_Config.m_Computers = {L"SERVER1"}; }
    // The base class is torn down first, then the list is emptied. Other g_Config settings are not
    // reset here, so a test that changes one has to put it back.
    void TearDown() override
    {
        ServiceSheetTest::TearDown();
        g_Config.m_Computers.clear();
    }
};

// "opened" begins with a valid verb, so matching by prefix would fail here. No reread is asked
// for, unlike "open" on an unknown name, which shows nothing either but does ask for one.
TEST_F(ExecuteTest, OtherVerbsDoNothing)
{
    TestService service("", "verb");
    ASSERT_TRUE(service.valid());
    ListServices();
    for (const char* verb : {"copy", "chmod 755", "", "opened"}) {
        SCOPED_TRACE(verb);
        Outcome outcome = Execute("\\" + service.DisplayName(), verb, NothingShown);
        EXPECT_EQ(outcome.result, 0);
        EXPECT_EQ(outcome.rereads, 0);
    }
}

TEST_F(ExecuteTest, ServicesShowTheirSheetAndUnknownNamesNothing)
{
    TestService service("", "exec");
    ASSERT_TRUE(service.valid());
    ListServices();
    for (const char* verb : {"open", "Properties", "OPEN"}) {
        SCOPED_TRACE(verb);
        Outcome outcome = Execute("\\" + service.DisplayName(), verb, [&](DWORD dwThread) {
            HWND hSheet = sheetbed::WaitForSheet((service.DisplayName() + " properties (local computer)").c_str(), dwThread);
            ASSERT_TRUE(hSheet) << "no sheet for the service";
            EXPECT_EQ(sheetbed::TabTitles(hSheet),
                      std::vector<std::string>({"General", "Advanced", "Recovery", "Dependencies", "Settings", "Security"}));
            testbed::PressButton(hSheet, IDCANCEL);
        });
        EXPECT_EQ(outcome.result, 0);
        EXPECT_EQ(outcome.rereads, 1);
    }
    Outcome unknown = Execute("\\no such service here", "open", NothingShown);
    EXPECT_EQ(unknown.result, 0);
    EXPECT_EQ(unknown.rereads, 1);
}

// Display names a host's path cannot give back are listed under the key
// name: opening that name shows the service's own sheet (the pseudo
// entry's name no longer shows the Select computer dialog for it).
TEST_F(ExecuteTest, NamesThePathRulesCannotCarryOpenTheirSheetByTheirListedName)
{
    const std::string id = std::to_string(::GetCurrentProcessId());
    // The first name equals the pseudo entry's, so it carries no process id; the others do, to
    // keep them unique. They end in dots or a blank, which Windows strips from path elements, or
    // hold a backslash, which would split the path.
    for (const std::string& display : {std::string("#Remote computer"), "Trailing dots " + id + "...",
                                       "Back\\slash " + id, "Trailing blank " + id + " "}) {
        SCOPED_TRACE(display);
        TestService service("", "rules", SERVICE_DEMAND_START, display.c_str());
        ASSERT_TRUE(service.valid());
        ListServices();
        const std::string caption = display + " properties (local computer)";
        bool shown = false;
        // The key name is given with " . " behind it: trailing blanks and dots of the path must be
        // dropped before the name is looked up. The caption still has to carry the full display
        // name.
        Outcome outcome = Execute("\\" + service.Name() + " . ", "open", [&](DWORD dwThread) {
            HWND hSheet = sheetbed::WaitForSheet(caption.c_str(), dwThread);
            shown = hSheet != nullptr;
            if (hSheet)
                testbed::PressButton(hSheet, IDCANCEL);
        });
        EXPECT_TRUE(shown) << "no sheet for the service";
        EXPECT_EQ(outcome.result, 0);
    }
}

// The host's path is then display name plus state, such as "\name.Stopped". ".Running" opens the
// sheet although the service was never started, so the extension is cut off and not compared with
// the real state. ".Start pending" stays part of the name, which no service has.
TEST_F(ExecuteTest, WithTheStateAsExtensionOnlyTheSettledStatesNameAService)
{
    TestService service("", "extension");
    ASSERT_TRUE(service.valid());
    ListServices();
    g_Config.m_bAddExtension = 1;
    const std::string caption = service.DisplayName() + " properties (local computer)";
    struct Case {
        const char* extension;
        bool sheet;
    } cases[] = {{".Stopped", true}, {".Running", true}, {".Start pending", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extension);
        bool shown = false;
        Outcome outcome = Execute("\\" + service.DisplayName() + c.extension, "open", [&](DWORD dwThread) {
            if (!c.sheet)
                return NothingShown(dwThread);
            HWND hSheet = sheetbed::WaitForSheet(caption.c_str(), dwThread);
            shown = hSheet != nullptr;
            testbed::PressButton(hSheet, IDCANCEL);
        });
        EXPECT_EQ(shown, c.sheet);
        EXPECT_EQ(outcome.result, 0);
        EXPECT_EQ(outcome.rereads, 1);
    }
    // The fixture does not reset this flag, and later tests name services without an extension.
    g_Config.m_bAddExtension = 0;
}

TEST_F(ExecuteTest, TheRootShowsTheSettingsAlone)
{
    for (const char* verb : {"open", "properties"}) {
        SCOPED_TRACE(verb);
        Outcome outcome = Execute("\\", verb, [&](DWORD dwThread) {
            HWND hSheet = sheetbed::WaitForSheet("Corvel 2.4", dwThread);
            ASSERT_TRUE(hSheet) << "no settings sheet";
            EXPECT_EQ(sheetbed::TabTitles(hSheet), std::vector<std::string>({"Settings"}));
            testbed::PressButton(hSheet, IDCANCEL);
        });
        EXPECT_EQ(outcome.result, 0);
        EXPECT_EQ(outcome.rereads, 1);
    }
}

// The rows run in order on one list: NEWPC, added by the second, is still expected in the third
// and fourth, where a known name and an empty one add nothing.
TEST_F(ExecuteTest, TheRemoteComputerEntryAddsWhatTheDialogAccepts)
{
    g_Config.SetCurrentComputer(L"SERVER1");
    struct Case {
        const char* what;
        const char* typed; // null: Cancel
        std::vector<std::wstring> computers;
    } cases[] = {
        {"cancelled", nullptr, {L"SERVER1"}},
        {"a new name", "NEWPC", {L"SERVER1", L"NEWPC"}},
        {"a name listed already", "SERVER1", {L"SERVER1", L"NEWPC"}},
        {"the local computer", "", {L"SERVER1", L"NEWPC"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string preset;
        Outcome outcome = Execute("\\#Remote computer", "open", [&](DWORD dwThread) {
            HWND hDlg = WaitForDialog("Select computer", dwThread);
            ASSERT_TRUE(hDlg) << "no Select computer dialog";
            preset = testbed::ControlText(hDlg, kSelectComputerName);
            if (!c.typed) {
                testbed::PressButton(hDlg, IDCANCEL);
                return;
            }
            ::SendMessageA(::GetDlgItem(hDlg, kSelectComputerName), WM_SETTEXT, 0,
                           reinterpret_cast<LPARAM>(c.typed));
            testbed::PressButton(hDlg, IDOK);
        });
        // The field is expected to hold SERVER1 in the later rows too, so adding NEWPC does not
        // make it the current computer.
        EXPECT_EQ(preset, "SERVER1") << "the field does not start with the current computer";
        EXPECT_EQ(outcome.result, 0);
        EXPECT_EQ(outcome.rereads, 1);
        EXPECT_EQ(g_Config.m_Computers, c.computers);
    }
}

TEST_F(ExecuteTest, ComputerFoldersAreTestedAndAnUnreachableOneMayBeRemoved)
{
    // Properties of a computer: nothing at all.
    Outcome properties = Execute("\\SERVER1", "properties", NothingShown);
    EXPECT_EQ(properties.result, 0);
    EXPECT_EQ(properties.rereads, 0);

    // Reachable: the host opens the folder itself, with its path as it was.
    Outcome reachable = Execute("\\SERVER1", "open", NothingShown);
    // The path is compared as well because the host goes on to use the buffer after this result.
    EXPECT_EQ(reachable.result, -2);
    EXPECT_EQ(reachable.path, "\\SERVER1");
    EXPECT_EQ(reachable.rereads, 0);

    // Patched in only now, so the reachable case above ran against the real function. The patch
    // stays for both answers below.
    testbed::ImportPatch unreachable(::GetModuleHandleA(nullptr), "advapi32.dll", "OpenSCManagerW",
                                     reinterpret_cast<const void*>(&UnreachableComputers));
    ASSERT_TRUE(unreachable.active());
    // Must be stored before the next Execute, since the replacement passes local opens on through
    // it.
    g_pOpen = unreachable.original<decltype(g_pOpen)>();
    // No comes first because it leaves SERVER1 in the list for the second round. After Yes there
    // would be no such computer left to ask about.
    for (int answer : {IDNO, IDYES}) {
        SCOPED_TRACE(answer == IDYES ? "Yes" : "No");
        std::string question;
        Outcome outcome = Execute("\\SERVER1", "open", [&](DWORD dwThread) {
            HWND hBox = WaitForBox(dwThread);
            ASSERT_TRUE(hBox) << "no question";
            question = AnswerBox(hBox, answer);
        });
        EXPECT_EQ(question, "Remote machine is not accessible.\nDo you want to remove this from the list?");
        // The result is 1 for both answers, and not even the removal asks for a reread.
        EXPECT_EQ(outcome.result, 1);
        EXPECT_EQ(outcome.rereads, 0);
        EXPECT_EQ(g_Config.HasComputer(L"SERVER1"), answer == IDNO);
    }
}

// The reread count tells the two apart: properties of a computer ask for none, while a service's
// sheet would have ended with one.
TEST_F(ExecuteTest, AComputerAndAServiceOfTheSameNameAreTheComputer)
{
    TestService service("", "twin", SERVICE_DEMAND_START, "CORVELTWIN");
    ASSERT_TRUE(service.valid());
    ListServices();
    g_Config.m_Computers = {L"CORVELTWIN"};
    Outcome outcome = Execute("\\CORVELTWIN", "properties", NothingShown);
    EXPECT_EQ(outcome.result, 0);
    EXPECT_EQ(outcome.rereads, 0) << "the service's sheet was shown";
}

// The order of the rows matters. "\server1" is refused while SERVER1 is listed, so the name is
// matched with its case; "\SERVER1" then succeeds once, and its repetition fails on the empty
// list.
TEST_F(ExecuteTest, DeletingAFolderRemovesOnlyAListedComputer)
{
    TestService service("", "rmdir");
    ASSERT_TRUE(service.valid());
    ListServices();
    struct Case {
        std::string path;
        BOOL result;
        std::vector<std::wstring> computers;
    } cases[] = {
        {"\\" + service.DisplayName(), FALSE, {L"SERVER1"}},
        {"\\#Remote computer", FALSE, {L"SERVER1"}},
        {"\\", FALSE, {L"SERVER1"}},
        {"\\server1", FALSE, {L"SERVER1"}},
        {"\\SERVER1", TRUE, {}},
        {"\\SERVER1", FALSE, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // RemoveDir takes a writable string, so each row passes a fresh copy instead of its own
        // path.
        std::wstring path = testbed::W(c.path);
        EXPECT_EQ(g_Plugin.RemoveDir(path.data()), c.result);
        EXPECT_EQ(g_Config.m_Computers, c.computers);
    }
}

} // namespace
