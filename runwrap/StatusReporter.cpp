/*
 * Keeps one status record, which a change of state updates and sends whole to the service manager.
 * Changing fields are set again before sending, so no exit code or wait hint of an earlier state
 * remains.
 */
#include "runwrap/StatusReporter.h"

namespace corvel::runwrap {

StatusReporter::StatusReporter(SERVICE_STATUS_HANDLE handle) noexcept : m_hStatus(handle)
{
    m_status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
}

void StatusReporter::Pending(DWORD state, DWORD waitHintMs) noexcept
{
    // Progress is counted within one state: two START_PENDING reports carry 1 and 2, and the
    // STOP_PENDING after them starts at 1 again.
    if (m_status.dwCurrentState != state)
        m_status.dwCheckPoint = 0;
    m_status.dwCurrentState = state;
    // No controls are accepted while a start or stop is under way.
    m_status.dwControlsAccepted = 0;
    m_status.dwWin32ExitCode = NO_ERROR;
    m_status.dwServiceSpecificExitCode = 0;
    ++m_status.dwCheckPoint;
    m_status.dwWaitHint = waitHintMs;
    Report();
}

void StatusReporter::Running(bool preshutdown) noexcept
{
    m_status.dwCurrentState = SERVICE_RUNNING;
    m_status.dwControlsAccepted =
        SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN | (preshutdown ? SERVICE_ACCEPT_PRESHUTDOWN : 0);
    m_status.dwWin32ExitCode = NO_ERROR;
    m_status.dwServiceSpecificExitCode = 0;
    m_status.dwCheckPoint = 0;
    m_status.dwWaitHint = 0;
    Report();
}

void StatusReporter::Stopped(DWORD win32Error, DWORD specificError) noexcept
{
    m_status.dwCurrentState = SERVICE_STOPPED;
    m_status.dwControlsAccepted = 0;
    m_status.dwWin32ExitCode = win32Error;
    // The service manager reads this field only with ERROR_SERVICE_SPECIFIC_ERROR.
    m_status.dwServiceSpecificExitCode = win32Error == ERROR_SERVICE_SPECIFIC_ERROR ? specificError : 0;
    m_status.dwCheckPoint = 0;
    m_status.dwWaitHint = 0;
    Report();
}

void StatusReporter::Report() noexcept { ::SetServiceStatus(m_hStatus, &m_status); }

} // namespace corvel::runwrap
