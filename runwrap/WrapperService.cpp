#include "runwrap/WrapperService.h"

#include "platform/Handles.h"
#include "runwrap/AppJob.h"
#include "runwrap/AppSettings.h"
#include "runwrap/CommandLine.h"
#include "runwrap/Environment.h"
#include "runwrap/ErrorText.h"
#include "runwrap/OutputCapture.h"
#include "runwrap/Preshutdown.h"
#include "runwrap/Reasons.h"
#include "runwrap/RestartBackoff.h"
#include "runwrap/StatusReporter.h"

#include <cwchar>
#include <memory>

namespace corvel::runwrap {

namespace {

// Checkpoints rise this often while the service starts or stops.
constexpr DWORD kCheckpointMs = 500;
constexpr DWORD kWaitHintMs = 4 * kCheckpointMs;
// How long the forced end of the job, the drain of the output into the logs
// after the application has ended, and the cancelling of a write stuck on
// the disk may take.
constexpr DWORD kForcedEndMs = 3000;
constexpr DWORD kDrainMs = 5000;
constexpr DWORD kCancelMs = 500;
// Room for the reasons' lines (each waits at most a second) and the rest.
constexpr DWORD kReasonsMs = 3000;
// At a shutdown the system does not announce (no preshutdown), what the
// application and the drain get: Windows gives all services a few seconds.
constexpr DWORD kShutdownGraceMs = 1500;
constexpr DWORD kShutdownDrainMs = 1000;

// What the dispatcher's thread tells the service's thread.
struct Controls {
    HANDLE hStop = nullptr;
    volatile LONG lShutdown = 0; // the system goes down without preshutdown
};

// The one service of the process; the handler may run until the process
// ends.
Controls g_controls;

DWORD WINAPI ControlHandler(DWORD control, DWORD, LPVOID, LPVOID context)
{
    auto* controls = static_cast<Controls*>(context);
    switch (control) {
    case SERVICE_CONTROL_SHUTDOWN:
        ::InterlockedExchange(&controls->lShutdown, 1);
        ::SetEvent(controls->hStop);
        return NO_ERROR;
    case SERVICE_CONTROL_STOP:
    case SERVICE_CONTROL_PRESHUTDOWN:
        // Preshutdown comes while the system still waits for services: the
        // whole stop sequence fits.
        ::SetEvent(controls->hStop);
        return NO_ERROR;
    case SERVICE_CONTROL_INTERROGATE:
        return NO_ERROR;
    default:
        return ERROR_CALL_NOT_IMPLEMENTED;
    }
}

bool SameFile(const std::wstring& a, const std::wstring& b)
{
    wchar_t fullA[MAX_PATH] = {}, fullB[MAX_PATH] = {};
    DWORD na = ::GetFullPathNameW(a.c_str(), MAX_PATH, fullA, nullptr);
    DWORD nb = ::GetFullPathNameW(b.c_str(), MAX_PATH, fullB, nullptr);
    if (na == 0 || na >= MAX_PATH || nb == 0 || nb >= MAX_PATH)
        return ::lstrcmpiW(a.c_str(), b.c_str()) == 0;
    return ::lstrcmpiW(fullA, fullB) == 0;
}

// Large codes are status values, which users know in hex.
std::wstring CodeText(DWORD code)
{
    wchar_t text[32] = {};
    std::swprintf(text, std::size(text), code > 0xFFFF ? L"%lu (0x%08lX)" : L"%lu", static_cast<unsigned long>(code),
                  static_cast<unsigned long>(code));
    return text;
}

std::wstring Ms(DWORD ms) { return std::to_wstring(ms) + L" ms"; }

struct StopResult {
    DWORD dwWin32 = NO_ERROR;
    DWORD dwSpecific = 0;
};

// How an end of the application went.
struct Ending {
    bool bForced = false;   // it did not end when asked and was ended
    bool bSurvived = false; // it could not be ended at all
    DWORD dwEndError = 0;
    bool bDrained = true;   // all its output reached the logs
};

class Service {
public:
    Service(std::wstring name, StatusReporter& status, Controls& controls)
        : m_strName(std::move(name)), m_status(status), m_controls(controls), m_reasons(m_strName)
    {
    }
    ~Service()
    {
        // A write still running may use the logs until the process ends.
        if (m_bKeepLogs || m_reasons.LeftWriteRunning()) {
            m_pOutOwn.release();
            m_pErrOwn.release();
        }
    }
    Service(const Service&) = delete;
    Service& operator=(const Service&) = delete;

    StopResult Run()
    {
        const Environment service = Environment::OfService();
        std::wstring why;
        if (DWORD e = ReadAppSettings(m_strName, service, m_settings, why)) {
            OpenReasonLog();
            return {Failed(e, why)};
        }
        m_status.Pending(SERVICE_START_PENDING, kWaitHintMs);
        if (DWORD e = OpenLogs())
            return {e};
        m_status.Pending(SERVICE_START_PENDING, kWaitHintMs);
        // Each value is expanded against the service's own environment.
        Environment application = service;
        for (const auto& [name, value] : m_settings.environment)
            application.Set(name, service.Expand(value));
        const std::vector<wchar_t> block = application.Block();
        m_status.Pending(SERVICE_START_PENDING, kWaitHintMs);
        LaunchLine line;
        if (DWORD e = BuildLaunchLine(m_settings.strApplication, m_settings.strParameters, m_settings.strDirectory,
                                      line))
            return {Failed(e, L"the application " + m_settings.strApplication + L" cannot be run: " +
                                  LaunchErrorText(e))};
        m_bPreshutdown = EnsurePreshutdownTime(m_strName, PreshutdownTimeFor(m_settings.dwStopMs));

        RestartBackoff backoff(m_settings.dwThrottleMs);
        std::wstring lastFailure;
        for (bool first = true;;) {
            OutputCapture capture;
            AppJob job;
            std::wstring failure;
            if (DWORD e = Launch(line, block.data(), capture, job, failure)) {
                if (first)
                    return {Failed(e, failure)};
                // A restart whose launch fails (the program being replaced)
                // tries again with the same back-off, telling once per reason.
                DWORD delay = backoff.DelayAfterFailedLaunch();
                if (failure != lastFailure)
                    m_reasons.Report(Reason::Restarting, EVENTLOG_WARNING_TYPE,
                                     failure + L"; trying again in " + Ms(delay) +
                                         L", then with growing delays up to " + Ms(RestartBackoff::kLongestMs));
                lastFailure = failure;
                if (::WaitForSingleObject(m_controls.hStop, delay) == WAIT_OBJECT_0)
                    return {};
                continue;
            }
            if (!lastFailure.empty())
                m_reasons.Report(Reason::Restarting, EVENTLOG_INFORMATION_TYPE,
                                 L"the application " + line.strProgram + L" has started again");
            lastFailure.clear();
            if (first)
                m_status.Running(m_bPreshutdown);
            first = false;
            const DWORD started = ::GetTickCount();

            HANDLE waits[] = {m_controls.hStop, job.Process()};
            if (::WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0 + 1) {
                Stop(job, capture);
                return {};
            }
            // The application ended by itself: what it started goes with it.
            const DWORD code = job.ExitCode();
            const DWORD ranMs = ::GetTickCount() - started;
            const ExitAction action = m_settings.exitPolicy.For(code);
            const WORD type = code ? EVENTLOG_WARNING_TYPE : EVENTLOG_INFORMATION_TYPE;
            if (action == ExitAction::Stop) {
                m_status.Pending(SERVICE_STOP_PENDING, kWaitHintMs);
                Ending ending = End(job, capture, false, 0, kDrainMs, true);
                m_reasons.Report(Reason::Exited, type,
                                 L"the application exited with code " + CodeText(code) + L"; the service stops");
                ReportEnding(ending, 0);
                if (code == 0)
                    return {};
                return {ERROR_SERVICE_SPECIFIC_ERROR, code};
            }
            Ending ending = End(job, capture, false, 0, kDrainMs, false);
            DWORD delay = backoff.DelayAfter(ranMs);
            m_reasons.Report(Reason::Restarting, type,
                             L"the application exited with code " + CodeText(code) + L" after " + Ms(ranMs) +
                                 L"; restarting it" + (delay ? L" in " + Ms(delay) : std::wstring()));
            ReportEnding(ending, 0);
            // A stop request during the delay stops the service at once.
            if (::WaitForSingleObject(m_controls.hStop, delay) == WAIT_OBJECT_0)
                return {};
        }
    }

private:
    static std::wstring LaunchErrorText(DWORD e)
    {
        return e == ERROR_BAD_EXE_FORMAT ? L"it is a folder or no program (" + std::to_wstring(e) + L")"
                                         : ErrorText(e);
    }

    DWORD Launch(const LaunchLine& line, const wchar_t* environment, OutputCapture& capture, AppJob& job,
                 std::wstring& failure)
    {
        const bool logs = m_pOut || m_pErr;
        if (logs) {
            if (DWORD e = capture.Start(m_pOut, m_pErr, !m_settings.rotation.Rotates())) {
                failure = L"the application's output cannot be captured: " + ErrorText(e);
                return e;
            }
        }
        LaunchOptions options;
        if (logs) {
            options.hStdIn = capture.StdIn();
            options.hStdOut = capture.StdOut();
            options.hStdErr = capture.StdErr();
        }
        options.pEnvironment = environment;
        options.dwPriorityClass = m_settings.dwPriorityClass;
        if (DWORD e = job.Start(line, options)) {
            failure = L"the application " + line.strProgram + L" cannot be started: " + LaunchErrorText(e);
            return e;
        }
        capture.CloseWriteEnds();
        return 0;
    }

    void Stop(AppJob& job, OutputCapture& capture)
    {
        const bool fast = m_controls.lShutdown && !m_bPreshutdown;
        const DWORD graceMs = fast && m_settings.dwStopMs > kShutdownGraceMs ? kShutdownGraceMs : m_settings.dwStopMs;
        m_status.Pending(SERVICE_STOP_PENDING, kWaitHintMs);
        Ending ending = End(job, capture, true, graceMs, fast ? kShutdownDrainMs : kDrainMs, true);
        ReportEnding(ending, graceMs);
    }

    // Waits in checkpoint slices, reporting STOP_PENDING while `stopping`.
    template <class Done> bool WaitFor(Done done, DWORD timeoutMs, bool stopping)
    {
        for (DWORD waited = 0;; waited += kCheckpointMs) {
            DWORD slice = timeoutMs - waited < kCheckpointMs ? timeoutMs - waited : kCheckpointMs;
            if (done(slice))
                return true;
            if (waited + slice >= timeoutMs)
                return false;
            if (stopping)
                m_status.Pending(SERVICE_STOP_PENDING, kWaitHintMs);
        }
    }

    // Ends the job (asking first when `ask`, for `graceMs`) and drains its
    // output, each within its bound, whatever the application or the disk
    // does.
    Ending End(AppJob& job, OutputCapture& capture, bool ask, DWORD graceMs, DWORD drainMs, bool stopping)
    {
        Ending ending;
        auto empty = [&](DWORD ms) { return job.WaitUntilEmpty(ms); };
        bool gone = false;
        if (ask) {
            job.RequestEnd();
            gone = WaitFor(empty, graceMs, stopping);
            ending.bForced = !gone;
        }
        if (!gone) {
            if (!job.Terminate())
                ending.dwEndError = ::GetLastError();
            ending.bSurvived = !WaitFor(empty, kForcedEndMs, stopping);
            if (ending.bSurvived && !ending.dwEndError)
                ending.dwEndError = ERROR_TIMEOUT;
        }
        ending.bDrained = WaitFor([&](DWORD ms) { return capture.WaitDrained(ms); }, drainMs, stopping);
        if (!ending.bDrained && !capture.Abandon(kCancelMs))
            m_bKeepLogs = true;
        if (stopping)
            m_status.Pending(SERVICE_STOP_PENDING, kWaitHintMs);
        return ending;
    }

    void ReportEnding(const Ending& ending, DWORD graceMs)
    {
        if (ending.bSurvived)
            m_reasons.Report(Reason::ForcedStop, EVENTLOG_ERROR_TYPE,
                             L"the application could not be ended: " + ErrorText(ending.dwEndError) +
                                 L"; it is left to the end of the wrapper's process");
        else if (ending.bForced)
            m_reasons.Report(Reason::ForcedStop, EVENTLOG_WARNING_TYPE,
                             L"the application did not end within " + Ms(graceMs) +
                                 L" of the stop request and was ended");
        if (!ending.bDrained)
            m_reasons.Report(Reason::ForcedStop, EVENTLOG_WARNING_TYPE,
                             L"the application's output did not reach its log within " + Ms(kDrainMs) +
                                 L"; the rest of it is lost");
    }

    DWORD Failed(DWORD error, const std::wstring& why)
    {
        m_reasons.Report(Reason::StartFailed, EVENTLOG_ERROR_TYPE, L"the service cannot start: " + why);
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
        const std::wstring& out = m_settings.strStdout;
        const std::wstring& err = m_settings.strStderr;
        if (!err.empty()) {
            m_pErrOwn = std::make_unique<LogFile>(err, m_settings.rotation);
            if (DWORD e = m_pErrOwn->Open())
                return Failed(e, L"AppStderr " + err + L" cannot be opened: " + ErrorText(e));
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
            return Failed(e, L"AppStdout " + out + L" cannot be opened: " + ErrorText(e));
        m_pOut = m_pOutOwn.get();
        return 0;
    }

    std::wstring m_strName;
    StatusReporter& m_status;
    Controls& m_controls;
    ReasonLog m_reasons;
    AppSettings m_settings;
    bool m_bPreshutdown = false;
    bool m_bKeepLogs = false;
    std::unique_ptr<LogFile> m_pOutOwn;
    std::unique_ptr<LogFile> m_pErrOwn;
    LogFile* m_pOut = nullptr;
    LogFile* m_pErr = nullptr;
};

} // namespace

DWORD StopBoundBeyondGraceMs() noexcept { return kForcedEndMs + kDrainMs + kCancelMs + kReasonsMs; }

void WINAPI ServiceMain(DWORD argc, LPWSTR* argv)
{
    // A console program started by the service manager may have been given
    // a console of its own: the wrapper needs none, and joins the
    // application's only to deliver Ctrl+C.
    ::FreeConsole();
    const wchar_t* name = argc > 0 && argv && argv[0] ? argv[0] : L"";
    UniqueKernelHandle stopEvent(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    Controls& controls = g_controls;
    controls.hStop = stopEvent.get();
    SERVICE_STATUS_HANDLE handle = ::RegisterServiceCtrlHandlerExW(name, ControlHandler, &controls);
    if (!handle)
        return;
    StatusReporter status(handle);
    if (!stopEvent) {
        status.Stopped(::GetLastError());
        return;
    }
    status.Pending(SERVICE_START_PENDING, kWaitHintMs);
    RegisterEventMessages();
    StopResult result;
    try {
        // The job and its processes are gone before STOPPED is reported: the
        // service manager may end this process as soon as it sees it.
        Service service(name, status, controls);
        result = service.Run();
    } catch (...) {
        result = {ERROR_NOT_ENOUGH_MEMORY};
    }
    status.Stopped(result.dwWin32, result.dwSpecific);
}

} // namespace corvel::runwrap
