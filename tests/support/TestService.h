#pragma once
// Services of the test service program (tests/programs/testsvc), registered
// with Wine's real service manager under names of their own and removed again.
//
// testsvc's options (in the binary path, or given to Start; later ones win):
//   --start-pending MS   START_PENDING for MS ms (rising check points, a wait
//                        hint) before RUNNING; default 0
//   --stop-pending MS    on stop, STOP_PENDING for MS ms before STOPPED
//   --pause-pending MS   on pause/continue, PAUSE_PENDING/CONTINUE_PENDING
//                        for MS ms
//   --exit CODE          at start reports STOPPED with dwWin32ExitCode CODE,
//                        after 250 ms of START_PENDING (StartServiceA succeeds
//                        as on Windows; the code shows in the status)
//   --exit-specific CODE the same with dwWin32ExitCode 1066 and
//                        dwServiceSpecificExitCode CODE
//   --refuse-stop        never accepts stop (a stop control fails with 1052)
//   --refuse-pause       does not accept pause/continue
//   --stuck-stop         on stop stays STOP_PENDING for good (the destructor
//                        ends its process)
//   --record FILE        (in the binary path) writes the start's arguments, one
//                        a line, to FILE before it runs; they are not options
// It accepts stop and pause/continue by default; user control 128
// (kControlQuit) stops it at once. An unknown option stops it with exit
// code 87.
#include <windows.h>
#include <string>
#include <vector>

namespace testbed {

class TestService {
public:
    // Registers testsvc.exe with `args` (its behaviour, see testsvc's main.cpp)
    // under a unique name made from `tag`. The display name is the name with
    // " display" appended unless `displayName` is given.
    explicit TestService(const std::string& args = "", const char* tag = "svc",
                         DWORD startType = SERVICE_DEMAND_START, const char* displayName = nullptr);
    // The same with a display name in UTF-16 (registered through the W
    // functions, so that it holds any character).
    TestService(const std::string& args, const char* tag, DWORD startType, const wchar_t* displayName);
    // Ends the service's process if it runs (the quit control, else the
    // process is killed: Wine's manager then keeps the last state it had) and
    // deletes the service.
    ~TestService();
    TestService(const TestService&) = delete;
    TestService& operator=(const TestService&) = delete;

    bool valid() const noexcept { return m_bCreated; }
    const std::string& Name() const noexcept { return m_strName; }
    // The display name in the ANSI code page: what an 8-bit caller sees.
    const std::string& DisplayName() const noexcept { return m_strDisplayName; }
    const std::wstring& WName() const noexcept { return m_strWideName; }
    const std::wstring& WDisplayName() const noexcept { return m_strWideDisplayName; }

    // Direct service manager calls, independent of the plugin's code.
    bool Start();
    // Start with arguments for the service's main function (testsvc options).
    bool Start(const std::vector<std::string>& args);
    // 0 or the error of StartServiceA / ControlService.
    DWORD StartError(const std::vector<std::string>& args = {});
    DWORD Control(DWORD control, SERVICE_STATUS* status = nullptr);
    DWORD State();
    SERVICE_STATUS Status();
    // The service's process, 0 when it has none.
    DWORD ProcessId();
    // Polls the state until it is `state` or the bound runs out.
    bool WaitForState(DWORD state, DWORD timeoutMs = 15000);

private:
    std::string m_strName;
    std::string m_strDisplayName;
    std::wstring m_strWideName;
    std::wstring m_strWideDisplayName;
    bool m_bCreated = false;

    void Create(const std::string& args, const char* tag, DWORD startType, const wchar_t* displayName);
};

// testsvc stops at once on this user control.
constexpr DWORD kControlQuit = 128;
// Every test service name starts with this.
constexpr const char kServicePrefix[] = "corveltest_";

// A service name no other test (or earlier run) uses.
std::string UniqueServiceName(const char* tag);
// Deletes services left by a crashed run of the test bed: test services whose
// creating process no longer runs. The first TestService of a process calls
// it.
void DeleteLeftoverServices();
// Ends the service's process if it runs and deletes the service; true when
// the service is gone or marked for deletion.
bool RemoveService(const std::string& name);

} // namespace testbed
