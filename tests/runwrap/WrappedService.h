#pragma once
// Services of runwrap.exe, registered with Wine's real service manager the way
// the plugin installs an application: the wrapper as the executable, the
// application in the service's Parameters key. Removed again in the destructor.
#include "platform/Handles.h"

#include <string>
#include <vector>

namespace wraptest {

struct ParamValue {
    const char* pszName;
    DWORD dwType;
    std::string strData; // a text (UTF-8) without its NUL, a list, or the value's bytes
};
// Writes the value into the Parameters key `key`.
void SetParamValue(HKEY key, const ParamValue& value);
ParamValue DwordValue(const char* name, DWORD value);
ParamValue ListValue(const char* name, const std::vector<std::string>& entries);

// The wrapper of this build: runwrap.exe, or runwrap64.exe in the 64-bit tree.
std::string WrapperPath();

// A service name no other test, and no earlier run, uses.
std::string UniqueServiceName();

class WrappedService {
public:
    explicit WrappedService(const std::vector<ParamValue>& values) : WrappedService(values, WrapperPath()) {}
    // Under `wrapper` in place of this build's.
    WrappedService(const std::vector<ParamValue>& values, const std::string& wrapper);
    // Takes over a service someone else registered under `name`.
    explicit WrappedService(std::string name);
    // Stops the service if it runs (bounded) and deletes it.
    ~WrappedService();
    WrappedService(const WrappedService&) = delete;
    WrappedService& operator=(const WrappedService&) = delete;

    bool valid() const noexcept { return static_cast<bool>(m_hService); }
    const std::string& Name() const noexcept { return m_strName; }

    // StartServiceA; on false its error is left in GetLastError.
    bool Start();
    bool Stop();
    SERVICE_STATUS_PROCESS Status();
    // Polls the status until its state is `state` or the bound runs out;
    // every status read is added to `seen` when given.
    bool WaitForState(DWORD state, DWORD timeoutMs, std::vector<SERVICE_STATUS_PROCESS>* seen = nullptr);

private:
    std::string m_strName;
    corvel::UniqueScHandle m_hManager;
    corvel::UniqueScHandle m_hService;
};

} // namespace wraptest
