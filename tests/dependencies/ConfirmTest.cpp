// Starting and stopping with the confirmation dialog as a real window: the
// action runs on a thread of its own, as on the host's thread, while this
// thread reads and answers the dialog and watches the progress windows.
#include "DependencyBed.h"

#include "platform/ErrorCode.h"
#include "service/ServiceManager.h"
#include "support/ProgressLog.h"
#include "support/Ui.h"
#include "ui/DependencyDlg.h"

#include <algorithm>
#include <atomic>
#include <functional>

using testbed::UiThread;

namespace {

// Bounds each message sent to the dialog and each wait in Drain, so a dialog thread that stops
// answering fails a check instead of hanging the run.
constexpr DWORD kBoundMs = 5000;
// Generous: each start or stop waits for its service with a progress window.
constexpr DWORD kActionBoundMs = 60000;

LRESULT SendBounded(HWND hWnd, UINT uMsg, WPARAM wParam = 0, LPARAM lParam = 0)
{
    // Starts at zero, so a send that fails or times out reads as "nothing": no items in the list,
    // no image list, no default button.
    DWORD_PTR result = 0;
    ::SendMessageTimeoutA(hWnd, uMsg, wParam, lParam, SMTO_ABORTIFHUNG, kBoundMs, &result);
    return static_cast<LRESULT>(result);
}

struct ListItem {
    std::string text;
    int image = -1;
};

std::vector<ListItem> ListItems(HWND hList)
{
    std::vector<ListItem> items;
    LRESULT count = SendBounded(hList, LVM_GETITEMCOUNT);
    for (int i = 0; i < count; ++i) {
        // Zeroed, so an item whose text cannot be read gives an empty string. With the terminator,
        // at most 511 characters of a text are kept.
        char text[512] = {};
        LVITEMA item{};
        item.mask = LVIF_TEXT | LVIF_IMAGE;
        item.iItem = i;
        item.pszText = text;
        item.cchTextMax = sizeof(text);
        SendBounded(hList, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item));
        items.push_back({text, item.iImage});
    }
    return items;
}

// What the user saw: the dialog (if any) and the progress windows in order.
struct Seen {
    // Set once the dialog has been read. RunConfirmed also uses it to read and answer the dialog a
    // single time, however many polls follow.
    bool bAsked = false;
    std::string strCaption, strInfo, strQuestion, strYes, strNo;
    LONG_PTR nStyle = 0, nListStyle = 0;
    LRESULT nDefaultId = 0;
    bool bImages = false;
    std::vector<ListItem> items;
    std::vector<std::string> progress;
    // Stands for "no result yet". It differs from 0, so an action that never returned cannot pass
    // for a successful one.
    DWORD dwResult = 0xFFFFFFFF;
};

// Called from the test's thread while the dialog still waits for its answer. It has to come before
// the answer, because the controls are gone once the dialog closes.
void ReadDialog(HWND hDlg, Seen& seen)
{
    seen.bAsked = true;
    seen.strCaption = testbed::WindowText(hDlg);
    seen.strInfo = testbed::ControlText(hDlg, CDependencyDlg::kIdInfo);
    seen.strQuestion = testbed::ControlText(hDlg, CDependencyDlg::kIdQuestion);
    seen.strYes = testbed::ControlText(hDlg, IDYES);
    seen.strNo = testbed::ControlText(hDlg, IDNO);
    seen.nStyle = ::GetWindowLongPtrA(hDlg, GWL_STYLE);
    // DM_GETDEFID puts the button's identifier in the low word and a marker in the high word, so
    // the low word alone can be compared with IDYES.
    seen.nDefaultId = LOWORD(SendBounded(hDlg, DM_GETDEFID));
    HWND hList = ::GetDlgItem(hDlg, CDependencyDlg::kIdList);
    seen.nListStyle = ::GetWindowLongPtrA(hList, GWL_STYLE);
    auto hImages = reinterpret_cast<HIMAGELIST>(SendBounded(hList, LVM_GETIMAGELIST, LVSIL_SMALL));
    // The handle is tested first, so a list without an image list simply gives false.
    seen.bImages = hImages && ::ImageList_GetImageCount(hImages) == 1;
    seen.items = ListItems(hList);
}

using Answer = std::function<void(HWND hDlg)>;

// Runs the action as the host's thread would; the dialog it shows is read and
// then answered by `answer`.
Seen RunConfirmed(const std::function<DWORD()>& action, const Answer& answer)
{
    Seen seen;
    // Written by the action's thread and read by this one. It is declared before the thread object
    // and so is destroyed after it.
    std::atomic<DWORD> result{0xFFFFFFFF};
    UiThread thread([&result, action] { result = action(); });
    testbed::ProgressLog log;
    bool ended = testbed::WaitUntil(
        [&] {
            if (!seen.bAsked) {
                HWND hDlg = testbed::FindTopWindow(testbed::kDialogClass, nullptr, thread.ThreadId());
                // A window found without its list leaves bAsked false, and the next poll tries
                // again. Reading it too early would record missing controls as empty texts.
                if (hDlg && ::GetDlgItem(hDlg, CDependencyDlg::kIdList)) {
                    ReadDialog(hDlg, seen);
                    answer(hDlg);
                }
            }
            // Sampled on every poll, with or without a dialog, and before asking whether the
            // thread has ended. Progress windows that follow the answer are therefore collected
            // until the action returns.
            log.Sample(seen.progress);
            return thread.Wait(0);
        },
        kActionBoundMs);
    EXPECT_TRUE(ended) << "the action did not end";
    EXPECT_TRUE(thread.Join());
    // Read after Join, when the action has stored its result.
    seen.dwResult = result;
    return seen;
}

void Press(HWND hDlg, int nId) { testbed::PressButton(hDlg, nId); }

// The working copy of a property sheet: the service as listed.
CServiceInfo Record(testbed::TestService& service)
{
    CServiceInfo record(service.WName().c_str());
    record.m_strDisplayName = service.WDisplayName();
    corvel::UniqueScHandle manager(::OpenSCManagerA(nullptr, nullptr, GENERIC_READ));
    // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns one.
    EXPECT_TRUE(record.RefreshStatus(manager.get()));
    return record;
}

// Also checks that each item uses image 0, which is the only valid index when the image list holds
// the single image that bImages asks for.
std::vector<std::string> Texts(const std::vector<ListItem>& items)
{
    std::vector<std::string> texts;
    for (const ListItem& item : items) {
        texts.push_back(item.text);
        EXPECT_EQ(item.image, 0) << item.text;
    }
    return texts;
}

// Runs inside the action, so the dialog object is created and used on the action's thread, the one
// RunConfirmed searches for the window.
DWORD StartWithRequired(CServiceInfo& record)
{
    CDependencyDlg dlg;
    return dlg.StartWithRequired(record);
}

DWORD StopWithDependents(CServiceInfo& record)
{
    CDependencyDlg dlg;
    return dlg.StopWithDependents(record);
}

TEST_F(DependencyTest, StartAsksThenStartsTheRequiredDeepestFirstAndTheServiceLast)
{
    // A needs B and B needs C, and none of them is started beforehand. Yes must therefore start C,
    // then B, then A.
    ServiceGraph g(Graph{{"A", {"B"}}, {"B", {"C"}}});
    ASSERT_TRUE(g.valid());
    CServiceInfo record = Record(g["A"]);

    Seen seen = RunConfirmed([&] { return StartWithRequired(record); }, [](HWND h) { Press(h, IDYES); });

    ASSERT_TRUE(seen.bAsked);
    EXPECT_EQ(seen.strCaption, "");
    // The sentence names the service by its service name, while the list below it and the progress
    // texts use display names.
    EXPECT_EQ(seen.strInfo, "When " + g.Name("A") + " starts, these services will also start.");
    EXPECT_EQ(seen.strQuestion, "Do you want to start these services?");
    // Shown in the reverse of the order they are started in.
    EXPECT_EQ(Texts(seen.items), std::vector<std::string>({g.DisplayName("B"), g.DisplayName("C")}));
    EXPECT_TRUE(seen.bImages);
    EXPECT_EQ(seen.strYes, "&Yes");
    EXPECT_EQ(seen.strNo, "&No");
    EXPECT_EQ(seen.nDefaultId, IDYES);
    EXPECT_TRUE(seen.nStyle & WS_CAPTION);
    EXPECT_TRUE(seen.nStyle & WS_SYSMENU);
    // The view type is a value within a few style bits, not a flag of its own, so those bits are
    // masked out before comparing.
    EXPECT_EQ(seen.nListStyle & LVS_TYPEMASK, LVS_REPORT);
    EXPECT_TRUE(seen.nListStyle & LVS_NOCOLUMNHEADER);

    EXPECT_EQ(seen.dwResult, 0u);
    EXPECT_EQ(seen.progress, std::vector<std::string>({"Starting " + g.DisplayName("C"),
                                                       "Starting " + g.DisplayName("B"),
                                                       "Starting " + g.DisplayName("A")}));
    g.ExpectAll("ABC", SERVICE_RUNNING);
    // The caller's own record must show the new state too, not just the service manager.
    EXPECT_EQ(record.m_dwCurrentState, static_cast<DWORD>(SERVICE_RUNNING));
}

TEST_F(DependencyTest, StopAsksThenStopsTheDependentsAndTheServiceLast)
{
    ServiceGraph g(Graph{{"D", {"A"}}, {"E", {"D"}}});
    ASSERT_TRUE(g.valid());
    g.StartAll("ADE");
    CServiceInfo record = Record(g["A"]);

    Seen seen = RunConfirmed([&] { return StopWithDependents(record); }, [](HWND h) { Press(h, IDYES); });

    ASSERT_TRUE(seen.bAsked);
    EXPECT_EQ(seen.strInfo, "When " + g.Name("A") + " stops, these services will also stop.");
    EXPECT_EQ(seen.strQuestion, "Do you want to stop these services?");
    // E appears twice because it is reached by two paths: A's dependents are E and D, and D is
    // then followed by its own dependent, E.
    EXPECT_EQ(Texts(seen.items),
              std::vector<std::string>({g.DisplayName("E"), g.DisplayName("D"), g.DisplayName("E")}));
    // The second stop of E is refused without a window or a message.
    EXPECT_EQ(seen.dwResult, 0u);
    // Four stop requests go out, for E, D, E and A, but three progress texts are seen.
    EXPECT_EQ(seen.progress, std::vector<std::string>({"Stopping " + g.DisplayName("E"),
                                                       "Stopping " + g.DisplayName("D"),
                                                       "Stopping " + g.DisplayName("A")}));
    g.ExpectAll("ADE", SERVICE_STOPPED);
}

TEST_F(DependencyTest, NoChangesNothing)
{
    // One graph serves both halves: B is what A's start would ask about, and D is what A's stop
    // would ask about.
    ServiceGraph g(Graph{{"A", {"B"}}, {"D", {"A"}}});
    ASSERT_TRUE(g.valid());
    CServiceInfo stopped = Record(g["A"]);
    Seen start = RunConfirmed([&] { return StartWithRequired(stopped); }, [](HWND h) { Press(h, IDNO); });
    EXPECT_TRUE(start.bAsked);
    // No gives 0, the same as success, so the empty progress and the unchanged states are what
    // show that nothing was done.
    EXPECT_EQ(start.dwResult, 0u);
    EXPECT_TRUE(start.progress.empty());
    g.ExpectAll("ABD", SERVICE_STOPPED);

    g.StartAll("AD");
    // Taken anew, because the first record still holds the state from before the services were
    // started.
    CServiceInfo running = Record(g["A"]);
    Seen stop = RunConfirmed([&] { return StopWithDependents(running); }, [](HWND h) { Press(h, IDNO); });
    EXPECT_TRUE(stop.bAsked);
    EXPECT_EQ(stop.dwResult, 0u);
    EXPECT_TRUE(stop.progress.empty());
    g.ExpectAll("AD", SERVICE_RUNNING);
}

// Waits until the dialog's thread has handled everything posted to it so far,
// and what that posted in turn: a change of the list's colour posted behind
// them shows.
void Drain(HWND hDlg)
{
    HWND hList = ::GetDlgItem(hDlg, CDependencyDlg::kIdList);
    // The first colour shows that the messages posted earlier were handled, the second that those
    // they posted in turn were. The colours differ, so the second wait cannot be met by the first
    // change.
    for (COLORREF colour : {RGB(1, 2, 3), RGB(4, 5, 6)}) {
        ::PostMessageA(hList, LVM_SETBKCOLOR, 0, static_cast<LPARAM>(colour));
        // Polled, because a sent message is handled ahead of posted ones: a single read could
        // still see the old colour.
        EXPECT_TRUE(testbed::WaitUntil(
            [&] { return static_cast<COLORREF>(SendBounded(hList, LVM_GETBKCOLOR)) == colour; }, kBoundMs));
    }
}

// Esc and the close box answer No, as the dialog has no Cancel: nothing is
// started. A stray IDOK (no button has it) answers nothing.
TEST_F(DependencyTest, EscapeAndTheCloseBoxAnswerNo)
{
    struct Case {
        const char* name;
        std::function<void(HWND)> close;
    };
    // The key goes to the button because a real key press reaches the window with the focus. Both
    // inputs are posted, so this thread does not wait inside the dialog's closing.
    const Case cases[] = {
        {"Esc on Yes, where the focus starts",
         [](HWND hDlg) { ::PostMessageA(::GetDlgItem(hDlg, IDYES), WM_KEYDOWN, VK_ESCAPE, 0); }},
        {"close box", [](HWND hDlg) { ::PostMessageA(hDlg, WM_SYSCOMMAND, SC_CLOSE, 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets new services, so the second does not depend on what the first left
        // behind.
        ServiceGraph g(Graph{{"A", {"B"}}});
        ASSERT_TRUE(g.valid());
        CServiceInfo record = Record(g["A"]);
        bool bStayedAfterOk = false;
        Seen seen = RunConfirmed([&] { return StartWithRequired(record); },
                                 [&](HWND hDlg) {
                                     ::PostMessageA(hDlg, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
                                     // Without this wait the next check could run before IDOK was
                                     // handled, and would then pass whatever the dialog does with
                                     // it.
                                     Drain(hDlg);
                                     // Visibility is checked as well, since a dialog that has
                                     // ended can be hidden before its window is destroyed.
                                     bStayedAfterOk = ::IsWindow(hDlg) && ::IsWindowVisible(hDlg);
                                     // Must come last and must close the dialog: the answer is
                                     // called once, and the action cannot return while the dialog
                                     // is open.
                                     c.close(hDlg);
                                 });
        ASSERT_TRUE(seen.bAsked);
        EXPECT_TRUE(bStayedAfterOk);
        EXPECT_EQ(seen.dwResult, 0u);
        g.ExpectAll("AB", SERVICE_STOPPED);
    }
}

// Nothing to do first: no question, the service alone is acted on.
struct DirectCase {
    // Becomes part of the test's name, so it must be unique in the suite and hold just letters,
    // digits and underscores.
    const char* name;
    bool bStart;
    std::vector<Requires> graph;
    // One letter for each service to start beforehand, as StartAll takes them.
    const char* running;
    DWORD dwFinalState;
};

// Found by GoogleTest through the argument's type; a failing case is then printed by name instead
// of as raw bytes.
void PrintTo(const DirectCase& c, std::ostream* os) { *os << c.name; }

class DependencyDirectTest : public DependencyTest, public ::testing::WithParamInterface<DirectCase> {};

TEST_P(DependencyDirectTest, ActsWithoutAsking)
{
    const DirectCase& c = GetParam();
    ServiceGraph g(c.graph);
    ASSERT_TRUE(g.valid());
    g.StartAll(c.running);
    CServiceInfo record = Record(g["A"]);

    // No dialog is expected. Should one appear, No closes it, so the test fails on bAsked rather
    // than waiting out the time limit.
    Seen seen = RunConfirmed([&] { return c.bStart ? StartWithRequired(record) : StopWithDependents(record); },
                             [](HWND h) { Press(h, IDNO); });
    EXPECT_FALSE(seen.bAsked);
    EXPECT_EQ(seen.dwResult, 0u);
    EXPECT_EQ(seen.progress,
              std::vector<std::string>({(c.bStart ? "Starting " : "Stopping ") + g.DisplayName("A")}));
    EXPECT_EQ(g["A"].State(), c.dwFinalState);
}

// In the first case A's sole requirement, B, already runs. In the second just A runs, so neither D
// nor E has to be stopped. Both lists come out empty, and A is the one service acted on.
INSTANTIATE_TEST_SUITE_P(Direct, DependencyDirectTest,
                         ::testing::Values(DirectCase{"StartWithItsDependencyRunning", true, {{"A", {"B"}}}, "B",
                                                      SERVICE_RUNNING},
                                           DirectCase{"StopWithItsDependentsStopped", false,
                                                      {{"D", {"A"}}, {"E", {"D"}}}, "A", SERVICE_STOPPED}),
                         [](const ::testing::TestParamInfo<DirectCase>& info) { return std::string(info.param.name); });

TEST_F(DependencyTest, GroupIsListedNamelessAndItsStartFailsSilently)
{
    ServiceGraph g(Graph{{"A", {kGroup}}});
    ASSERT_TRUE(g.valid());
    CServiceInfo record = Record(g["A"]);

    Seen seen = RunConfirmed([&] { return StartWithRequired(record); }, [](HWND h) { Press(h, IDYES); });
    ASSERT_TRUE(seen.bAsked);
    // One item with an empty text, which is not the same as an empty list: the group still takes a
    // row.
    EXPECT_EQ(Texts(seen.items), std::vector<std::string>({""}));
    // The group's failed start neither changes the result nor keeps A from being started.
    EXPECT_EQ(seen.dwResult, 0u);
    EXPECT_EQ(seen.progress, std::vector<std::string>({"Starting " + g.DisplayName("A")}));
    EXPECT_EQ(g["A"].State(), static_cast<DWORD>(SERVICE_RUNNING));
}

TEST_F(DependencyTest, DependentThatRefusesToStopLeavesTheServiceRunningWithTheReason)
{
    ServiceGraph g(Graph{{"D", {"A"}}, {"E", {"D"}}}, {{"E", "--refuse-stop"}});
    ASSERT_TRUE(g.valid());
    g.StartAll("ADE");
    CServiceInfo record = Record(g["A"]);

    Seen seen = RunConfirmed([&] { return StopWithDependents(record); }, [](HWND h) { Press(h, IDYES); });
    ASSERT_TRUE(seen.bAsked);
    // E refuses, so D and then A are refused too; only A's reason comes back.
    EXPECT_EQ(seen.dwResult, corvel::ErrorFromWin32(ERROR_DEPENDENT_SERVICES_RUNNING));
    // A stop that is refused outright shows no progress window, so none of the requests leaves a
    // text here.
    EXPECT_TRUE(seen.progress.empty());
    g.ExpectAll("ADE", SERVICE_RUNNING);
}

} // namespace
