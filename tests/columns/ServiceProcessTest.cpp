// Ending the process of a service stuck in a pending state: only the process
// the service still runs in, and only once it has really ended.
#include "platform/ErrorCode.h"
#include "platform/Handles.h"
#include "platform/Text.h"
#include "service/ServiceProcess.h"
#include "support/ImportPatch.h"
#include "support/TestService.h"

#include <gtest/gtest.h>

namespace {

using corvel::UniqueKernelHandle;
using corvel::UniqueScHandle;

// Tries two functions on real services: ServiceProcessId, which gives the id of a service's
// process or 0 when there is none to tell, and EndServiceProcess, which takes the id the caller
// expects and refuses if the service does not run in it. EndServiceProcess returns 0 on success
// and an error code otherwise. Both work through a service manager handle opened with connect
// rights only.
UniqueScHandle Manager() { return UniqueScHandle(::OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT)); }

// A process handle becomes signalled when the process ends, so a zero wait that times out means it
// is still running. The handle needs SYNCHRONIZE access.
bool Alive(HANDLE process) { return ::WaitForSingleObject(process, 0) == WAIT_TIMEOUT; }

} // namespace

TEST(ServiceProcess, EndsTheProcessOfAServiceStuckStopping)
{
    testbed::TestService stuck("--stuck-stop", "stuck");
    ASSERT_TRUE(stuck.valid());
    ASSERT_TRUE(stuck.Start());
    ASSERT_TRUE(stuck.WaitForState(SERVICE_RUNNING));
    // The stop request is accepted, yet a service started with --stuck-stop stays in the pending
    // state, which is the situation the test needs.
    ASSERT_EQ(stuck.Control(SERVICE_CONTROL_STOP), 0u);
    ASSERT_TRUE(stuck.WaitForState(SERVICE_STOP_PENDING));

    UniqueScHandle manager = Manager();
    const std::wstring name = corvel::AnsiToWide(stuck.Name());
    const DWORD pid = ServiceProcessId(manager.get(), name.c_str());
    ASSERT_EQ(pid, stuck.ProcessId());
    ASSERT_NE(pid, 0u);
    // Opened before anything is ended: the handle keeps the process object in existence, so its
    // end can be observed afterwards and its id is not given to another process meanwhile.
    UniqueKernelHandle process(::OpenProcess(SYNCHRONIZE, FALSE, pid));
    ASSERT_TRUE(process);

    // Another process id is not this service's: nothing is ended.
    EXPECT_EQ(EndServiceProcess(manager.get(), name.c_str(), ::GetCurrentProcessId()),
              corvel::ErrorFromWin32(ERROR_SERVICE_NOT_ACTIVE));
    EXPECT_TRUE(Alive(process.get()));

    EXPECT_EQ(EndServiceProcess(manager.get(), name.c_str(), pid), 0u);
    EXPECT_FALSE(Alive(process.get())) << "the process had ended when the call returned";
}

TEST(ServiceProcess, NoProcessNoEnd)
{
    testbed::TestService stopped;
    ASSERT_TRUE(stopped.valid());
    UniqueScHandle manager = Manager();
    const std::wstring name = corvel::AnsiToWide(stopped.Name());
    EXPECT_EQ(ServiceProcessId(manager.get(), name.c_str()), 0u);
    // 0 is also what ServiceProcessId reports for this stopped service, so a matching id is not
    // enough; the call must still fail.
    EXPECT_EQ(EndServiceProcess(manager.get(), name.c_str(), 0), corvel::ErrorFromWin32(ERROR_SERVICE_NOT_ACTIVE));
    EXPECT_EQ(EndServiceProcess(manager.get(), L"corveltest_no_such_service", 1234),
              corvel::ErrorFromWin32(ERROR_SERVICE_DOES_NOT_EXIST));

    testbed::TestService running;
    ASSERT_TRUE(running.valid());
    ASSERT_TRUE(running.Start());
    ASSERT_TRUE(running.WaitForState(SERVICE_RUNNING));
    const std::wstring runningName = corvel::AnsiToWide(running.Name());
    // Read once with the function in place, so that the 0 below comes from the missing function
    // and not from the state of the service.
    EXPECT_NE(ServiceProcessId(manager.get(), runningName.c_str()), 0u);
    // Windows NT 4.0 cannot say which process a service runs in.
    testbed::ProcAddressPatch missing(::GetModuleHandleA(nullptr), "QueryServiceStatusEx", nullptr);
    EXPECT_EQ(ServiceProcessId(manager.get(), runningName.c_str()), 0u);
}
