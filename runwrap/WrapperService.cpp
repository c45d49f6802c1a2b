#include "runwrap/WrapperService.h"

#include "runwrap/AppJob.h"
#include "runwrap/AppSettings.h"
#include "runwrap/CommandLine.h"
#include "runwrap/Environment.h"
#include "runwrap/ErrorText.h"
#include "runwrap/OutputCapture.h"
#include "runwrap/Reasons.h"
#include "runwrap/RestartBackoff.h"
#include "runwrap/StatusReporter.h"

#include <cstdio>
#include <memory>

namespace corvel::runwrap {

namespace {

// How long the forced end of the job may take.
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
        if (job.WaitUntilEmpty(timeoutMs - waited < kCheckpointMs ? timeoutMs - waited : kCheckpointMs))
            return true;
        status.Pending(SERVICE_STOP_PENDING, kWaitHintMs);
    }
    return job.WaitUntilEmpty(0);
}

// Ends the job while the service stops; true when it had to be ended by
// force after the application was asked to end and did not within stopMs.
bool EndJob(AppJob& job, StatusReporter& status, bool askFirst, DWORD stopMs)
{
    status.Pending(SERVICE_STOP_PENDING, kWaitHintMs);
    if (askFirst) {
        job.RequestEnd();
        if (WaitUntilEmpty(job, status, stopMs))
            return false;
    }
    job.Terminate();
    WaitUntilEmpty(job, status, kForcedEndMs);
    return askFirst;
}

bool SameFile(const std::string& a, const std::string& b)
{
    char fullA[MAX_PATH] = {}, fullB[MAX_PATH] = {};
    DWORD na = ::GetFullPathNameA(a.c_str(), MAX_PATH, fullA, nullptr);
    DWORD nb = ::GetFullPathNameA(b.c_str(), MAX_PATH, fullB, nullptr);
    if (na == 0 || na >= MAX_PATH || nb == 0 || nb >= MAX_PATH)
        return ::lstrcmpiA(a.c_str(), b.c_str()) == 0;
    return ::lstrcmpiA(fullA, fullB) == 0;
}

// Large codes are status values, which users know in hex.
std::string CodeText(DWORD code)
{
    char text[32] = {};
    std::snprintf(text, sizeof(text), code > 0xFFFF ? "%lu (0x%08lX)" : "%lu", static_cast<unsigned long>(code),
                  static_cast<unsigned long>(code));
    return text;
}

class Service {
public:
    Service(const char* name, StatusReporter& status, HANDLE stopEvent)
        : m_strName(name), m_status(status), m_hStop(stopEvent), m_reasons(name)
    {
    }

    StopResult Run()
    {
        std::string why;
        if (DWORD e = ReadAppSettings(m_strName.c_str(), m_settings, why)) {
            OpenReasonLog();
            return {Failed(e, why)};
        }
        if (DWORD e = OpenLogs())
            return {e};
        std::vector<char> environment;
        if (!m_settings.environment.empty()) {
            if (DWORD e = BuildEnvironment(m_settings.environment, environment))
                return {Failed(e, "AppEnvironmentExtra cannot be expanded: " + ErrorText(e))};
        }
        LaunchLine line;
        if (DWORD e = BuildLaunchLine(m_settings.strApplication, m_settings.strParameters,
                                      m_settings.strDirectory, line))
            return {Failed(e, "the application " + m_settings.strApplication + " cannot be run: " + ErrorText(e))};

        RestartBackoff backoff(m_settings.dwThrottleMs);
        for (bool first = true;; first = false) {
            OutputCapture capture;
            if (m_pOut || m_pErr) {
                if (DWORD e = capture.Start(m_pOut, m_pErr))
                    return {Failed(e, "the application's output cannot be captured: " + ErrorText(e))};
            }
            LaunchOptions options;
            if (m_pOut || m_pErr) {
                options.hStdIn = capture.StdIn();
                options.hStdOut = capture.StdOut();
                options.hStdErr = capture.StdErr();
            }
            options.pEnvironment = environment.empty() ? nullptr : environment.data();
            options.dwPriorityClass = m_settings.dwPriorityClass;
            AppJob job;
            if (DWORD e = job.Start(line, options))
                return {Failed(e, "the application " + line.strProgram + " cannot be started: " + ErrorText(e))};
            capture.CloseWriteEnds();
            if (first)
                m_status.Running();
            const DWORD started = ::GetTickCount();

            HANDLE waits[] = {m_hStop, job.Process()};
            if (::WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0 + 1) {
                bool forced = EndJob(job, m_status, true, m_settings.dwStopMs);
                capture.Finish();
                if (forced)
                    m_reasons.Report(Reason::ForcedStop, EVENTLOG_WARNING_TYPE,
                                     "the application did not end within " + std::to_string(m_settings.dwStopMs) +
                                         " ms of the stop request and was ended");
                return {};
            }
            // The application ended by itself: what it started goes with it.
            const DWORD code = job.ExitCode();
            const DWORD ranMs = ::GetTickCount() - started;
            const ExitAction action = m_settings.exitPolicy.For(code);
            if (action == ExitAction::Stop) {
                EndJob(job, m_status, false, 0);
                capture.Finish();
                m_reasons.Report(Reason::Exited, code ? EVENTLOG_WARNING_TYPE : EVENTLOG_INFORMATION_TYPE,
                                 "the application exited with code " + CodeText(code) + "; the service stops");
                if (code == 0)
                    return {};
                return {ERROR_SERVICE_SPECIFIC_ERROR, code};
            }
            job.Terminate();
            job.WaitUntilEmpty(kForcedEndMs);
            capture.Finish();
            DWORD delay = backoff.DelayAfter(ranMs);
            m_reasons.Report(Reason::Restarting, code ? EVENTLOG_WARNING_TYPE : EVENTLOG_INFORMATION_TYPE,
                             "the application exited with code " + CodeText(code) + " after " +
                                 std::to_string(ranMs) + " ms; restarting it" +
                                 (delay ? " in " + std::to_string(delay) + " ms" : std::string()));
            // A stop request during the delay stops the service at once.
            if (::WaitForSingleObject(m_hStop, delay) == WAIT_OBJECT_0)
                return {};
        }
    }

private:
    DWORD Failed(DWORD error, const std::string& why)
    {
        m_reasons.Report(Reason::StartFailed, EVENTLOG_ERROR_TYPE, "the service cannot start: " + why);
        return error;
    }

    // The AppStderr log alone, for the reason a start fails before the
    // logs are opened.
    void OpenReasonLog()
    {
        if (m_settings.strStderr.empty())
            return;
        m_pErrOwn = std::make_unique<LogFile>(m_settings.strStderr, m_settings.rotation);
        if (m_pErrOwn->Open() == 0)
            m_reasons.SetLog(m_pErrOwn.get());
    }

    // AppStderr first, so that a failing AppStdout is told there.
    DWORD OpenLogs()
    {
        const std::string& out = m_settings.strStdout;
        const std::string& err = m_settings.strStderr;
        if (!err.empty()) {
            m_pErrOwn = std::make_unique<LogFile>(err, m_settings.rotation);
            if (DWORD e = m_pErrOwn->Open())
                return Failed(e, "AppStderr " + err + " cannot be opened: " + ErrorText(e));
            m_pErr = m_pErrOwn.get();
            m_reasons.SetLog(m_pErr);
        }
        if (out.empty())
            return 0;
        if (m_pErr && SameFile(out, err)) {
            m_pOut = m_pErr;
            return 0;
        }
        m_pOutOwn = std::make_unique<LogFile>(out, m_settings.rotation);
        if (DWORD e = m_pOutOwn->Open())
            return Failed(e, "AppStdout " + out + " cannot be opened: " + ErrorText(e));
        m_pOut = m_pOutOwn.get();
        return 0;
    }

    std::string m_strName;
    StatusReporter& m_status;
    HANDLE m_hStop;
    ReasonLog m_reasons;
    AppSettings m_settings;
    std::unique_ptr<LogFile> m_pOutOwn;
    std::unique_ptr<LogFile> m_pErrOwn;
    LogFile* m_pOut = nullptr;
    LogFile* m_pErr = nullptr;
};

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
    RegisterEventMessages();
    StopResult result;
    try {
        // The job and its processes are gone before STOPPED is reported: the
        // service manager may end this process as soon as it sees it.
        Service service(name, status, stopEvent.get());
        result = service.Run();
    } catch (...) {
        result = {ERROR_NOT_ENOUGH_MEMORY};
    }
    status.Stopped(result.dwWin32, result.dwSpecific);
}

} // namespace corvel::runwrap
