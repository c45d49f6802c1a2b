#pragma once
// One health check on a thread of its own, so that the service's thread
// answers a stop at once while a check waits for its timeout. A probe still
// running when it is dropped is left to end by its own timeout.
#include "platform/Handles.h"
#include "runwrap/HealthCheck.h"

#include <string>
#include <vector>

namespace corvel::runwrap {

class HealthProbe {
public:
    HealthProbe() = default;
    ~HealthProbe();
    HealthProbe(const HealthProbe&) = delete;
    HealthProbe& operator=(const HealthProbe&) = delete;

    // Starts the check; false when no thread could be made (the check then
    // counts as failed, with the reason).
    bool Start(const HealthTarget& target, const std::vector<wchar_t>& environment, const std::wstring& directory,
               DWORD timeoutMs, std::wstring& reason);
    // Signalled when the check is done.
    HANDLE Done() const noexcept { return m_hThread.get(); }
    // Once Done: whether it passed, and why not.
    bool Passed(std::wstring& reason) const;

private:
    struct Shared;
    static DWORD WINAPI Main(void* param);

    Shared* m_pShared = nullptr;
    UniqueKernelHandle m_hThread;
};

} // namespace corvel::runwrap
