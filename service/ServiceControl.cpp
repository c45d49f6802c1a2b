// Start, continue, pause and stop one service, and wait with the progress
// window until the service manager reports the state asked for.
#include "service/ServiceInfo.h"

#include "platform/ErrorCode.h"
#include "platform/Handles.h"
#include "res/StringIds.h"
#include "ui/ProgressDlg.h"
#include "ui/Strings.h"

namespace {

// A fixed budget: the wait hint and check point the service reports play no part.
constexpr int kPolls = 20;
constexpr DWORD kAppearMs = 200;
constexpr DWORD kPollMs = 500;
constexpr DWORD kFullBarMs = 200;

UINT MessageIdFor(DWORD dwTargetState) noexcept
{
    switch (dwTargetState) {
    case SERVICE_STOPPED: return IDS_STOPPING;
    case SERVICE_RUNNING: return IDS_STARTING;
    case SERVICE_PAUSED: return IDS_PAUSING;
    default: return 0;
    }
}

bool SendControl(SC_HANDLE hService, DWORD dwControl) noexcept
{
    SERVICE_STATUS status{};
    return ::ControlService(hService, dwControl, &status) != FALSE;
}

// Opens the service, sends one request and, only when it was accepted, waits
// for the target state. The service stays open during the wait.
template <class Request>
DWORD Control(CServiceInfo& service, SC_HANDLE hManager, DWORD dwAccess, DWORD dwTargetState, Request send)
{
    corvel::UniqueScHandle hService(::OpenServiceW(hManager, service.m_strName.c_str(), dwAccess));
    if (!hService)
        return corvel::LastFailureCode();
    if (!send(hService.get()))
        return corvel::LastFailureCode();
    return service.WaitForState(hManager, dwTargetState);
}

} // namespace

DWORD CServiceInfo::Start(SC_HANDLE hManager)
{
    // The record's state decides, as it stands: a paused service is continued.
    const bool bContinue = m_dwCurrentState == SERVICE_PAUSED;
    return Control(*this, hManager, SERVICE_START | SERVICE_PAUSE_CONTINUE | SERVICE_QUERY_STATUS, SERVICE_RUNNING,
                   [bContinue](SC_HANDLE hService) {
                       return bContinue ? SendControl(hService, SERVICE_CONTROL_CONTINUE)
                                        : ::StartServiceW(hService, 0, nullptr) != FALSE;
                   });
}

DWORD CServiceInfo::Pause(SC_HANDLE hManager)
{
    return Control(*this, hManager, SERVICE_PAUSE_CONTINUE | SERVICE_QUERY_STATUS, SERVICE_PAUSED,
                   [](SC_HANDLE hService) { return SendControl(hService, SERVICE_CONTROL_PAUSE); });
}

DWORD CServiceInfo::Stop(SC_HANDLE hManager)
{
    return Control(*this, hManager, SERVICE_STOP | SERVICE_QUERY_STATUS, SERVICE_STOPPED,
                   [](SC_HANDLE hService) { return SendControl(hService, SERVICE_CONTROL_STOP); });
}

DWORD CServiceInfo::WaitForState(SC_HANDLE hManager, DWORD dwTargetState)
{
    DWORD result = 0;
    int nTriesLeft = kPolls;

    CProgressDlg progress(FormatResString(MessageIdFor(dwTargetState), m_strDisplayName.c_str()));
    progress.Show();
    progress.SleepUnlessCancelled(kAppearMs);

    // A cancel ends the wait at once with 0; the service goes on with its transition.
    while (m_dwCurrentState != dwTargetState && !progress.SleepUnlessCancelled(kPollMs)) {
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
        progress.StepIt();
        // Running out of tries leaves the service pending; that is no error.
        if (--nTriesLeft == 0)
            break;
    }

    if (!progress.IsCancelled() && progress.Window()) {
        progress.SetFull();
        progress.SleepUnlessCancelled(kFullBarMs);
        progress.Finish();
    }
    progress.Close();
    return result;
}
