// The test service reaches the states each of its options promises, with the
// real service manager, and leaves nothing behind.
#include "platform/Handles.h"
#include "support/Paths.h"
#include "support/TempFolder.h"
#include "support/TestService.h"
#include "support/Ui.h"

#include <gtest/gtest.h>

#include <optional>

using corvel::UniqueKernelHandle;
using corvel::UniqueScHandle;
using testbed::TestService;

namespace {

// Counts a service as gone on one answer alone, ERROR_SERVICE_DOES_NOT_EXIST. Any other failure to
// open it reads as "still there", so a caller waiting for removal does not mistake a refused
// request for success.
bool ServiceExists(const std::string& name)
{
    UniqueScHandle manager(::OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT));
    UniqueScHandle service(::OpenServiceA(manager.get(), name.c_str(), SERVICE_QUERY_STATUS));
    return service || ::GetLastError() != ERROR_SERVICE_DOES_NOT_EXIST;
}

// Opening the process is not enough, because a process that has ended can still be opened while
// someone holds a handle to it. The wait of 0 ms tells the two apart: it times out while the
// process runs.
bool ProcessRuns(DWORD pid)
{
    UniqueKernelHandle process(::OpenProcess(SYNCHRONIZE, FALSE, pid));
    return process && ::WaitForSingleObject(process.get(), 0) == WAIT_TIMEOUT;
}

} // namespace

TEST(TestService, RunsStopsAndIsRemovedWithItsProcess)
{
    // Both are kept outside the block because they are needed after the service object is gone.
    std::string name;
    DWORD pid = 0;
    {
        TestService svc;
        ASSERT_TRUE(svc.valid()) << ::GetLastError();
        name = svc.Name();
        // A reverse search limited to position 0 finds the prefix at the very start or nowhere.
        EXPECT_EQ(name.rfind(testbed::kServicePrefix, 0), 0u);
        EXPECT_EQ(svc.DisplayName(), name + " display");
        EXPECT_EQ(svc.State(), static_cast<DWORD>(SERVICE_STOPPED));
        ASSERT_TRUE(svc.Start()) << ::GetLastError();
        ASSERT_TRUE(svc.WaitForState(SERVICE_RUNNING));
        SERVICE_STATUS status = svc.Status();
        EXPECT_EQ(status.dwControlsAccepted, static_cast<DWORD>(SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_PAUSE_CONTINUE));
        // The manager itself refuses a second start while the service runs.
        EXPECT_EQ(svc.StartError(), static_cast<DWORD>(ERROR_SERVICE_ALREADY_RUNNING));

        ASSERT_EQ(svc.Control(SERVICE_CONTROL_PAUSE), 0u);
        EXPECT_TRUE(svc.WaitForState(SERVICE_PAUSED));
        ASSERT_EQ(svc.Control(SERVICE_CONTROL_CONTINUE), 0u);
        EXPECT_TRUE(svc.WaitForState(SERVICE_RUNNING));
        ASSERT_EQ(svc.Control(SERVICE_CONTROL_STOP), 0u);
        EXPECT_TRUE(svc.WaitForState(SERVICE_STOPPED));
        EXPECT_EQ(svc.Status().dwWin32ExitCode, 0u);

        // Started again, it is still running when the object goes.
        ASSERT_TRUE(svc.Start());
        ASSERT_TRUE(svc.WaitForState(SERVICE_RUNNING));
        // Has to be read while the service runs, since a stopped service has no process to name.
        pid = svc.ProcessId();
        ASSERT_NE(pid, 0u);
        EXPECT_TRUE(ProcessRuns(pid));
    }
    // Checked without waiting: the process has to be gone by the time the destructor returns. The
    // service entry is given time, because the manager drops a deleted service once its last
    // handle is closed.
    EXPECT_FALSE(ProcessRuns(pid));
    EXPECT_TRUE(testbed::WaitUntil([&] { return !ServiceExists(name); }));
}

TEST(TestService, GivesTheDisplayNameAsked)
{
    std::string display = testbed::UniqueServiceName("shown") + " shown";
    TestService svc("", "named", SERVICE_DEMAND_START, display.c_str());
    ASSERT_TRUE(svc.valid());
    EXPECT_EQ(svc.DisplayName(), display);
    char text[256] = {};
    DWORD size = sizeof(text);
    // Asks the service manager directly, so that the name is confirmed by the system and not just
    // by the object that was given it.
    UniqueScHandle manager(::OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT));
    ASSERT_TRUE(::GetServiceDisplayNameA(manager.get(), svc.Name().c_str(), text, &size));
    EXPECT_EQ(std::string(text), display);
}

// A service that fails at its start reports its own exit code, whether the
// option came with the binary path or with the start request.
TEST(TestService, ReportsTheExitCodeItIsGiven)
{
    // Options from the start request take precedence over those in the binary path: "--exit 5"
    // with "--exit-specific 9" ends as specific error 9. Numbers may be hexadecimal, as "0x7"
    // shows. An unknown option, or one whose value is left out, ends the service with
    // ERROR_INVALID_PARAMETER.
    struct Case {
        const char* binaryArgs;
        std::vector<std::string> startArgs;
        DWORD exitCode;
        DWORD specificCode;
    } cases[] = {
        {"--exit 5", {}, 5, 0},
        {"--exit-specific 42", {}, ERROR_SERVICE_SPECIFIC_ERROR, 42},
        {"", {"--exit", "0x7"}, 7, 0},
        {"--exit 5", {"--exit-specific", "9"}, ERROR_SERVICE_SPECIFIC_ERROR, 9},
        {"--no-such-option", {}, ERROR_INVALID_PARAMETER, 0},
        {"--start-pending", {}, ERROR_INVALID_PARAMETER, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.binaryArgs) + " / " + (c.startArgs.empty() ? "" : c.startArgs[0]));
        TestService svc(c.binaryArgs, "exit");
        ASSERT_TRUE(svc.valid());
        // The start request itself succeeds; the failure shows later, in the status the stopped
        // service leaves.
        EXPECT_EQ(svc.StartError(c.startArgs), 0u);
        SERVICE_STATUS status = {};
        // The status is stored by the condition, so the checks below look at the very sample that
        // ended the wait.
        EXPECT_TRUE(testbed::WaitUntil([&] { return (status = svc.Status()).dwWin32ExitCode != 0; }));
        EXPECT_EQ(status.dwCurrentState, static_cast<DWORD>(SERVICE_STOPPED));
        EXPECT_EQ(status.dwWin32ExitCode, c.exitCode);
        EXPECT_EQ(status.dwServiceSpecificExitCode, c.specificCode);
    }
}

// Each pending state is reported with rising check points and a wait hint,
// then the state the request asked for.
TEST(TestService, PendsAsLongAsItIsTold)
{
    // Each row gives the request that sets off a pending state, that state, and the one it must
    // settle in. The 1500 ms leave time to sample the pending state twice.
    struct Case {
        const char* args;
        DWORD control; // 0: the start itself
        DWORD pending;
        DWORD final;
    } cases[] = {
        {"--start-pending 1500", 0, SERVICE_START_PENDING, SERVICE_RUNNING},
        {"--stop-pending 1500", SERVICE_CONTROL_STOP, SERVICE_STOP_PENDING, SERVICE_STOPPED},
        {"--pause-pending 1500", SERVICE_CONTROL_PAUSE, SERVICE_PAUSE_PENDING, SERVICE_PAUSED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        TestService svc(c.args, "pend");
        ASSERT_TRUE(svc.Start());
        // Serves the row that tests the start. In the others it is overwritten by the status the
        // control request returns, once the service is running.
        SERVICE_STATUS first = svc.Status();
        if (c.control) {
            ASSERT_TRUE(svc.WaitForState(SERVICE_RUNNING));
            ASSERT_EQ(svc.Control(c.control, &first), 0u);
        }
        EXPECT_EQ(first.dwCurrentState, c.pending);
        EXPECT_GT(first.dwWaitHint, 0u);
        SERVICE_STATUS later = {};
        EXPECT_TRUE(testbed::WaitUntil([&] {
            later = svc.Status();
            // Both conditions must hold in one sample: a higher check point counts only while the
            // same pending state lasts.
            return later.dwCurrentState == c.pending && later.dwCheckPoint > first.dwCheckPoint;
        })) << later.dwCurrentState << " " << later.dwCheckPoint;
        EXPECT_TRUE(svc.WaitForState(c.final, 5000));
        // A check point means progress through a pending state, so it must be back at 0 once the
        // final state is reached.
        EXPECT_EQ(svc.Status().dwCheckPoint, 0u);
    }
    // Continuing a paused service pends too.
    TestService svc("--pause-pending 300", "cont");
    ASSERT_TRUE(svc.Start());
    ASSERT_TRUE(svc.WaitForState(SERVICE_RUNNING));
    ASSERT_EQ(svc.Control(SERVICE_CONTROL_PAUSE), 0u);
    ASSERT_TRUE(svc.WaitForState(SERVICE_PAUSED));
    SERVICE_STATUS status = {};
    ASSERT_EQ(svc.Control(SERVICE_CONTROL_CONTINUE, &status), 0u);
    EXPECT_EQ(status.dwCurrentState, static_cast<DWORD>(SERVICE_CONTINUE_PENDING));
    EXPECT_TRUE(svc.WaitForState(SERVICE_RUNNING));
}

// Refused controls fail with the manager's 1052 and change nothing; the quit
// control still ends the service at once.
TEST(TestService, RefusesWhatItIsToldToRefuse)
{
    // `accepted` is what the running service must announce: refusing to stop leaves pause and
    // continue, refusing both leaves 0.
    struct Case {
        const char* args;
        DWORD accepted;
        DWORD refused;
    } cases[] = {
        {"--refuse-stop", SERVICE_ACCEPT_PAUSE_CONTINUE, SERVICE_CONTROL_STOP},
        {"--refuse-pause", SERVICE_ACCEPT_STOP, SERVICE_CONTROL_PAUSE},
        {"--refuse-stop --refuse-pause", 0, SERVICE_CONTROL_PAUSE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        TestService svc(c.args, "refuse");
        ASSERT_TRUE(svc.Start());
        ASSERT_TRUE(svc.WaitForState(SERVICE_RUNNING));
        EXPECT_EQ(svc.Status().dwControlsAccepted, c.accepted);
        // Control gives back the error code, not a success flag, so 0 stands for success in these
        // tests.
        EXPECT_EQ(svc.Control(c.refused), static_cast<DWORD>(ERROR_INVALID_SERVICE_CONTROL));
        EXPECT_EQ(svc.State(), static_cast<DWORD>(SERVICE_RUNNING));
        SERVICE_STATUS status = {};
        // Ends a service that may refuse an ordinary stop. The status returned with the request
        // already says stopped, so there is nothing to wait for.
        EXPECT_EQ(svc.Control(testbed::kControlQuit, &status), 0u);
        EXPECT_EQ(status.dwCurrentState, static_cast<DWORD>(SERVICE_STOPPED));
    }
}

TEST(TestService, StuckStopNeverStops)
{
    TestService svc("--stuck-stop", "stuck");
    ASSERT_TRUE(svc.Start());
    ASSERT_TRUE(svc.WaitForState(SERVICE_RUNNING));
    SERVICE_STATUS status = {};
    // The stop is accepted, unlike with "--refuse-stop"; it just never completes.
    ASSERT_EQ(svc.Control(SERVICE_CONTROL_STOP, &status), 0u);
    EXPECT_EQ(status.dwCurrentState, static_cast<DWORD>(SERVICE_STOP_PENDING));
    // Here the wait is meant to run out, so the test takes at least this second. The state is read
    // once more afterwards to show that the service is still pending and has not moved to some
    // other state.
    EXPECT_FALSE(svc.WaitForState(SERVICE_STOPPED, 1000));
    EXPECT_EQ(svc.State(), static_cast<DWORD>(SERVICE_STOP_PENDING));
}

// Whatever state a test leaves its service in, the object takes the service
// and its process with it.
TEST(TestService, IsRemovedWithItsProcessInEveryState)
{
    // Each row brings the service into the state it is to be removed in. The start that pends for
    // 60000 ms cannot finish by itself within the time allowed below.
    struct Case {
        const char* args;
        DWORD control;
        DWORD state;
    } cases[] = {
        {"", 0, SERVICE_RUNNING},
        {"--start-pending 60000", 0, SERVICE_START_PENDING},
        {"--pause-pending 0", SERVICE_CONTROL_PAUSE, SERVICE_PAUSED},
        {"--stuck-stop", SERVICE_CONTROL_STOP, SERVICE_STOP_PENDING},
        {"--refuse-stop", 0, SERVICE_RUNNING},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        // Held in an optional so that reset() destroys the object at a chosen point, where the
        // removal can be timed.
        std::optional<TestService> svc;
        svc.emplace(c.args, "gone");
        std::string name = svc->Name();
        ASSERT_TRUE(svc->Start());
        if (c.control) {
            // The control must not be sent before the service runs. Rows without a control go
            // straight to the wait for their state, which may be the pending start.
            ASSERT_TRUE(svc->WaitForState(SERVICE_RUNNING));
            ASSERT_EQ(svc->Control(c.control), 0u);
        }
        ASSERT_TRUE(svc->WaitForState(c.state));
        // Read before the removal, because the object that could tell it is gone afterwards.
        DWORD pid = svc->ProcessId();
        ASSERT_NE(pid, 0u);
        DWORD start = ::GetTickCount();
        svc.reset();
        // The unsigned difference stays right even if the tick count wraps between the two
        // readings.
        EXPECT_LT(::GetTickCount() - start, 3000u);
        EXPECT_FALSE(ProcessRuns(pid));
        EXPECT_TRUE(testbed::WaitUntil([&] { return !ServiceExists(name); }));
    }
}

// Services of a process that has ended go; those of a live one stay.
TEST(TestService, LeftoversOfEndedRunsAreDeleted)
{
    std::string program = testbed::ProgramPath("testsvc");
    STARTUPINFOA si = {sizeof(si)};
    PROCESS_INFORMATION pi = {};
    // Started as a plain program and not by the service manager; the run serves to obtain the id
    // of a process that has ended.
    ASSERT_TRUE(::CreateProcessA(program.c_str(), nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    ::WaitForSingleObject(pi.hProcess, 10000);
    DWORD ended = pi.dwProcessId;
    ::CloseHandle(pi.hThread);
    ::CloseHandle(pi.hProcess);

    std::string base = std::string(testbed::kServicePrefix) + "left_";
    // The process id in the name tells whose service it is: with id 1234 the name ends in
    // "left_1234_1". The second name carries the id of this test program, which is alive during
    // the cleanup.
    std::string orphan = base + std::to_string(ended) + "_1";
    std::string live = base + std::to_string(::GetCurrentProcessId()) + "_999999";
    UniqueScHandle manager(::OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
    for (const std::string& name : {orphan, live}) {
        std::string path = "\"" + program + "\"";
        // Created by hand, since the names must carry chosen process ids. The handle lasts for one
        // turn of the loop; one left open would keep a deleted service listed and make the wait
        // below fail.
        UniqueScHandle created(::CreateServiceA(manager.get(), name.c_str(), name.c_str(), SERVICE_ALL_ACCESS,
                                                SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START,
                                                SERVICE_ERROR_NORMAL, path.c_str(), nullptr, nullptr, nullptr,
                                                nullptr, nullptr));
        ASSERT_TRUE(created) << name << " " << ::GetLastError();
    }
    testbed::DeleteLeftoverServices();
    EXPECT_TRUE(testbed::WaitUntil([&] { return !ServiceExists(orphan); }));
    // Checked once the orphan has gone, so the cleanup has done its work by then and has passed
    // this one over.
    EXPECT_TRUE(ServiceExists(live));
    // The cleanup spares this service, so the test has to remove it itself.
    EXPECT_TRUE(testbed::RemoveService(live));
    EXPECT_TRUE(testbed::WaitUntil([&] { return !ServiceExists(live); }));
}

// With --record the start's arguments are written down, not taken as
// options, so that any text can be passed.
TEST(TestService, RecordsTheArgumentsOfItsStart)
{
    testbed::TempFolder folder;
    ASSERT_TRUE(folder.valid());
    std::string file = folder.File("args.txt");
    // The path is quoted because a folder name may contain spaces, which would split the argument.
    TestService svc("--record \"" + file + "\"", "record");
    ASSERT_TRUE(svc.valid());
    ASSERT_EQ(svc.StartError({"--exit", "two words", "\"quoted\""}), 0u);
    // Taken as an option, "--exit" would have ended the service at its start; that it runs shows
    // the arguments were only recorded.
    ASSERT_TRUE(svc.WaitForState(SERVICE_RUNNING));
    // One argument to a line, with spaces and quotes kept as given. The service name, which
    // Windows passes as the first start argument, is not among them.
    EXPECT_EQ(testbed::ReadFileBytes(file), "--exit\ntwo words\n\"quoted\"\n");
}
