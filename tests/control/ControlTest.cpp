// Start, continue, pause and stop against Wine's real service manager, with
// the progress window watched as a real window.
#include "ProgressWatch.h"

#include "platform/ErrorCode.h"
#include "platform/Handles.h"
#include "service/ServiceInfo.h"
#include "support/TestService.h"
#include "support/Ui.h"
#include "support/WideText.h"

#include <gtest/gtest.h>

using corvel::ErrorFromWin32;
using testbed::TestService;

namespace {

using Operation = DWORD (CServiceInfo::*)(SC_HANDLE);

class ControlTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { testbed::DeleteLeftoverServices(); }

    void SetUp() override
    {
        m_hManager.reset(::OpenSCManagerA(nullptr, nullptr, GENERIC_READ));
        ASSERT_TRUE(m_hManager);
    }

    // A record of the service as a listing would hold it.
    CServiceInfo Record(const TestService& service)
    {
        CServiceInfo record(service.WName().c_str());
        record.m_strDisplayName = service.WDisplayName();
        EXPECT_TRUE(record.RefreshStatus(m_hManager.get()));
        return record;
    }

    // Runs the operation watched; the result and the state that both the
    // record and the service manager show afterwards are as expected.
    ProgressTrace Expect(CServiceInfo& record, Operation operation, TestService& service, DWORD dwResult,
                         DWORD dwState)
    {
        ProgressTrace trace;
        EXPECT_EQ(RunWatched([&] { return (record.*operation)(m_hManager.get()); }, trace), dwResult);
        EXPECT_EQ(record.m_dwCurrentState, dwState);
        EXPECT_EQ(service.State(), dwState);
        return trace;
    }

    // The record of the service once it runs, started directly.
    CServiceInfo RunningRecord(TestService& service)
    {
        EXPECT_TRUE(service.valid());
        EXPECT_TRUE(service.Start());
        EXPECT_TRUE(service.WaitForState(SERVICE_RUNNING));
        return Record(service);
    }

    corvel::UniqueScHandle m_hManager;
};

// The positions the bar took after its empty start.
std::vector<int> Steps(const ProgressTrace& trace)
{
    std::vector<int> steps;
    for (int pos : trace.positions)
        if (pos != 0)
            steps.push_back(pos);
    return steps;
}

// The bar stepped by 5 from the first poll on, ended full, and the window and
// its thread are gone; the last step seen before the full bar lies in bounds.
void ExpectSteppedToFull(const ProgressTrace& trace, int minBeforeFull, int maxBeforeFull)
{
    ASSERT_TRUE(trace.bSeen);
    std::vector<int> steps = Steps(trace);
    ASSERT_GE(steps.size(), 2u) << "no step was seen before the full bar";
    EXPECT_EQ(steps.front(), 5);
    EXPECT_EQ(steps.back(), 100);
    for (size_t i = 0; i < steps.size(); ++i) {
        EXPECT_EQ(steps[i] % 5, 0) << steps[i];
        if (i) {
            EXPECT_GT(steps[i], steps[i - 1]);
        }
    }
    int last = steps[steps.size() - 2];
    EXPECT_GE(last, minBeforeFull);
    EXPECT_LE(last, maxBeforeFull);
    EXPECT_TRUE(WindowAndThreadGone(trace));
}

TEST_F(ControlTest, StartStepsTheBarPerPollAndFillsItWhenRunning)
{
    // Running between the second and the third poll.
    TestService service("--start-pending 1450", "steps");
    ASSERT_TRUE(service.valid());
    CServiceInfo record = Record(service);
    ASSERT_EQ(record.m_dwCurrentState, static_cast<DWORD>(SERVICE_STOPPED));

    ProgressTrace trace = Expect(record, &CServiceInfo::Start, service, 0, SERVICE_RUNNING);

    // Three polls nominally (5, 10 seen, the third jumps to full); a loaded
    // machine may shift one either way.
    ExpectSteppedToFull(trace, 5, 15);
    EXPECT_EQ(trace.strMessage, "Starting " + service.DisplayName());
    EXPECT_EQ(trace.strCancel, "Cancel");
    EXPECT_EQ(trace.strThirdLine, "");
    EXPECT_EQ(trace.strBarClass, "msctls_progress32");
    EXPECT_TRUE(trace.nExStyle & WS_EX_TOOLWINDOW);
    EXPECT_TRUE(trace.nStyle & WS_POPUP);
    EXPECT_EQ(trace.nStyle & WS_CAPTION, 0);
    EXPECT_EQ(trace.nStyle & WS_SYSMENU, 0);
}

struct FailingStart {
    const char* args;
    DWORD dwExitCode;
};

void PrintTo(const FailingStart& c, std::ostream* os) { *os << c.args; }

class ControlFailingStartTest : public ControlTest, public ::testing::WithParamInterface<FailingStart> {};

TEST_P(ControlFailingStartTest, GivesTheServicesExitCode)
{
    TestService service(GetParam().args, "fails");
    ASSERT_TRUE(service.valid());
    CServiceInfo record = Record(service);

    ProgressTrace trace;
    DWORD result = RunWatched([&] { return record.Start(m_hManager.get()); }, trace);
    if (result == ErrorFromWin32(ERROR_SERVICE_REQUEST_TIMEOUT)) {
        // Wine's manager sometimes sees the stop before the start returns and
        // refuses the start itself: then no window is shown.
        EXPECT_FALSE(trace.bSeen);
    } else {
        EXPECT_EQ(result, ErrorFromWin32(GetParam().dwExitCode));
        EXPECT_EQ(record.m_dwCurrentState, static_cast<DWORD>(SERVICE_STOPPED));
        ASSERT_TRUE(trace.bSeen);
        EXPECT_EQ(trace.positions.back(), 100);
        EXPECT_TRUE(WindowAndThreadGone(trace));
    }
}

INSTANTIATE_TEST_SUITE_P(ExitCodes, ControlFailingStartTest,
                         ::testing::Values(FailingStart{"--exit 1064", 1064},
                                           FailingStart{"--exit-specific 42", ERROR_SERVICE_SPECIFIC_ERROR}),
                         [](const ::testing::TestParamInfo<FailingStart>& info) {
                             return "Code" + std::to_string(info.param.dwExitCode);
                         });

TEST_F(ControlTest, CancelEndsTheWaitAtOnceAndTheServiceGoesOn)
{
    TestService service("--start-pending 20000", "cancel");
    ASSERT_TRUE(service.valid());
    CServiceInfo record = Record(service);

    DWORD dwPressedAt = 0;
    DWORD dwReturnedAt = 0;
    ProgressTrace trace;
    DWORD result = RunWatched(
        [&] {
            DWORD r = record.Start(m_hManager.get());
            dwReturnedAt = ::GetTickCount();
            return r;
        },
        trace,
        [&](HWND hDlg, const ProgressTrace&) {
            // After the first poll, so that the record has read a pending state.
            if (!dwPressedAt && BarPosition(hDlg) >= 5) {
                dwPressedAt = ::GetTickCount();
                testbed::PressButton(hDlg, IDCANCEL);
            }
        });
    ASSERT_NE(dwPressedAt, 0u);
    EXPECT_EQ(result, 0u);
    // Far below the ten seconds the wait would otherwise go on for.
    EXPECT_LT(dwReturnedAt - dwPressedAt, 5000u);
    EXPECT_EQ(record.m_dwCurrentState, static_cast<DWORD>(SERVICE_START_PENDING));
    EXPECT_EQ(service.State(), static_cast<DWORD>(SERVICE_START_PENDING));
    EXPECT_NE(trace.positions.back(), 100);
    EXPECT_TRUE(WindowAndThreadGone(trace));
}

TEST_F(ControlTest, StopPendingForeverEndsAfterTwentyPollsWithoutError)
{
    TestService service("--stuck-stop", "stuck");
    CServiceInfo record = RunningRecord(service);
    ASSERT_EQ(record.m_dwCurrentState, static_cast<DWORD>(SERVICE_RUNNING));

    // The service is left pending.
    ProgressTrace trace = Expect(record, &CServiceInfo::Stop, service, 0, SERVICE_STOP_PENDING);
    // Twenty pauses of 500 ms at least.
    EXPECT_GE(trace.dwElapsedMs, 9500u);
    EXPECT_EQ(trace.strMessage, "Stopping " + service.DisplayName());
    ExpectSteppedToFull(trace, 95, 95);
}

TEST_F(ControlTest, PauseThenStartOfThePausedRecordContinues)
{
    // Paused, and running again, between the second and the third poll.
    TestService service("--pause-pending 1450", "pause");
    CServiceInfo record = RunningRecord(service);
    ASSERT_EQ(record.m_dwCurrentState, static_cast<DWORD>(SERVICE_RUNNING));

    ProgressTrace paused = Expect(record, &CServiceInfo::Pause, service, 0, SERVICE_PAUSED);
    EXPECT_EQ(paused.strMessage, "Pausing " + service.DisplayName());
    ExpectSteppedToFull(paused, 5, 15);

    // The record already says Paused: the window closes at once, full,
    // whatever the service does with the second request.
    ProgressTrace again;
    EXPECT_EQ(RunWatched([&] { return record.Pause(m_hManager.get()); }, again), 0u);
    EXPECT_EQ(record.m_dwCurrentState, static_cast<DWORD>(SERVICE_PAUSED));
    EXPECT_EQ(Steps(again), std::vector<int>({100}));
    EXPECT_TRUE(WindowAndThreadGone(again));

    // A start request would be refused (the service is active): only the
    // continue control brings it back.
    ASSERT_TRUE(service.WaitForState(SERVICE_PAUSED));
    ProgressTrace continued = Expect(record, &CServiceInfo::Start, service, 0, SERVICE_RUNNING);
    EXPECT_EQ(continued.strMessage, "Starting " + service.DisplayName());
    ExpectSteppedToFull(continued, 5, 15);
}

// A request the service manager refuses: its error, and no window.
struct RefusedRequest {
    const char* name;
    const char* args;
    bool bRunning;
    Operation operation;
    DWORD dwExpected;
};

void PrintTo(const RefusedRequest& c, std::ostream* os) { *os << c.name; }

class ControlRefusedRequestTest : public ControlTest, public ::testing::WithParamInterface<RefusedRequest> {};

TEST_P(ControlRefusedRequestTest, GivesTheRefusalAndShowsNoWindow)
{
    const RefusedRequest& c = GetParam();
    TestService service(c.args, "refused");
    ASSERT_TRUE(service.valid());
    CServiceInfo record = c.bRunning ? RunningRecord(service) : Record(service);
    ASSERT_EQ(record.m_dwCurrentState, static_cast<DWORD>(c.bRunning ? SERVICE_RUNNING : SERVICE_STOPPED));
    DWORD dwStateBefore = record.m_dwCurrentState;

    ProgressTrace trace;
    EXPECT_EQ(RunWatched([&] { return (record.*c.operation)(m_hManager.get()); }, trace),
              ErrorFromWin32(c.dwExpected));
    EXPECT_FALSE(trace.bSeen);
    EXPECT_EQ(record.m_dwCurrentState, dwStateBefore);
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, ControlRefusedRequestTest,
    ::testing::Values(
        RefusedRequest{"StartRunning", "", true, &CServiceInfo::Start, ERROR_SERVICE_ALREADY_RUNNING},
        RefusedRequest{"StopStopped", "", false, &CServiceInfo::Stop, ERROR_SERVICE_NOT_ACTIVE},
        RefusedRequest{"PauseStopped", "", false, &CServiceInfo::Pause, ERROR_SERVICE_NOT_ACTIVE},
        RefusedRequest{"StopRefused", "--refuse-stop", true, &CServiceInfo::Stop, ERROR_INVALID_SERVICE_CONTROL},
        RefusedRequest{"PauseRefused", "--refuse-pause", true, &CServiceInfo::Pause, ERROR_INVALID_SERVICE_CONTROL}),
    [](const ::testing::TestParamInfo<RefusedRequest>& info) { return std::string(info.param.name); });

TEST_F(ControlTest, UnknownServiceGivesTheOpenError)
{
    CServiceInfo record(testbed::W(testbed::UniqueServiceName("missing")).c_str());
    ProgressTrace trace;
    EXPECT_EQ(RunWatched([&] { return record.Start(m_hManager.get()); }, trace),
              ErrorFromWin32(ERROR_SERVICE_DOES_NOT_EXIST));
    EXPECT_FALSE(trace.bSeen);
}

} // namespace
