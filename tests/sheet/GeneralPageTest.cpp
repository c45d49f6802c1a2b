// The General page on real services, driven as a user drives it: what it
// shows, its buttons for each kind of service, the control buttons with their
// progress windows, Delete, and what Apply writes.
#include "ServiceSheetBed.h"

#include "pages/PageBed.h"

#include "platform/Handles.h"
#include "res/resource.h"
#include "service/ServiceManager.h"
#include "support/DependencyLayer.h"
#include "support/ImportPatch.h"
#include "support/ProgressLog.h"
#include "support/WideText.h"
#include "ui/Strings.h"

#include <atomic>
#include <vector>

using testbed::TestService;

namespace {

// Each test creates real services, brings them into the state it needs, calls ListServices and
// then lets WithSheet open the sheet by display name. The callback presses buttons and reads
// controls from the test's side while the sheet lives on the thread it is given. Results are
// checked twice where possible, on the page and in the service manager. Some tests redirect
// service calls to replacements that count, record, alter or refuse them; the originals sit in
// global pointers, which must be filled before the sheet opens.
constexpr int kControlButtons[] = {IDC_START, IDC_PAUSE, IDC_STOP, IDC_RESTART};

// SERVICE_NO_CHANGE and the null arguments leave the rest of the configuration alone. A manager or
// service that cannot be opened gives false. Being the ANSI call, it does not pass through the
// tests' replacements for ChangeServiceConfigW.
bool ChangeStartType(const std::string& name, DWORD startType)
{
    corvel::UniqueScHandle manager(::OpenSCManagerA(nullptr, nullptr, GENERIC_READ));
    corvel::UniqueScHandle service(::OpenServiceA(manager.get(), name.c_str(), SERVICE_CHANGE_CONFIG));
    return service && ::ChangeServiceConfigA(service.get(), SERVICE_NO_CHANGE, startType, SERVICE_NO_CHANGE, nullptr,
                                             nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
}

bool SetDescription(const std::string& name, const char* text)
{
    corvel::UniqueScHandle manager(::OpenSCManagerA(nullptr, nullptr, GENERIC_READ));
    corvel::UniqueScHandle service(::OpenServiceA(manager.get(), name.c_str(), SERVICE_CHANGE_CONFIG));
    // The structure wants a non-const pointer, but setting a description only reads the text, so
    // the cast is harmless even for a literal.
    SERVICE_DESCRIPTIONA description{const_cast<char*>(text)};
    return service && ::ChangeServiceConfig2A(service.get(), SERVICE_CONFIG_DESCRIPTION, &description);
}

// The four control buttons' enabling, as "SPTR" with '-' for a disabled one.
std::string ButtonStates(HWND hPage)
{
    std::string states;
    // Letter i belongs to kControlButtons[i]: S for Start, P for Pause, T for Stop, R for Restart.
    // Reordering one array without the other would mislabel the buttons.
    const char letters[] = "SPTR";
    for (size_t i = 0; i < std::size(kControlButtons); ++i)
        states += testbed::IsControlEnabled(hPage, kControlButtons[i]) ? letters[i] : '-';
    return states;
}

// Presses a button and records the progress windows it shows until `count`
// of them have come and gone and `done` holds.
std::vector<std::string> PressWatched(HWND hPage, int nId, size_t count, const std::function<bool()>& done,
                                      DWORD timeoutMs = 30000)
{
    std::vector<std::string> messages;
    // Ready before the press, so that a progress window which comes and goes quickly is still
    // sampled.
    testbed::ProgressLog log;
    testbed::PressButton(hPage, nId);
    bool ended = testbed::WaitUntil(
        [&] {
            log.Sample(messages);
            // All three conditions are needed. The count is reached while the last window is still
            // open, and between two windows none is open; `done` then waits for the page itself to
            // catch up.
            return messages.size() >= count && !log.AnyOpen() && done();
        },
        timeoutMs);
    EXPECT_TRUE(ended) << "the action did not end";
    // Returned after a timeout too, so the caller's comparison also reports which windows had been
    // seen by then.
    return messages;
}

// A thread's focus window.
HWND FocusOf(DWORD dwThread)
{
    GUITHREADINFO info{};
    // GetGUIThreadInfo fails unless the size is filled in.
    info.cbSize = sizeof(info);
    return ::GetGUIThreadInfo(dwThread, &info) ? info.hwndFocus : nullptr;
}

class GeneralPageTest : public ServiceSheetTest {};

TEST_F(GeneralPageTest, ShowsTheServiceAndNothingStartsChanged)
{
    TestService service("", "general");
    ASSERT_TRUE(service.valid());
    // The description is set before the sheet opens, so the page has a text to read.
    ASSERT_TRUE(SetDescription(service.Name(), "What the service does"));
    ListServices();
    WithSheet(service.DisplayName(), [&](HWND hSheet, DWORD dwThread) {
        ASSERT_TRUE(hSheet);
        HWND hPage = sheetbed::CurrentPage(hSheet);
        EXPECT_EQ(testbed::ControlText(hPage, IDC_SERVICE_NAME), service.Name());
        EXPECT_EQ(testbed::ControlText(hPage, IDC_DISPLAY_NAME), service.DisplayName());
        EXPECT_EQ(testbed::ControlText(hPage, IDC_DESCRIPTION), "What the service does");
        EXPECT_EQ(testbed::ControlText(hPage, IDC_BINARY_PATH), ReadConfig(service.Name()).path);
        EXPECT_EQ(sheetbed::ListEntries(hPage, IDC_START_TYPE),
                  std::vector<std::string>({"Automatic", "Manual", "Disabled"}));
        // Index 1 is Manual: the list begins with automatic start, value 2, so demand start, value
        // 3, lands one entry further.
        EXPECT_EQ(sheetbed::ListSelection(hPage, IDC_START_TYPE), 1);
        EXPECT_EQ(testbed::ControlText(hPage, IDC_STATE), "Stopped");
        // The ampersands are compared as well, which pins down the access key of each label and
        // button. The control's id is printed on a mismatch.
        for (auto [nId, text] : {std::pair{IDC_NAME_LABEL, "&Name"}, {IDC_DISPLAY_NAME_LABEL, "&Display name"},
                                 {IDC_DESCRIPTION_LABEL, "D&escription"}, {IDC_BINARY_PATH_LABEL, "E&xecutable path"},
                                 {IDC_START_TYPE_LABEL, "Start&up type"}, {IDC_STATE_LABEL, "S&tatus"},
                                 {IDC_START, "&Start"}, {IDC_PAUSE, "&Pause"}, {IDC_STOP, "St&op"},
                                 {IDC_RESTART, "&Restart"}, {IDC_DELETE, "De&lete"}})
            EXPECT_EQ(testbed::ControlText(hPage, nId), text) << nId;
        // Filling the fields is no edit: Apply stays off, and no field has
        // the focus.
        EXPECT_FALSE(testbed::IsControlEnabled(hSheet, sheetbed::kApplyId));
        HWND hFocus = FocusOf(dwThread);
        // This fails only if the focus is on a direct child of the page other than Start or
        // Delete. No focus, or focus on one of the sheet's own buttons, passes.
        EXPECT_FALSE(hFocus && ::GetParent(hFocus) == hPage &&
                     ::GetDlgCtrlID(hFocus) != IDC_START && ::GetDlgCtrlID(hFocus) != IDC_DELETE)
            << "control " << ::GetDlgCtrlID(hFocus) << " starts with the focus";
    });
}

// Refusing stop takes Restart away along with Stop, which leaves "-P--". A disabled service offers
// none of the four although it runs, and a paused one offers Start and Stop but no Restart. Delete
// stays enabled in all rows.
TEST_F(GeneralPageTest, ButtonsFollowTheStateAndWhatTheServiceAccepts)
{
    struct Case {
        const char* what;
        const char* args;
        DWORD state;
        bool disable;
        const char* buttons;
        const char* stateName;
    } cases[] = {
        {"running", "", SERVICE_RUNNING, false, "-PTR", "Running"},
        {"paused", "", SERVICE_PAUSED, false, "S-T-", "Paused"},
        {"stopped", "", SERVICE_STOPPED, false, "S---", "Stopped"},
        {"disabled while running", "", SERVICE_RUNNING, true, "----", "Running"},
        {"refusing stop", "--refuse-stop", SERVICE_RUNNING, false, "-P--", "Running"},
        {"refusing pause", "--refuse-pause", SERVICE_RUNNING, false, "--TR", "Running"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestService service(c.args, "buttons");
        ASSERT_TRUE(service.valid());
        // Pausing needs a running service, so both live states begin with a start. Waiting for the
        // settled state matters: a service still in a pending state may refuse the next control.
        if (c.state != SERVICE_STOPPED) {
            ASSERT_TRUE(service.Start() && service.WaitForState(SERVICE_RUNNING));
        }
        if (c.state == SERVICE_PAUSED) {
            ASSERT_TRUE(service.Control(SERVICE_CONTROL_PAUSE) == 0 && service.WaitForState(SERVICE_PAUSED));
        }
        // Disabled after the start, because the service manager refuses to start a disabled
        // service.
        if (c.disable) {
            ASSERT_TRUE(ChangeStartType(service.Name(), SERVICE_DISABLED));
        }
        ListServices();
        WithSheet(service.DisplayName(), [&](HWND hSheet, DWORD) {
            ASSERT_TRUE(hSheet);
            HWND hPage = sheetbed::CurrentPage(hSheet);
            EXPECT_EQ(ButtonStates(hPage), c.buttons);
            EXPECT_TRUE(testbed::IsControlEnabled(hPage, IDC_DELETE));
            EXPECT_EQ(testbed::ControlText(hPage, IDC_STATE), c.stateName);
        });
    }
}

TEST_F(GeneralPageTest, StartStopRestartActAtOnceWithTheirProgressWindows)
{
    TestService service("", "control");
    ASSERT_TRUE(service.valid());
    ASSERT_TRUE(service.Start() && service.WaitForState(SERVICE_RUNNING));
    // Control returns an error code, so 0 is success.
    ASSERT_EQ(service.Control(SERVICE_CONTROL_PAUSE), 0u);
    ASSERT_TRUE(service.WaitForState(SERVICE_PAUSED));
    // Taken while the service is paused. Continuing must keep this process id, restarting must
    // change it.
    DWORD pid = service.ProcessId();
    ListServices();
    pagebed::HostRecorder host;
    const std::string& name = service.DisplayName();
    WithSheet(name, [&](HWND hSheet, DWORD) {
        ASSERT_TRUE(hSheet);
        HWND hPage = sheetbed::CurrentPage(hSheet);
        // Builds the `done` condition for PressWatched. The inner lambda copies the page handle
        // and the pointer, which is fine as the callers pass string literals.
        auto buttonsAre = [&](const char* states) { return [=] { return ButtonStates(hPage) == states; }; };

        // Start on a paused service continues it: the same process runs on.
        EXPECT_EQ(PressWatched(hPage, IDC_START, 1, buttonsAre("-PTR")),
                  std::vector<std::string>({"Starting " + name}));
        EXPECT_EQ(service.State(), static_cast<DWORD>(SERVICE_RUNNING));
        EXPECT_EQ(service.ProcessId(), pid);

        // "-PTR" already holds before the press, so the buttons alone could not tell that the
        // restart is over. The two expected windows keep the wait going until the service has been
        // stopped and started again.
        EXPECT_EQ(PressWatched(hPage, IDC_RESTART, 2, buttonsAre("-PTR")),
                  std::vector<std::string>({"Stopping " + name, "Starting " + name}));
        EXPECT_EQ(testbed::ControlText(hPage, IDC_STATE), "Running");
        EXPECT_NE(service.ProcessId(), pid) << "Restart did not restart";

        EXPECT_EQ(PressWatched(hPage, IDC_STOP, 1, buttonsAre("S---")),
                  std::vector<std::string>({"Stopping " + name}));
        EXPECT_EQ(service.State(), static_cast<DWORD>(SERVICE_STOPPED));
        EXPECT_EQ(testbed::ControlText(hPage, IDC_STATE), "Stopped");
        // The control buttons are no edit; each asks for a reread.
        EXPECT_FALSE(testbed::IsControlEnabled(hSheet, sheetbed::kApplyId));
        // One each for Start, Restart and Stop: Restart counts once although it shows two progress
        // windows.
        EXPECT_EQ(host.Rereads(), 3);
    });
}

// `restart_b` is made to depend on `restart_a`, so stopping the latter would take the former down
// and the page has to ask first. Answering No must cancel the start half of Restart as well as the
// stop.
TEST_F(GeneralPageTest, RestartWhoseStopIsDeclinedEndsThere)
{
    testbed::DependencyLayer layer(::GetModuleHandleA(nullptr));
    ASSERT_TRUE(layer.active());
    TestService required("", "restart_a");
    TestService dependent("", "restart_b");
    ASSERT_TRUE(required.valid() && dependent.valid());
    {
        corvel::UniqueScHandle manager(::OpenSCManagerA(nullptr, nullptr, GENERIC_READ));
        corvel::UniqueScHandle b(::OpenServiceA(manager.get(), dependent.Name().c_str(), SERVICE_CHANGE_CONFIG));
        // The dependency argument is a list of strings closed by an empty one. The added '\0' ends
        // the name, and the terminator of c_str() ends the list.
        std::string dependencies = required.Name() + '\0';
        ASSERT_TRUE(::ChangeServiceConfigA(b.get(), SERVICE_NO_CHANGE, SERVICE_NO_CHANGE, SERVICE_NO_CHANGE,
                                           nullptr, nullptr, nullptr, dependencies.c_str(), nullptr, nullptr,
                                           nullptr));
    }
    // The required service comes up first, then the one that depends on it. Both must run, or
    // there would be no dependent to ask about.
    ASSERT_TRUE(required.Start() && required.WaitForState(SERVICE_RUNNING));
    ASSERT_TRUE(dependent.Start() && dependent.WaitForState(SERVICE_RUNNING));
    DWORD pid = required.ProcessId();
    ListServices();
    WithSheet(required.DisplayName(), [&](HWND hSheet, DWORD dwThread) {
        ASSERT_TRUE(hSheet);
        HWND hPage = sheetbed::CurrentPage(hSheet);
        testbed::PressButton(hPage, IDC_RESTART);
        HWND hAsk = WaitForConfirmation(hSheet, dwThread);
        ASSERT_TRUE(hAsk) << "no confirmation of the dependent's stop";
        testbed::PressButton(hAsk, IDNO);
        ASSERT_TRUE(testbed::WaitForWindowGone(hAsk));
        // No start follows, so no "already running" error either.
        EXPECT_FALSE(WaitForBox(dwThread, 1500)) << "an error was shown after the declined stop";
        // The same process id proves that the service ran on throughout; its state alone would
        // look the same after a stop and a start.
        EXPECT_EQ(required.ProcessId(), pid);
        EXPECT_EQ(dependent.State(), static_cast<DWORD>(SERVICE_RUNNING));
    });
}

// The rows hold just the start of each progress message, and the display name is appended later. A
// stopped service is deleted without a progress window, and No leaves a running one untouched.
TEST_F(GeneralPageTest, DeleteAsksStopsARunningServiceAndClosesTheSheet)
{
    struct Case {
        const char* what;
        bool running;
        int answer;
        std::vector<std::string> progress;
    } cases[] = {
        {"running, Yes", true, IDYES, {"Stopping "}},
        {"stopped, Yes", false, IDYES, {}},
        {"No", true, IDNO, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row gets a new service, as a Yes destroys the one before.
        TestService service("", "delete");
        ASSERT_TRUE(service.valid());
        if (c.running) {
            ASSERT_TRUE(service.Start() && service.WaitForState(SERVICE_RUNNING));
        }
        ListServices();
        WithSheet(service.DisplayName(), [&](HWND hSheet, DWORD dwThread) {
            ASSERT_TRUE(hSheet);
            HWND hPage = sheetbed::CurrentPage(hSheet);
            testbed::PressButton(hPage, IDC_DELETE);
            HWND hBox = WaitForBox(dwThread);
            ASSERT_TRUE(hBox);
            std::vector<std::string> progress;
            // Set up before the question is answered, because the stop's progress window can
            // follow the Yes at once.
            testbed::ProgressLog log;
            EXPECT_EQ(AnswerBox(hBox, c.answer), "Do you really want to delete this service?");
            bool closed = testbed::WaitUntil(
                [&] {
                    log.Sample(progress);
                    // Asked with a zero timeout so that the check does not hold up the loop, which
                    // has to keep sampling the progress windows.
                    return SheetClosed(0);
                },
                c.answer == IDYES ? 30000 : 1000);
            // After Yes the sheet has 30 seconds to close. After No the wait is meant to run out:
            // the sheet must still be open when its one second has passed.
            EXPECT_EQ(closed, c.answer == IDYES);
            std::vector<std::string> expected;
            for (const std::string& p : c.progress)
                expected.push_back(p + service.DisplayName());
            EXPECT_EQ(progress, expected);
        });
        corvel::UniqueScHandle manager(::OpenSCManagerA(nullptr, nullptr, GENERIC_READ));
        ::SetLastError(0);
        // Being able to open the service by its key name is the test of existence, independent of
        // what the sheet or the list shows.
        corvel::UniqueScHandle handle(::OpenServiceA(manager.get(), service.Name().c_str(), SERVICE_QUERY_STATUS));
        if (c.answer == IDYES)
            EXPECT_FALSE(handle) << "the service is still there";
        else
            EXPECT_TRUE(handle) << "the service was deleted after No";
    }
}

// Counts the configuration changes the page sends.
std::atomic<int> g_nChanges{0};
// Shared by both replacements of ChangeServiceConfigW below. A test must fill it from its own
// patch before the sheet can write anything.
decltype(&::ChangeServiceConfigW) g_pChangeServiceConfigW = nullptr;
// Passes its arguments on unchanged, so the service is really reconfigured and can be read back
// afterwards.
BOOL WINAPI CountingChangeServiceConfigW(SC_HANDLE h, DWORD type, DWORD start, DWORD error, LPCWSTR path,
                                         LPCWSTR group, LPDWORD tag, LPCWSTR deps, LPCWSTR account, LPCWSTR password,
                                         LPCWSTR display)
{
    // Atomic because the page calls this on the sheet's thread while the test's thread resets and
    // reads the counter.
    ++g_nChanges;
    return g_pChangeServiceConfigW(h, type, start, error, path, group, tag, deps, account, password, display);
}

// Fails without touching the service. The error code, 5, comes back as 0x80070005 in the message
// the test expects.
BOOL WINAPI RefusedChangeServiceConfig2W(SC_HANDLE, DWORD, LPVOID)
{
    ::SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
}

TEST_F(GeneralPageTest, ApplyWritesOnlyWhatWasEdited)
{
    TestService service("", "apply");
    ASSERT_TRUE(service.valid());
    ASSERT_TRUE(SetDescription(service.Name(), "old"));
    testbed::ImportPatch count(::GetModuleHandleA(nullptr), "advapi32.dll", "ChangeServiceConfigW",
                               reinterpret_cast<const void*>(&CountingChangeServiceConfigW));
    ASSERT_TRUE(count.active());
    g_pChangeServiceConfigW = count.original<decltype(&::ChangeServiceConfigW)>();
    // Read once the old description is set, so the row that edits nothing expects "old" to
    // survive.
    Config before = ReadConfig(service.Name());

    // `changes` counts calls of ChangeServiceConfigW. Descriptions are written by another
    // function, so the row that edits one expects 0, while editing every field takes two calls.
    // The rows build on each other: the second leaves "new", which the third clears.
    struct Case {
        const char* what;
        std::function<void(HWND hPage)> edit;
        int changes;
        Config after;
    } cases[] = {
        {"nothing edited", [](HWND) {}, 0, before},
        {"the description only",
         [](HWND hPage) { sheetbed::TypeText(hPage, IDC_DESCRIPTION, "new"); },
         0,
         {before.displayName, before.path, "new", "", 0, before.startType}},
        {"every field",
         [&](HWND hPage) {
             sheetbed::TypeText(hPage, IDC_DISPLAY_NAME, service.DisplayName() + " renamed");
             sheetbed::TypeText(hPage, IDC_BINARY_PATH, before.path + " --pause-pending 10");
             sheetbed::TypeText(hPage, IDC_DESCRIPTION, "");
             // Index 2 is Disabled, which the last row expects back as SERVICE_DISABLED, value 4:
             // the index plus 2.
             sheetbed::SelectListEntry(hPage, IDC_START_TYPE, 2);
         },
         2,
         {service.DisplayName() + " renamed", before.path + " --pause-pending 10", "", "", 0, SERVICE_DISABLED}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Reset for each row, so the count belongs to this sheet alone.
        g_nChanges = 0;
        ListServices();
        // The sheet is opened by the display name the service has now, not the one it was created
        // with, since a row may rename it.
        Config current = ReadConfig(service.Name());
        WithSheet(current.displayName, [&](HWND hSheet, DWORD) {
            ASSERT_TRUE(hSheet);
            HWND hPage = sheetbed::CurrentPage(hSheet);
            c.edit(hPage);
            // Waits until the page has taken note of the edits before OK is pressed. Rows with a
            // count of 0 skip this, including the one that edits the description.
            if (c.changes) {
                EXPECT_TRUE(testbed::WaitUntil([&] { return testbed::IsControlEnabled(hSheet, sheetbed::kApplyId); }));
            }
            testbed::PressButton(hSheet, IDOK);
            EXPECT_TRUE(SheetClosed());
        });
        EXPECT_EQ(g_nChanges, c.changes);
        Config after = ReadConfig(service.Name());
        EXPECT_EQ(after.displayName, c.after.displayName);
        EXPECT_EQ(after.path, c.after.path);
        EXPECT_EQ(after.description, c.after.description);
        EXPECT_EQ(after.startType, c.after.startType);
    }
    // The last row left the service disabled; this puts it back to manual start.
    ChangeStartType(service.Name(), SERVICE_DEMAND_START);
}

TEST_F(GeneralPageTest, AFailingDescriptionChangeKeepsTheSheetOpen)
{
    TestService service("", "refused");
    ASSERT_TRUE(service.valid());
    ListServices();
    pagebed::HostRecorder host;
    WithSheet(service.DisplayName(), [&](HWND hSheet, DWORD dwThread) {
        ASSERT_TRUE(hSheet);
        HWND hPage = sheetbed::CurrentPage(hSheet);
        // This edit goes through the refused function alone, so the failure below can only come
        // from the description.
        sheetbed::TypeText(hPage, IDC_DESCRIPTION, "refused at first");
        {
            // The refusal lasts for the inner block. The second OK, after the closing brace,
            // reaches the real function again.
            testbed::ProcAddressPatch refuse(::GetModuleHandleA(nullptr), "ChangeServiceConfig2W",
                                             reinterpret_cast<const void*>(&RefusedChangeServiceConfig2W));
            // Another page is brought to the front first. Otherwise the later check, that the
            // failing page returns to the front, would hold without anything having happened.
            sheetbed::ShowPage(hSheet, 1);
            testbed::PressButton(hSheet, IDOK);
            HWND hBox = WaitForBox(dwThread);
            ASSERT_TRUE(hBox) << "the failure was not shown";
            // 0x80070005 is access denied, error 5, as an HRESULT: the box has to show the
            // system's text for the very error the replacement set.
            EXPECT_EQ(AnswerBox(hBox, IDOK), testbed::A(FormatErrorText(0x80070005)));
            // The sheet gets half a second in which it could close by mistake.
            EXPECT_FALSE(SheetClosed(500));
            EXPECT_EQ(sheetbed::CurrentPage(hSheet), hPage) << "the General page is not in front";
            // Reread although a change failed.
            EXPECT_EQ(host.Rereads(), 1);
        }
        // Still marked changed: the next OK writes it again.
        testbed::PressButton(hSheet, IDOK);
        EXPECT_TRUE(SheetClosed());
    });
    EXPECT_EQ(ReadConfig(service.Name()).description, "refused at first");
}

} // namespace

namespace {

// The configuration of a driver that starts at boot, which the list holds no
// entry for (Wine refuses boot start for a service).
decltype(&::QueryServiceConfigW) g_pQuery = nullptr;
// Lets the real query run and then overwrites one field in the caller's buffer. A query for the
// needed size passes no buffer and fails, so there is nothing to alter in that case.
BOOL WINAPI BootStartQuery(SC_HANDLE h, LPQUERY_SERVICE_CONFIGW config, DWORD cb, LPDWORD needed)
{
    BOOL ok = g_pQuery(h, config, cb, needed);
    if (ok && config)
        config->dwStartType = SERVICE_BOOT_START;
    return ok;
}

// Filled on the sheet's thread without a lock. The test clears it before the sheet opens and reads
// it after WithSheet has returned.
std::vector<DWORD> g_StartTypes;
// Notes the start type of each change and then carries the change out through the same pointer the
// counting replacement uses.
BOOL WINAPI RecordStartType(SC_HANDLE h, DWORD type, DWORD start, DWORD error, LPCWSTR path, LPCWSTR group,
                            LPDWORD tag, LPCWSTR deps, LPCWSTR account, LPCWSTR password, LPCWSTR display)
{
    g_StartTypes.push_back(start);
    return g_pChangeServiceConfigW(h, type, start, error, path, group, tag, deps, account, password, display);
}

TEST_F(GeneralPageTest, AStartTypeTheListDoesNotHoldIsLeftAsItIs)
{
    TestService service("", "boot");
    ASSERT_TRUE(service.valid());
    // The list is built before the patches go in, so it is read with the service's real start type
    // and the sheet alone sees a boot start.
    ListServices();
    testbed::ImportPatch query(::GetModuleHandleA(nullptr), "advapi32.dll", "QueryServiceConfigW",
                               reinterpret_cast<const void*>(&BootStartQuery));
    testbed::ImportPatch change(::GetModuleHandleA(nullptr), "advapi32.dll", "ChangeServiceConfigW",
                                reinterpret_cast<const void*>(&RecordStartType));
    ASSERT_TRUE(query.active() && change.active());
    // Both originals must be in place before WithSheet, as the replacements call through them
    // without a check.
    g_pQuery = query.original<decltype(g_pQuery)>();
    g_pChangeServiceConfigW = change.original<decltype(g_pChangeServiceConfigW)>();
    g_StartTypes.clear();
    WithSheet(service.DisplayName(), [&](HWND hSheet, DWORD) {
        ASSERT_TRUE(hSheet);
        HWND hPage = sheetbed::CurrentPage(hSheet);
        // No entry stands for a boot start, so nothing is selected, which the list reports as -1.
        EXPECT_EQ(sheetbed::ListSelection(hPage, IDC_START_TYPE), -1);
        // The display name is edited to force a write; with no edit there would be no call whose
        // start type could be examined.
        sheetbed::TypeText(hPage, IDC_DISPLAY_NAME, service.DisplayName() + " edited");
        testbed::PressButton(hSheet, IDOK);
        EXPECT_TRUE(SheetClosed());
    });
    // The name's change does not touch the start type (list index -1 + 2
    // would have made it a system start), and nothing else is written.
    EXPECT_EQ(g_StartTypes, std::vector<DWORD>({SERVICE_NO_CHANGE}));
}

} // namespace
