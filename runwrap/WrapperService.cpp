#include "runwrap/WrapperService.h"

#include "runwrap/AppJob.h"
#include "runwrap/AppSettings.h"
#include "runwrap/CommandLine.h"
#include "runwrap/StatusReporter.h"

namespace corvel::runwrap {

namespace {

// How long the application may take to end after being asked, and how long
// the forced end of the job may take.
constexpr DWORD kGraceMs = 5000;
constexpr DWORD kForcedEndMs = 5000;
// Checkpoints rise this often while the service stops.
constexpr DWORD kCheckpointMs = 500;
constexpr DWORD kWaitHintMs = 4 * kCheckpointMs;
constexpr DWORD kStartHintMs = 10000;

struct StopResult {
    DWORD dwWin32 = NO_ERROR;
    DWORD dwSpecific = 0;
};

// The handler runs on the dispatcher's thread; it only wakes the service's
// thread, which does all the reporting.
DWORD WINAPI ControlHandler(DWORD control, DWORD, LPVOID, LPVOID context)
{
    switch (control) {
    case SERVICE_CONTROL_STOP:
    case SERVICE_CONTROL_SHUTDOWN:
        ::SetEvent(static_cast<HANDLE>(context));
        return NO_ERROR;
    case SERVICE_CONTROL_INTERROGATE:
        return NO_ERROR;
    default:
        return ERROR_CALL_NOT_IMPLEMENTED;
    }
}

bool WaitUntilEmpty(AppJob& job, StatusReporter& status, DWORD timeoutMs)
{
    for (DWORD waited = 0; waited < timeoutMs; waited += kCheckpointMs) {
        if (job.WaitUntilEmpty(kCheckpointMs))
            return true;
        status.Pending(SERVICE_STOP_PENDING, kWaitHintMs);
    }
    return job.WaitUntilEmpty(0);
}

void EndJob(AppJob& job, StatusReporter& status, bool askFirst)
{
    status.Pending(SERVICE_STOP_PENDING, kWaitHintMs);
    if (askFirst) {
        job.RequestEnd();
        if (WaitUntilEmpty(job, status, kGraceMs))
            return;
    }
    job.Terminate();
    WaitUntilEmpty(job, status, kForcedEndMs);
}

StopResult Run(const char* serviceName, StatusReporter& status, HANDLE stopEvent)
{
    AppSettings settings;
    if (DWORD e = ReadAppSettings(serviceName, settings))
        return {e};
    LaunchLine line;
    if (DWORD e = BuildLaunchLine(settings.strApplication, settings.strParameters, settings.strDirectory, line))
        return {e};
    AppJob job;
    if (DWORD e = job.Start(line))
        return {e};
    status.Running();

    HANDLE waits[] = {stopEvent, job.Process()};
    if (::WaitForMultipleObjects(2, waits, FALSE, INFINITE) == WAIT_OBJECT_0 + 1) {
        // The application ended by itself: what it started goes with it, and
        // its failure becomes the service's.
        DWORD code = job.ExitCode();
        EndJob(job, status, false);
        if (code == 0)
            return {};
        return {ERROR_SERVICE_SPECIFIC_ERROR, code};
    }
    EndJob(job, status, true);
    return {};
}

} // namespace

void WINAPI ServiceMain(DWORD argc, LPSTR* argv)
{
    const char* name = argc > 0 && argv && argv[0] ? argv[0] : "";
    UniqueKernelHandle stopEvent(::CreateEventA(nullptr, TRUE, FALSE, nullptr));
    SERVICE_STATUS_HANDLE handle = ::RegisterServiceCtrlHandlerExA(name, ControlHandler, stopEvent.get());
    if (!handle)
        return;
    StatusReporter status(handle);
    if (!stopEvent) {
        status.Stopped(::GetLastError());
        return;
    }
    status.Pending(SERVICE_START_PENDING, kStartHintMs);
    StopResult result;
    try {
        // The job and its processes are gone before STOPPED is reported: the
        // service manager may end this process as soon as it sees it.
        result = Run(name, status, stopEvent.get());
    } catch (...) {
        result = {ERROR_NOT_ENOUGH_MEMORY};
    }
    status.Stopped(result.dwWin32, result.dwSpecific);
}

} // namespace corvel::runwrap
