#pragma once
// Services of the test service program (tests/programs/testsvc), registered
// with Wine's real service manager under names of their own and removed again.
#include <windows.h>
#include <string>

namespace testbed {

class TestService {
public:
    // Registers testsvc.exe with `args` (its behaviour, see testsvc's main.cpp)
    // under a unique name made from `tag`. The display name is the name with
    // " display" appended unless `displayName` is given.
    explicit TestService(const std::string& args = "", const char* tag = "svc",
                         DWORD startType = SERVICE_DEMAND_START, const char* displayName = nullptr);
    // Ends the service's process if it runs and deletes the service.
    ~TestService();
    TestService(const TestService&) = delete;
    TestService& operator=(const TestService&) = delete;

    bool valid() const noexcept { return m_bCreated; }
    const std::string& Name() const noexcept { return m_strName; }
    const std::string& DisplayName() const noexcept { return m_strDisplayName; }

    // Direct service manager calls, independent of the plugin's code.
    bool Start();
    DWORD State();
    SERVICE_STATUS Status();
    // Polls the state until it is `state` or the bound runs out.
    bool WaitForState(DWORD state, DWORD timeoutMs = 15000);

private:
    std::string m_strName;
    std::string m_strDisplayName;
    bool m_bCreated = false;
};

// A service name no other test (or earlier run) uses.
std::string UniqueServiceName(const char* tag);
// Deletes services left by a crashed run of the test bed.
void DeleteLeftoverServices();

} // namespace testbed
