// Every stop ends: an application that ignores Ctrl+C and WM_CLOSE, with its
// log on a writer that never takes another byte (a pipe nobody reads, as a
// hung share would be), still leaves the service STOPPED within AppStopMs
// and the wrapper's fixed bounds, reporting its progress all the while.
#include "RunwrapFixture.h"
#include "runwrap/WrapperService.h"

#include <gtest/gtest.h>

namespace wraptest {
namespace {

// Room for a loaded machine beyond the wrapper's own bound.
constexpr DWORD kSlackMs = 10000;

// Stops the service and waits for STOPPED within AppStopMs and the
// wrapper's bounds; the checkpoint rises at least `risen` times meanwhile.
void StopWithinTheBound(WrappedService& service, DWORD stopMs, DWORD risen)
{
    const DWORD bound = stopMs + corvel::runwrap::StopBoundBeyondGraceMs() + kSlackMs;
    const DWORD asked = ::GetTickCount();
    ASSERT_TRUE(service.Stop()) << ::GetLastError();
    std::vector<SERVICE_STATUS_PROCESS> seen;
    ASSERT_TRUE(service.WaitForState(SERVICE_STOPPED, bound, &seen)) << "still pending after " << bound << " ms";
    EXPECT_LE(::GetTickCount() - asked, bound);
    EXPECT_EQ(service.Status().dwWin32ExitCode, static_cast<DWORD>(NO_ERROR));
    DWORD lastCheckPoint = 0, rises = 0;
    for (const auto& s : seen) {
        if (s.dwCurrentState != SERVICE_STOP_PENDING)
            continue;
        EXPECT_GT(s.dwWaitHint, 0u);
        rises += s.dwCheckPoint > lastCheckPoint;
        lastCheckPoint = s.dwCheckPoint;
    }
    EXPECT_GE(rises, risen) << "the stop's progress is not shown";
}

TEST_F(Runwrap, AStopEndsWithinItsBoundWhateverTheApplicationAndTheLogDo)
{
    const std::string pipe = "\\\\.\\pipe\\corveltest_stuck_" + std::to_string(::GetCurrentProcessId());
    // Small buffers, never read: the wrapper's writes into it stop.
    corvel::UniqueFile stuck(::CreateNamedPipeA(pipe.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_WAIT,
                                                PIPE_UNLIMITED_INSTANCES, 512, 512, 0, nullptr));
    ASSERT_TRUE(stuck) << ::GetLastError();
    constexpr DWORD kStopMs = 1000;
    std::vector<ParamValue> values = AppValues("--window --no-ctrl --no-close --trickle 1");
    values.push_back({"AppStdout", REG_SZ, pipe});
    values.push_back(DwordValue("AppRotateBytes", 1024 * 1024));
    values.push_back(DwordValue("AppStopMs", kStopMs));
    WrappedService service(values);
    ASSERT_NO_FATAL_FAILURE(StartAndWaitForApp(service, false));
    // The pipe is full once the application's lines stop reaching it.
    DWORD available = 0;
    for (DWORD start = ::GetTickCount(); ::GetTickCount() - start < kStartBoundMs; ::Sleep(20)) {
        if (::PeekNamedPipe(stuck.get(), nullptr, 0, nullptr, &available, nullptr) && available >= 512)
            break;
    }
    ASSERT_GE(available, 512u) << "the log's writer never filled the pipe";

    ASSERT_NO_FATAL_FAILURE(StopWithinTheBound(service, kStopMs, 3));
    EXPECT_TRUE(Gone(m_hApp, kStopBoundMs));
}

// Rotation at every byte of two streams into one file: the drain after the
// application has ended would take far longer than any wait hint.
TEST_F(Runwrap, AStopEndsWithinItsBoundWhileTheOutputIsStillDraining)
{
    constexpr DWORD kStopMs = 500;
    std::vector<ParamValue> values = AppValues("--print 300");
    values.push_back({"AppStdout", REG_SZ, m_folder.File("app.log")});
    values.push_back({"AppStderr", REG_SZ, m_folder.File("app.log")});
    values.push_back(DwordValue("AppRotateBytes", 1));
    values.push_back(DwordValue("AppRotateFiles", 3));
    values.push_back(DwordValue("AppStopMs", kStopMs));
    WrappedService service(values);
    ASSERT_NO_FATAL_FAILURE(StartAndWaitForApp(service, false));
    ASSERT_NO_FATAL_FAILURE(StopWithinTheBound(service, kStopMs, 1));
}

} // namespace
} // namespace wraptest
