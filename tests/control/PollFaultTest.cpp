// Failures that arrive while the wait polls, where Wine cannot produce them:
// a service process that dies during its start (Wine goes on reporting it
// start pending; Windows reports it stopped with ERROR_PROCESS_ABORTED) and a
// manager that becomes unreachable.
#include "ProgressWatch.h"

#include "platform/ErrorCode.h"
#include "platform/Handles.h"
#include "service/ServiceInfo.h"
#include "support/ImportPatch.h"
#include "support/TestService.h"

#include <gtest/gtest.h>

#include <optional>

using corvel::ErrorFromWin32;
using testbed::ImportPatch;
using testbed::TestService;

namespace {

using QueryStatusFn = BOOL(WINAPI*)(SC_HANDLE, LPSERVICE_STATUS);
QueryStatusFn g_pfnQueryStatus = nullptr;

// The status as Windows gives it once the service's process has died.
BOOL WINAPI QueryStatusOfAbortedService(SC_HANDLE hService, LPSERVICE_STATUS pStatus)
{
    BOOL ok = g_pfnQueryStatus(hService, pStatus);
    if (ok) {
        pStatus->dwCurrentState = SERVICE_STOPPED;
        pStatus->dwControlsAccepted = 0;
        pStatus->dwWin32ExitCode = ERROR_PROCESS_ABORTED;
    }
    return ok;
}

SC_HANDLE WINAPI OpenServiceUnreachable(SC_HANDLE, LPCWSTR, DWORD)
{
    ::SetLastError(RPC_S_SERVER_UNAVAILABLE);
    return nullptr;
}

bool KillServiceProcess(SC_HANDLE hManager, const TestService& service)
{
    corvel::UniqueScHandle hService(::OpenServiceA(hManager, service.Name().c_str(), SERVICE_QUERY_STATUS));
    SERVICE_STATUS_PROCESS status{};
    DWORD needed = 0;
    if (!hService || !::QueryServiceStatusEx(hService.get(), SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&status),
                                             sizeof(status), &needed))
        return false;
    corvel::UniqueKernelHandle hProcess(::OpenProcess(PROCESS_TERMINATE, FALSE, status.dwProcessId));
    return hProcess && ::TerminateProcess(hProcess.get(), 1);
}

// A fault brought on once the first poll has stepped the bar.
struct PollFault {
    const char* name;
    bool bKillProcess;
    const char* function;
    const void* replacement;
    DWORD dwExpected;
    // The record keeps the last state read when the status cannot be read.
    DWORD dwRecordState;
};

void PrintTo(const PollFault& c, std::ostream* os) { *os << c.name; }

class ControlPollFaultTest : public ::testing::TestWithParam<PollFault> {};

TEST_P(ControlPollFaultTest, EndsTheWaitWithTheFailure)
{
    const PollFault& c = GetParam();
    g_pfnQueryStatus = reinterpret_cast<QueryStatusFn>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleA("advapi32.dll"), "QueryServiceStatus")));
    ASSERT_NE(g_pfnQueryStatus, nullptr);
    corvel::UniqueScHandle hManager(::OpenSCManagerA(nullptr, nullptr, GENERIC_READ));
    ASSERT_TRUE(hManager);
    // Pending far longer than the wait.
    TestService service("--start-pending 20000", "fault");
    ASSERT_TRUE(service.valid());
    CServiceInfo record(service.WName().c_str());
    record.m_strDisplayName = service.WDisplayName();

    std::optional<ImportPatch> patch;
    ProgressTrace trace;
    DWORD result = RunWatched([&] { return record.Start(hManager.get()); }, trace,
                              [&](HWND hDlg, const ProgressTrace&) {
                                  if (patch || BarPosition(hDlg) < 5)
                                      return;
                                  if (c.bKillProcess) {
                                      EXPECT_TRUE(KillServiceProcess(hManager.get(), service));
                                  }
                                  patch.emplace(::GetModuleHandleA(nullptr), "advapi32.dll", c.function,
                                                c.replacement);
                                  EXPECT_TRUE(patch->active());
                              });
    ASSERT_TRUE(patch.has_value());
    patch.reset();
    EXPECT_EQ(result, ErrorFromWin32(c.dwExpected));
    EXPECT_EQ(record.m_dwCurrentState, c.dwRecordState);
    EXPECT_EQ(trace.positions.back(), 100);
    EXPECT_TRUE(WindowAndThreadGone(trace));
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ControlPollFaultTest,
    ::testing::Values(PollFault{"ServiceDied", true, "QueryServiceStatus",
                                reinterpret_cast<const void*>(&QueryStatusOfAbortedService), ERROR_PROCESS_ABORTED,
                                SERVICE_STOPPED},
                      PollFault{"ManagerUnreachable", false, "OpenServiceW",
                                reinterpret_cast<const void*>(&OpenServiceUnreachable), RPC_S_SERVER_UNAVAILABLE,
                                SERVICE_START_PENDING}),
    [](const ::testing::TestParamInfo<PollFault>& info) { return std::string(info.param.name); });

} // namespace
