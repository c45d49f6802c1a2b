// Start, continue, pause and stop one service, and wait until the service
// manager reports the state asked for, telling the report how it goes.
#include "service/ServiceInfo.h"

#include "platform/ErrorCode.h"
#include "platform/Handles.h"
#include "service/ControlReport.h"

namespace {

// A fixed budget: the wait hint and check point the service reports play no part.
constexpr int kPolls = 20;
constexpr DWORD kAppearMs = 200;
constexpr DWORD kPollMs = 500;

bool SendControl(SC_HANDLE hService, DWORD dwControl) noexcept
{
    SERVICE_STATUS status{};
    return ::ControlService(hService, dwControl, &status) != FALSE;
}

// Opens the service, sends one request and, only when it was accepted, waits
// for the target state. The service stays open during the wait.
template <class Request>
DWORD Control(CServiceInfo& service, SC_HANDLE hManager, DWORD dwAccess, DWORD dwTargetState, IControlReport& report,
              Request send)
{
    corvel::UniqueScHandle hService(::OpenServiceW(hManager, service.m_strName.c_str(), dwAccess));
    if (!hService)
        return corvel::LastFailureCode();
    if (!send(hService.get()))
        return corvel::LastFailureCode();
    return service.WaitForState(hManager, dwTargetState, report);
}

} // namespace

DWORD CServiceInfo::Start(SC_HANDLE hManager, IControlReport& report)
{
    // The record's state decides, as it stands: a paused service is continued.
    const bool bContinue = m_dwCurrentState == SERVICE_PAUSED;
    std::vector<const wchar_t*> arguments;
    for (const std::wstring& argument : m_StartArguments)
        arguments.push_back(argument.c_str());
    return Control(*this, hManager, SERVICE_START | SERVICE_PAUSE_CONTINUE | SERVICE_QUERY_STATUS, SERVICE_RUNNING,
                   report, [bContinue, &arguments](SC_HANDLE hService) {
                       return bContinue ? SendControl(hService, SERVICE_CONTROL_CONTINUE)
                                        : ::StartServiceW(hService, static_cast<DWORD>(arguments.size()),
                                                          arguments.empty() ? nullptr : arguments.data()) != FALSE;
                   });
}

DWORD CServiceInfo::Pause(SC_HANDLE hManager, IControlReport& report)
{
    return Control(*this, hManager, SERVICE_PAUSE_CONTINUE | SERVICE_QUERY_STATUS, SERVICE_PAUSED, report,
                   [](SC_HANDLE hService) { return SendControl(hService, SERVICE_CONTROL_PAUSE); });
}

DWORD CServiceInfo::Stop(SC_HANDLE hManager, IControlReport& report)
{
    return Control(*this, hManager, SERVICE_STOP | SERVICE_QUERY_STATUS, SERVICE_STOPPED, report,
                   [](SC_HANDLE hService) { return SendControl(hService, SERVICE_CONTROL_STOP); });
}

DWORD CServiceInfo::WaitForState(SC_HANDLE hManager, DWORD dwTargetState, IControlReport& report)
{
    DWORD result = 0;
    int nTriesLeft = kPolls;

    report.BeginWait(*this, dwTargetState);
    bool bCancelled = report.Pause(kAppearMs);

    // A cancel ends the wait at once with 0; the service goes on with its transition.
    while (!bCancelled && m_dwCurrentState != dwTargetState && !(bCancelled = report.Pause(kPollMs))) {
        if (!RefreshStatus(hManager)) {
            result = corvel::LastFailureCode();
            break;
        }
        // Before the state: a service that reached the target with an exit
        // code still failed.
        if (m_dwWin32ExitCode != 0) {
            result = corvel::ErrorFromWin32(m_dwWin32ExitCode);
            break;
        }
        report.Step();
        // Running out of tries leaves the service pending; that is no error.
        if (--nTriesLeft == 0)
            break;
    }

    if (!bCancelled)
        report.Finished();
    report.EndWait();
    return result;
}
