#include "service/ServiceInfo.h"

#include "platform/Handles.h"

CServiceInfo::CServiceInfo(const ENUM_SERVICE_STATUSA& entry)
    : m_strName(entry.lpServiceName ? entry.lpServiceName : ""),
      m_strDisplayName(entry.lpDisplayName ? entry.lpDisplayName : ""),
      m_dwServiceType(entry.ServiceStatus.dwServiceType),
      m_dwCurrentState(entry.ServiceStatus.dwCurrentState),
      m_dwControlsAccepted(entry.ServiceStatus.dwControlsAccepted)
{
}

CServiceInfo::CServiceInfo(const char* name) : m_strName(name ? name : "") {}

CServiceInfo::CServiceInfo(const CServiceInfo& other)
    : m_strName(other.m_strName),
      m_strDisplayName(other.m_strDisplayName),
      m_strComputer(other.m_strComputer),
      m_dwServiceType(other.m_dwServiceType),
      m_dwCurrentState(other.m_dwCurrentState),
      m_dwControlsAccepted(other.m_dwControlsAccepted)
{
}

CServiceInfo& CServiceInfo::operator=(const CServiceInfo& other)
{
    if (this != &other) {
        CServiceInfo copy(other);
        *this = std::move(copy);
    }
    return *this;
}

const char* CServiceInfo::StateName(DWORD state) noexcept
{
    switch (state) {
    case SERVICE_STOPPED: return "Stopped";
    case SERVICE_START_PENDING: return "Start pending";
    case SERVICE_STOP_PENDING: return "Stop pending";
    case SERVICE_RUNNING: return "Running";
    case SERVICE_CONTINUE_PENDING: return "Continue pending";
    case SERVICE_PAUSE_PENDING: return "Pause pending";
    case SERVICE_PAUSED: return "Paused";
    default: return "Unknown";
    }
}

const char* CServiceInfo::GetStateName() const noexcept { return StateName(m_dwCurrentState); }

bool CServiceInfo::RefreshStatus(SC_HANDLE hManager)
{
    corvel::UniqueScHandle service(::OpenServiceA(hManager, m_strName.c_str(), SERVICE_QUERY_STATUS));
    if (!service)
        return false;
    SERVICE_STATUS status{};
    if (!::QueryServiceStatus(service.get(), &status))
        return false;
    m_dwServiceType = status.dwServiceType;
    m_dwCurrentState = status.dwCurrentState;
    m_dwControlsAccepted = status.dwControlsAccepted;
    m_dwWin32ExitCode = status.dwWin32ExitCode;
    return true;
}
