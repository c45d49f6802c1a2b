#include "service/ServiceInfo.h"

#include "platform/Handles.h"
#include "service/StateName.h"

CServiceInfo::CServiceInfo(const ENUM_SERVICE_STATUS_PROCESSW& entry)
    : m_strName(entry.lpServiceName ? entry.lpServiceName : L""),
      m_strDisplayName(entry.lpDisplayName ? entry.lpDisplayName : L""),
      m_dwServiceType(entry.ServiceStatusProcess.dwServiceType),
      m_dwCurrentState(entry.ServiceStatusProcess.dwCurrentState),
      m_dwControlsAccepted(entry.ServiceStatusProcess.dwControlsAccepted),
      m_dwProcessId(entry.ServiceStatusProcess.dwProcessId)
{
}

// This entry form carries no process id, so m_dwProcessId stays 0 even for a running service.
CServiceInfo::CServiceInfo(const ENUM_SERVICE_STATUSW& entry)
    : m_strName(entry.lpServiceName ? entry.lpServiceName : L""),
      m_strDisplayName(entry.lpDisplayName ? entry.lpDisplayName : L""),
      m_dwServiceType(entry.ServiceStatus.dwServiceType),
      m_dwCurrentState(entry.ServiceStatus.dwCurrentState),
      m_dwControlsAccepted(entry.ServiceStatus.dwControlsAccepted)
{
}

// The state stays 0, which is no SERVICE_ state, so GetStateName gives "Unknown" until
// RefreshStatus succeeds.
CServiceInfo::CServiceInfo(const wchar_t* name) : m_strName(name ? name : L"") {}

CServiceInfo::CServiceInfo(const CServiceInfo& other)
    : m_strName(other.m_strName),
      m_strDisplayName(other.m_strDisplayName),
      m_strComputer(other.m_strComputer),
      m_dwServiceType(other.m_dwServiceType),
      m_dwCurrentState(other.m_dwCurrentState),
      m_dwControlsAccepted(other.m_dwControlsAccepted),
      m_dwProcessId(other.m_dwProcessId)
{
}

CServiceInfo& CServiceInfo::operator=(const CServiceInfo& other)
{
    // Moving from a fresh copy also resets what the copy constructor leaves out: a binary path
    // read earlier into this record becomes empty. Without the test, self-assignment would wipe
    // the record's own configuration.
    if (this != &other) {
        CServiceInfo copy(other);
        *this = std::move(copy);
    }
    return *this;
}

const wchar_t* CServiceInfo::StateName(DWORD state) noexcept { return corvel::ServiceStateName(state); }

const wchar_t* CServiceInfo::GetStateName() const noexcept { return StateName(m_dwCurrentState); }

bool CServiceInfo::RefreshStatus(SC_HANDLE hManager)
{
    corvel::UniqueScHandle service(::OpenServiceW(hManager, m_strName.c_str(), SERVICE_QUERY_STATUS));
    if (!service)
        return false;
    SERVICE_STATUS status{};
    if (!::QueryServiceStatus(service.get(), &status))
        return false;
    m_dwServiceType = status.dwServiceType;
    m_dwCurrentState = status.dwCurrentState;
    m_dwControlsAccepted = status.dwControlsAccepted;
    // WaitForState takes a nonzero code here as a failure, even when the target state was reached.
    m_dwWin32ExitCode = status.dwWin32ExitCode;
    return true;
}
