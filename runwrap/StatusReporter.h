#pragma once
// The service's status as the service manager sees it. Only the service's
// own thread reports, so the checkpoint needs no lock.
#include <windows.h>

namespace corvel::runwrap {

class StatusReporter {
public:
    explicit StatusReporter(SERVICE_STATUS_HANDLE handle) noexcept;

    // START_PENDING or STOP_PENDING with the next checkpoint.
    void Pending(DWORD state, DWORD waitHintMs) noexcept;
    // `preshutdown`: the service also takes the preshutdown notice.
    void Running(bool preshutdown) noexcept;
    // `win32Error` 0 for a clean stop; ERROR_SERVICE_SPECIFIC_ERROR carries
    // `specificError`.
    void Stopped(DWORD win32Error, DWORD specificError = 0) noexcept;

private:
    void Report() noexcept;

    SERVICE_STATUS_HANDLE m_hStatus;
    SERVICE_STATUS m_status{};
};

} // namespace corvel::runwrap
