// Commands typed at the host's command line, through the module's "quote"
// verb against the real service manager: each command on one, several and
// wildcard names, names that match nothing, kill on a service that ignores
// stop, and the computers' list.
#include "ColumnsBed.h"

#include "platform/Handles.h"
#include "support/DependencyLayer.h"
#include "support/ImportPatch.h"
#include "support/TestService.h"
#include "support/Ui.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

using namespace columns;
using testbed::TestService;

namespace {

// Sends whole command lines through the plugin and checks what they changed: service states, start
// types, processes and the folders of the root listing. Command takes the panel's path, the line
// and a list that receives the texts of the boxes shown; an optional callback chooses the button.
// A command that simply succeeds is expected to leave the list empty. Where Wine answers
// differently from Windows, import patches on the plugin's module supply the answer for as long as
// the patch object lives.
bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Used in failure messages. The brackets keep the boxes apart: two texts A and B print as [A][B],
// and a box without text still shows as [].
std::string Joined(const std::vector<std::string>& boxes)
{
    std::string all;
    for (const std::string& box : boxes)
        all += "[" + box + "]";
    return all;
}

DWORD StartTypeOf(const TestService& service) { return ViewOf(service.Name()).startType; }

// True while the process runs: its handle is signalled once it ends, and a zero wait then no
// longer times out.
bool Alive(HANDLE process) { return ::WaitForSingleObject(process, 0) == WAIT_TIMEOUT; }

// The pattern that matches every service of this process made with `tag`.
std::string PatternOf(const char* tag)
{
    // The process id keeps out services that another run of the tests has made. With tag cmdc and
    // process 4321 the pattern is the prefix followed by cmdc_4321_*. The tag may hold a wildcard
    // itself: "type*" covers typea and typeb, and "*" covers every tag.
    return std::string(testbed::kServicePrefix) + tag + "_" + std::to_string(::GetCurrentProcessId()) + "_*";
}

} // namespace

TEST(TypedCommands, ControlOnOneSeveralAndWildcardNames)
{
    TestService a("", "cmda"), b("", "cmdb"), c("", "cmdc");
    ASSERT_TRUE(a.valid() && b.valid() && c.valid());
    ColumnsPlugin plugin;
    ASSERT_TRUE(plugin.HasContent());
    struct Step {
        const char* line; // %A, %B: the key names; %b: B's display name; %C*: the wildcard of C's tag
        DWORD a, b, c;     // the states after it
    };
    // The rows are one sequence, not separate cases: each starts from the states the row before it
    // left, so their order matters. At the restart step A is running and C has just been stopped,
    // which covers both ways a restart can go.
    const Step steps[] = {
        {"start %A", SERVICE_RUNNING, SERVICE_STOPPED, SERVICE_STOPPED},
        {"start \"%b\" %C*", SERVICE_RUNNING, SERVICE_RUNNING, SERVICE_RUNNING},
        {"pause %A %B", SERVICE_PAUSED, SERVICE_PAUSED, SERVICE_RUNNING},
        {"continue %A", SERVICE_RUNNING, SERVICE_PAUSED, SERVICE_RUNNING},
        {"stop %B %C*", SERVICE_RUNNING, SERVICE_STOPPED, SERVICE_STOPPED},
        // A stopped service is started; a running one stopped and started.
        {"restart %A %C*", SERVICE_RUNNING, SERVICE_STOPPED, SERVICE_RUNNING},
        {"STOP %A %C*", SERVICE_STOPPED, SERVICE_STOPPED, SERVICE_STOPPED},
    };
    // Puts the real names in place of the marks. The search begins again at the front after every
    // replacement, so it ends only because no name contains its own mark. It respects case, which
    // keeps %B and %b apart, and %C* includes the star because the pattern brings its own.
    auto expand = [&](std::string line) {
        const std::pair<std::string, std::string> names[] = {
            {"%A", a.Name()}, {"%B", b.Name()}, {"%b", b.DisplayName()}, {"%C*", PatternOf("cmdc")}};
        for (const auto& [mark, name] : names) {
            for (size_t at; (at = line.find(mark)) != std::string::npos;)
                line.replace(at, mark.size(), name);
        }
        return line;
    };
    // 0 means that no restart is being watched. It is set just before a restart step and cleared
    // after the comparison, so the stop step that follows does not compare ids.
    DWORD pidBeforeRestart = 0;
    for (const Step& step : steps) {
        const std::string line = expand(step.line);
        SCOPED_TRACE(line);
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test. The id has to be read before the command runs, while the old process is still
        // there.
        if (std::string(step.line).rfind("restart", 0) == 0)
            pidBeforeRestart = a.ProcessId();
        std::vector<std::string> boxes;
        ASSERT_TRUE(plugin.Command("\\", line, boxes));
        EXPECT_TRUE(boxes.empty()) << Joined(boxes);
        // The states are compared at once, with no waiting here, so Command must not return before
        // the services have arrived in them.
        EXPECT_EQ(a.State(), step.a);
        EXPECT_EQ(b.State(), step.b);
        EXPECT_EQ(c.State(), step.c);
        if (pidBeforeRestart) {
            EXPECT_NE(a.ProcessId(), pidBeforeRestart) << "restarted in a new process";
            pidBeforeRestart = 0;
        }
    }
}

TEST(TypedCommands, NamesThatMatchNothingAreReportedTheOthersDone)
{
    TestService a("", "miss");
    ASSERT_TRUE(a.valid());
    ColumnsPlugin plugin;
    std::vector<std::string> boxes;
    // The one good name stands between two bad ones: the command has to go on after a miss, and
    // both misses have to end up in the same box.
    ASSERT_TRUE(plugin.Command("\\", "start nothing_by_this_name " + a.Name() + " \"no such*\"", boxes));
    ASSERT_EQ(boxes.size(), 1u) << Joined(boxes);
    EXPECT_TRUE(Contains(boxes[0], "No service matches \"nothing_by_this_name\"."));
    EXPECT_TRUE(Contains(boxes[0], "No service matches \"no such*\"."));
    // Unlike the comparisons in the control steps, this one allows the service some time to reach
    // the running state.
    EXPECT_TRUE(a.WaitForState(SERVICE_RUNNING, 5000));
}

TEST(TypedCommands, StartupTypes)
{
    TestService a("", "typea"), b("", "typeb");
    ASSERT_TRUE(a.valid() && b.valid());
    ColumnsPlugin plugin;
    struct Step {
        std::string line;
        DWORD a, b;
    };
    // These rows also build on one another. The second changes A alone, so B must still be
    // disabled from the first. The third reaches A by its display name, quoted because such a name
    // may contain blanks, and B by its key name.
    const Step steps[] = {
        {"type disabled " + PatternOf("type*"), SERVICE_DISABLED, SERVICE_DISABLED},
        {"type auto " + a.Name(), SERVICE_AUTO_START, SERVICE_DISABLED},
        {"type manual \"" + a.DisplayName() + "\" " + b.Name(), SERVICE_DEMAND_START, SERVICE_DEMAND_START},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.line);
        std::vector<std::string> boxes;
        ASSERT_TRUE(plugin.Command("\\", step.line, boxes));
        EXPECT_TRUE(boxes.empty()) << Joined(boxes);
        EXPECT_EQ(StartTypeOf(a), step.a);
        EXPECT_EQ(StartTypeOf(b), step.b);
    }
}

namespace {

// Counts the requests that switch the delay on; the test sets it to 0 before the command it
// measures.
LONG g_delaySet = 0;
// Takes the place of ChangeServiceConfig2W in the plugin. Level 3, the delayed start, is reported
// as done without reaching the system; every other level is passed on, so those changes are real.
BOOL WINAPI AcceptDelay(SC_HANDLE service, DWORD level, void* info)
{
    if (level != 3)
        return ::ChangeServiceConfig2W(service, level, info);
    // The structure for this level consists of a single BOOL, so the first BOOL is the flag
    // itself. A request that switches the delay off succeeds too but is not counted.
    if (static_cast<const BOOL*>(info)[0])
        ::InterlockedIncrement(&g_delaySet);
    return TRUE;
}

BOOL WINAPI RefuseStartType(SC_HANDLE, DWORD, DWORD, DWORD, LPCWSTR, LPCWSTR, LPDWORD, LPCWSTR, LPCWSTR, LPCWSTR,
                            LPCWSTR)
{
    ::SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
}

} // namespace

// As the General page: the start type first, then the delay, so that a
// refused start type leaves no delay on a service that does not start
// automatically.
TEST(TypedCommands, DelayedStartAfterTheStartType)
{
    TestService a("", "delay");
    ASSERT_TRUE(a.valid());
    ColumnsPlugin plugin;
    {
        // Wine keeps no delay: the start type is automatic, and the
        // system's refusal of the delay is shown.
        std::vector<std::string> boxes;
        ASSERT_TRUE(plugin.Command("\\", "type delayed " + a.Name(), boxes));
        ASSERT_EQ(boxes.size(), 1u) << Joined(boxes);
        EXPECT_EQ(boxes[0], panel::SystemText(ERROR_INVALID_LEVEL));
        EXPECT_EQ(StartTypeOf(a), DWORD(SERVICE_AUTO_START));
    }
    std::vector<std::string> boxes;
    ASSERT_TRUE(plugin.Command("\\", "type manual " + a.Name(), boxes));
    ASSERT_EQ(StartTypeOf(a), DWORD(SERVICE_DEMAND_START)) << Joined(boxes);
    testbed::ProcAddressPatch accept(plugin.Module(), "ChangeServiceConfig2W",
                                     reinterpret_cast<const void*>(&AcceptDelay));
    ASSERT_TRUE(accept.active());
    {
        testbed::ImportPatch refuse(plugin.Module(), "advapi32.dll", "ChangeServiceConfigW",
                                    reinterpret_cast<const void*>(&RefuseStartType));
        ASSERT_TRUE(refuse.active());
        g_delaySet = 0;
        boxes.clear();
        ASSERT_TRUE(plugin.Command("\\", "type delayed " + a.Name(), boxes));
        ASSERT_EQ(boxes.size(), 1u) << Joined(boxes);
        EXPECT_EQ(boxes[0], panel::SystemText(ERROR_ACCESS_DENIED));
        EXPECT_EQ(g_delaySet, 0) << "the delay was set before the start type";
        EXPECT_EQ(StartTypeOf(a), DWORD(SERVICE_DEMAND_START));
    }
    g_delaySet = 0;
    boxes.clear();
    ASSERT_TRUE(plugin.Command("\\", "type delayed " + a.Name(), boxes));
    EXPECT_TRUE(boxes.empty()) << Joined(boxes);
    EXPECT_EQ(g_delaySet, 1);
    EXPECT_EQ(StartTypeOf(a), DWORD(SERVICE_AUTO_START));
}

namespace {

// Windows runs several services in one process; Wine gives each its own. The
// status query answers for `g_guest` with the process of `g_host`.
DWORD g_guestPid = 0, g_hostPid = 0;
using QueryStatusExFn = BOOL(WINAPI*)(SC_HANDLE, SC_STATUS_TYPE, BYTE*, DWORD, DWORD*);
// Lets the system answer first and then changes only the process id, so state and all other
// members stay true. A service is recognised by its process id because the function receives a
// handle and no name.
BOOL WINAPI SharedProcessStatus(SC_HANDLE service, SC_STATUS_TYPE level, BYTE* buffer, DWORD size, DWORD* needed)
{
    BOOL ok = ::QueryServiceStatusEx(service, level, buffer, size, needed);
    auto* status = reinterpret_cast<SERVICE_STATUS_PROCESS*>(buffer);
    // The buffer is looked at only if the query succeeded and the whole structure fits. A call
    // that merely asks for the size fails in the system and is handed back as it is.
    if (ok && size >= sizeof(SERVICE_STATUS_PROCESS) && status->dwProcessId == g_guestPid)
        status->dwProcessId = g_hostPid;
    return ok;
}

} // namespace

TEST(TypedCommands, KillEndsTheProcessOfAServiceStuckInAPendingState)
{
    TestService stuck("--stuck-stop", "stuck"), guest("", "guest");
    ASSERT_TRUE(stuck.valid() && guest.valid());
    ASSERT_TRUE(stuck.Start() && stuck.WaitForState(SERVICE_RUNNING));
    ASSERT_TRUE(guest.Start() && guest.WaitForState(SERVICE_RUNNING));
    // Accepted, but never completed by this service, which leaves its process running for the kill
    // command to end.
    ASSERT_EQ(stuck.Control(SERVICE_CONTROL_STOP), 0u);
    ASSERT_TRUE(stuck.WaitForState(SERVICE_STOP_PENDING));
    const DWORD pid = stuck.ProcessId();
    // Held from before the first kill, so that each step below can tell whether this very process
    // still runs, even after its id has gone.
    corvel::UniqueKernelHandle process(::OpenProcess(SYNCHRONIZE, FALSE, pid));
    ASSERT_TRUE(process);

    // SERVER1 is put in the list so that the path \SERVER1 used below is the panel of a known
    // computer; otherwise the command would be turned down for a different reason.
    ColumnsPlugin plugin({.computers = {"SERVER1"}});
    testbed::ProcAddressPatch shared(plugin.Module(), "QueryServiceStatusEx",
                                     reinterpret_cast<const void*>(&SharedProcessStatus));
    ASSERT_TRUE(shared.active());
    // Both ids have to be set before the first kill. While they are 0, the replacement swaps 0 for
    // 0 and the two services appear to be in separate processes.
    g_guestPid = guest.ProcessId();
    g_hostPid = pid;

    std::vector<std::string> boxes;
    // Asked, and answered No: nothing ends.
    ASSERT_TRUE(plugin.Command("\\", "kill " + stuck.Name(), boxes, [](const std::string&) { return IDNO; }));
    ASSERT_EQ(boxes.size(), 1u) << Joined(boxes);
    // Refers to an element of boxes, so it may be used only until the list is cleared below.
    const std::string& question = boxes[0];
    EXPECT_TRUE(Contains(question, "testsvc.exe")) << question;
    EXPECT_TRUE(Contains(question, "process ID " + std::to_string(pid))) << question;
    EXPECT_TRUE(Contains(question, stuck.DisplayName())) << question;
    EXPECT_TRUE(Contains(question, "These services run in the same process")) << question;
    EXPECT_TRUE(Contains(question, guest.DisplayName() + " (" + guest.Name() + ")")) << question;
    EXPECT_TRUE(Alive(process.get()));

    // The panel of another computer: its process ids are not this one's.
    boxes.clear();
    // The callback would agree to any question, so a process that survives was spared by the
    // refusal itself and not by a No. The next step relies on the same.
    ASSERT_TRUE(plugin.Command("\\SERVER1", "kill " + stuck.Name(), boxes, [](const std::string&) { return IDYES; }));
    ASSERT_EQ(boxes.size(), 1u) << Joined(boxes);
    EXPECT_TRUE(Contains(boxes[0], "this computer only")) << boxes[0];
    EXPECT_TRUE(Alive(process.get()));

    // A pattern that names more than one service ends none.
    boxes.clear();
    // The pattern takes in at least the stuck service and the guest, both made by this process.
    ASSERT_TRUE(plugin.Command("\\", "kill " + PatternOf("*"), boxes, [](const std::string&) { return IDYES; }));
    ASSERT_EQ(boxes.size(), 1u) << Joined(boxes);
    EXPECT_TRUE(Contains(boxes[0], "more than one service")) << boxes[0];
    EXPECT_TRUE(Alive(process.get()));

    boxes.clear();
    // Names the service by its display name this time, with quotes for the blanks it may contain.
    // The single box expected is the question; success adds no second one.
    ASSERT_TRUE(plugin.Command("\\", "kill \"" + stuck.DisplayName() + "\"", boxes,
                               [](const std::string&) { return IDYES; }));
    EXPECT_EQ(boxes.size(), 1u) << Joined(boxes);
    EXPECT_FALSE(Alive(process.get())) << "the process ended before the command returned";
    EXPECT_NE(guest.ProcessId(), 0u) << "the other service's own process is not touched";

    // Once it is gone there is nothing to end.
    TestService stopped("", "nothing");
    ASSERT_TRUE(stopped.valid());
    boxes.clear();
    // No callback is needed, since the box is a message and not a question.
    ASSERT_TRUE(plugin.Command("\\", "kill " + stopped.Name(), boxes));
    ASSERT_EQ(boxes.size(), 1u) << Joined(boxes);
    EXPECT_EQ(boxes[0], stopped.DisplayName() + " has no process to end.");
}

TEST(TypedCommands, HelpUsageAndUnknownCommands)
{
    ColumnsPlugin plugin;
    struct Case {
        const char* line;
        std::vector<std::string> parts; // in the one box shown
        // Whether the box must be free of line breaks. That holds for an unknown command and for
        // the usage of one verb, but not for the full help.
        bool oneLine;
    };
    const Case cases[] = {
        {"frobnicate x", {"Unknown command \"frobnicate\".", "start, stop, restart"}, true},
        {"help", {"start NAME...", "type auto|delayed|manual|disabled NAME...", "kill NAME", "remove COMPUTER"}, false},
        {"kill", {"kill NAME"}, true},
        {"type sometimes x", {"type auto|delayed|manual|disabled NAME..."}, true},
        {"start", {"start NAME..."}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::vector<std::string> boxes;
        ASSERT_TRUE(plugin.Command("\\", c.line, boxes));
        ASSERT_EQ(boxes.size(), 1u) << Joined(boxes);
        for (const std::string& part : c.parts)
            EXPECT_TRUE(Contains(boxes[0], part)) << boxes[0];
        // Comparing the two truth values tests both directions: a one-line text must have no
        // break, and the help must have at least one.
        EXPECT_EQ(!Contains(boxes[0], "\n"), c.oneLine) << boxes[0];
    }
}

TEST(TypedCommands, AddAndRemoveComputers)
{
    ColumnsPlugin plugin({.computers = {"SERVER1"}});
    auto folders = [&] {
        std::vector<std::string> names;
        for (const WIN32_FIND_DATAA& fd : plugin.List("\\").entries) {
            if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                names.push_back(fd.cFileName);
        }
        return names;
    };
    std::vector<std::string> boxes;
    ASSERT_TRUE(plugin.Command("\\", "add \\\\SERVER9", boxes));
    EXPECT_TRUE(boxes.empty()) << Joined(boxes);
    // Beside the computers, the folder of every computer's services.
    EXPECT_EQ(folders(), (std::vector<std::string>{"SERVER1", "SERVER9", "#All computers"}));
    ASSERT_TRUE(plugin.Command("\\SERVER1", "remove SERVER1", boxes));
    EXPECT_TRUE(boxes.empty()) << Joined(boxes);
    EXPECT_EQ(folders(), (std::vector<std::string>{"SERVER9", "#All computers"}));
    ASSERT_TRUE(plugin.Command("\\", "remove SERVER1", boxes));
    ASSERT_EQ(boxes.size(), 1u) << Joined(boxes);
    EXPECT_EQ(boxes[0], "No remote computer \"SERVER1\" is in the list.");

    // A folder of no listed computer acts on nothing.
    TestService a("", "gone");
    ASSERT_TRUE(a.valid());
    boxes.clear();
    ASSERT_TRUE(plugin.Command("\\SERVER1", "start " + a.Name(), boxes));
    ASSERT_EQ(boxes.size(), 1u) << Joined(boxes);
    EXPECT_EQ(boxes[0], "No remote computer \"SERVER1\" is in the list.");
    EXPECT_EQ(a.State(), DWORD(SERVICE_STOPPED));
}

TEST(TypedCommands, StartAndStopConfirmTheServicesTheyNeedOrThatNeedThem)
{
    TestService required("", "needed"), dependent("", "needs");
    ASSERT_TRUE(required.valid() && dependent.valid());
    // Makes the second service depend on the first. Starting the dependent one therefore needs the
    // required one running, and stopping the required one takes the dependent one down.
    ASSERT_EQ(testbed::SetDependencies(dependent.Name(), {required.Name()}), 0u);
    ColumnsPlugin plugin;
    testbed::DependencyLayer layer(plugin.Module());
    ASSERT_TRUE(layer.active());

    std::vector<std::string> boxes;
    // Without a callback the default answer lets the command go on: one question is shown and both
    // services run afterwards, though only the dependent one was named.
    ASSERT_TRUE(plugin.Command("\\", "start " + dependent.Name(), boxes));
    ASSERT_EQ(boxes.size(), 1u) << Joined(boxes) << " states " << required.State() << " " << dependent.State();
    EXPECT_TRUE(Contains(boxes[0], "confirm: When " + dependent.Name() + " starts")) << boxes[0];
    EXPECT_EQ(required.State(), DWORD(SERVICE_RUNNING));
    EXPECT_EQ(dependent.State(), DWORD(SERVICE_RUNNING));

    // Declined: nothing stops.
    boxes.clear();
    // Now the required service is named, so the question is about the service that needs it.
    ASSERT_TRUE(plugin.Command("\\", "stop " + required.Name(), boxes, [](const std::string&) { return IDNO; }));
    ASSERT_EQ(boxes.size(), 1u) << Joined(boxes);
    EXPECT_TRUE(Contains(boxes[0], "confirm: When " + required.Name() + " stops")) << boxes[0];
    EXPECT_EQ(required.State(), DWORD(SERVICE_RUNNING));
    EXPECT_EQ(dependent.State(), DWORD(SERVICE_RUNNING));

    boxes.clear();
    // The same line with the default answer stops both. The states before it are those the
    // declined attempt left, so this also shows that declining changed nothing that a second try
    // needs.
    ASSERT_TRUE(plugin.Command("\\", "stop " + required.Name(), boxes));
    EXPECT_EQ(boxes.size(), 1u) << Joined(boxes);
    EXPECT_EQ(required.State(), DWORD(SERVICE_STOPPED));
    EXPECT_EQ(dependent.State(), DWORD(SERVICE_STOPPED));
}

namespace {

// The progress window of this process, if one is up.
HWND ProgressWindow()
{
    for (HWND h = ::FindWindowExA(nullptr, nullptr, testbed::kDialogClass, nullptr); h;
         h = ::FindWindowExA(nullptr, h, testbed::kDialogClass, nullptr)) {
        DWORD pid = 0;
        ::GetWindowThreadProcessId(h, &pid);
        if (pid == ::GetCurrentProcessId() && ::GetDlgItem(h, 1018) && ::IsWindowVisible(h))
            return h;
    }
    return nullptr;
}

} // namespace

// Cancel in the progress window ends the batch: the service at hand goes on
// with its start, no other is begun.
TEST(TypedCommands, CancelEndsTheBatchAfterTheServiceAtHand)
{
    TestService a("--start-pending 60000", "cancel"), b("--start-pending 60000", "cancel"),
        c("--start-pending 60000", "cancel");
    ASSERT_TRUE(a.valid() && b.valid() && c.valid());
    ColumnsPlugin plugin;
    std::atomic<bool> cancelled{false}, over{false};
    std::thread user([&] {
        while (!over && !cancelled) {
            if (HWND hProgress = ProgressWindow()) {
                testbed::PressButton(hProgress, IDCANCEL);
                cancelled = true;
            }
            ::Sleep(20);
        }
    });
    std::vector<std::string> boxes;
    const bool ended = plugin.Command("\\", "start " + PatternOf("cancel"), boxes);
    over = true;
    user.join();
    ASSERT_TRUE(ended);
    ASSERT_TRUE(cancelled) << "no progress window came";
    EXPECT_TRUE(boxes.empty()) << Joined(boxes);
    int begun = 0;
    for (TestService* service : {&a, &b, &c})
        begun += service->State() != SERVICE_STOPPED;
    EXPECT_EQ(begun, 1) << "services started after the cancel";
}
