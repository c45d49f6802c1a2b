#include "runwrap/HealthProbe.h"

#include "runwrap/ErrorText.h"

#include <new>

namespace corvel::runwrap {

// Held by the probe and its thread; the last one to let go frees it.
struct HealthProbe::Shared {
    HealthTarget target;
    std::vector<wchar_t> environment;
    HealthCommandContext context;
    DWORD dwTimeoutMs = 0;
    bool bPassed = false;
    std::wstring strReason;
    LONG nRefs = 2;

    void Release() noexcept
    {
        if (::InterlockedDecrement(&nRefs) == 0)
            delete this;
    }
};

HealthProbe::~HealthProbe()
{
    if (m_pShared)
        m_pShared->Release();
}

DWORD WINAPI HealthProbe::Main(void* param)
{
    auto* shared = static_cast<Shared*>(param);
    shared->bPassed = RunHealthCheck(shared->target, shared->context, shared->dwTimeoutMs, shared->strReason);
    shared->Release();
    return 0;
}

bool HealthProbe::Start(const HealthTarget& target, const std::vector<wchar_t>& environment,
                        const std::wstring& directory, DWORD timeoutMs, std::wstring& reason)
{
    auto* shared = new (std::nothrow) Shared;
    if (!shared) {
        reason = ErrorText(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    try {
        shared->target = target;
        shared->environment = environment;
        shared->context.strDirectory = directory;
    } catch (...) {
        delete shared;
        reason = ErrorText(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    shared->context.pEnvironment = shared->environment.empty() ? nullptr : shared->environment.data();
    shared->dwTimeoutMs = timeoutMs;
    m_hThread.reset(::CreateThread(nullptr, 0, Main, shared, 0, nullptr));
    if (!m_hThread) {
        reason = L"the check's thread cannot be started: " + ErrorText(::GetLastError());
        delete shared;
        return false;
    }
    m_pShared = shared;
    return true;
}

bool HealthProbe::Passed(std::wstring& reason) const
{
    if (!m_pShared)
        return false;
    if (!m_pShared->bPassed)
        reason = m_pShared->strReason;
    return m_pShared->bPassed;
}

} // namespace corvel::runwrap
