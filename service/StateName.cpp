#include "service/StateName.h"

namespace corvel {

const wchar_t* ServiceStateName(DWORD state) noexcept
{
    switch (state) {
    case SERVICE_STOPPED: return L"Stopped";
    case SERVICE_START_PENDING: return L"Start pending";
    case SERVICE_STOP_PENDING: return L"Stop pending";
    case SERVICE_RUNNING: return L"Running";
    case SERVICE_CONTINUE_PENDING: return L"Continue pending";
    case SERVICE_PAUSE_PENDING: return L"Pause pending";
    case SERVICE_PAUSED: return L"Paused";
    default: return L"Unknown";
    }
}

} // namespace corvel
