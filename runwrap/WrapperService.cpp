#include "runwrap/WrapperService.h"

#include "platform/Handles.h"
#include "runwrap/AppJob.h"
#include "runwrap/AppSettings.h"
#include "runwrap/BoundedCommand.h"
#include "runwrap/CapturedLaunch.h"
#include "runwrap/CommandLine.h"
#include "runwrap/Environment.h"
#include "runwrap/EnvironmentFile.h"
#include "runwrap/ErrorText.h"
#include "runwrap/HealthProbe.h"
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
// How often health checks come before the first one has passed.
constexpr DWORD kFirstChecksMs = 1000;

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

// How a run of the application ended.
enum class RunEnd {
    StopAsked,    // the service is to stop
    Exited,       // the application ended by itself
    Unhealthy,    // its health checks failed in a row
    NeverHealthy, // ... before the first one passed
};

bool IsBatchFile(const std::wstring& program)
{
    const size_t dot = program.find_last_of(L'.');
    const std::wstring extension = dot == std::wstring::npos ? std::wstring() : program.substr(dot);
    return ::lstrcmpiW(extension.c_str(), L".bat") == 0 || ::lstrcmpiW(extension.c_str(), L".cmd") == 0;
}

// Signed difference of two tick counts, across the counter's wrap.
LONG TicksUntil(DWORD when) noexcept { return static_cast<LONG>(when - ::GetTickCount()); }

class Service {
public:
    Service(std::wstring name, StatusReporter& status, Controls& controls)
        : m_strName(std::move(name)), m_status(status), m_controls(controls), m_reasons(m_strName),
          m_application(std::vector<std::wstring>{})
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
        // The service's own environment, then the file's entries (each
        // expanded against what comes before it), then the extra entries
        // (expanded against the service's own).
        m_application = service;
        if (!m_settings.strEnvironmentFile.empty()) {
            std::vector<std::pair<std::wstring, std::wstring>> entries;
            if (DWORD e = ReadEnvironmentFile(m_settings.strEnvironmentFile, entries, why))
                return {Failed(e, why)};
            for (const auto& [name, value] : entries)
                m_application.Set(name, m_application.Expand(value));
        }
        for (const auto& [name, value] : m_settings.environment)
            m_application.Set(name, service.Expand(value));
        m_block = m_application.Block();
        m_status.Pending(SERVICE_START_PENDING, kWaitHintMs);
        LaunchLine line;
        if (DWORD e = BuildLaunchLine(m_settings.strApplication, m_settings.strParameters, m_settings.strDirectory,
                                      line))
            return {Failed(e, L"the application " + m_settings.strApplication + L" cannot be run: " +
                                  LaunchErrorText(e))};
        m_line = line;
        m_bChecks = !m_settings.strHealthCheck.empty() &&
                    ParseHealthTarget(m_settings.strHealthCheck, m_health, why);
        m_bPreshutdown = EnsurePreshutdownTime(m_strName, StopTimeNeededMs(m_settings));

        RestartBackoff backoff(m_settings.dwThrottleMs);
        std::wstring lastFailure;
        for (bool first = true;;) {
            OutputCapture capture;
            AppJob job;
            std::wstring failure;
            DWORD e = PreStart(failure);
            if (!e)
                e = Launch(line, m_block.data(), capture, job, failure);
            if (e) {
                // A failed first launch fails the start; a failing pre-start
                // hook under Restart, and any failed restart (the program
                // being replaced), try again with the same back-off,
                // telling once per reason.
                if (first && !(m_bPreStartFailed && RestartsAtAll()))
                    return {Failed(e, failure)};
                DWORD delay = backoff.DelayAfterFailedLaunch();
                if (failure != lastFailure)
                    m_reasons.Report(Reason::Restarting, EVENTLOG_WARNING_TYPE,
                                     failure + L"; trying again in " + Ms(delay) +
                                         L", then with growing delays up to " + Ms(RestartBackoff::kLongestMs));
                lastFailure = failure;
                if (WaitStop(delay))
                    return {};
                continue;
            }
            if (!lastFailure.empty())
                m_reasons.Report(Reason::Restarting, EVENTLOG_INFORMATION_TYPE,
                                 L"the application " + line.strProgram + L" has started again");
            lastFailure.clear();
            first = false;
            const DWORD started = ::GetTickCount();
            Hook(L"AppPostStart", m_settings.strPostStart, nullptr);

            std::wstring unhealthy;
            const RunEnd end = Watch(job, started, unhealthy);
            if (end == RunEnd::StopAsked) {
                m_bStopping = true;
                m_status.Pending(SERVICE_STOP_PENDING, kWaitHintMs);
                Hook(L"AppPreStop", m_settings.strPreStop, nullptr);
                Stop(job, capture);
                PostStop(job);
                return {};
            }
            const DWORD ranMs = ::GetTickCount() - started;
            if (end == RunEnd::Unhealthy || end == RunEnd::NeverHealthy) {
                // Stopped through the whole stop sequence, as a stop would.
                const bool restart = end == RunEnd::Unhealthy;
                const DWORD delay = restart ? backoff.DelayAfter(ranMs) : 0;
                m_reasons.Report(restart ? Reason::Restarting : Reason::StartFailed, EVENTLOG_WARNING_TYPE,
                                 L"the health check failed " + std::to_wstring(m_settings.dwHealthFailures) +
                                     L" times in a row (" + unhealthy + L"); " +
                                     (restart ? L"the application is stopped and restarted" +
                                                    (delay ? L" in " + Ms(delay) : std::wstring())
                                              : std::wstring(L"the service cannot start")));
                m_bStopping = !restart;
                if (!restart)
                    m_status.Pending(SERVICE_STOP_PENDING, kWaitHintMs);
                Hook(L"AppPreStop", m_settings.strPreStop, nullptr);
                Ending ending = StopSequence(job, capture, m_settings.dwStopMs, kDrainMs, !restart);
                ReportEnding(ending, m_settings.dwStopMs);
                PostStop(job);
                if (!restart)
                    return {ERROR_TIMEOUT};
                if (WaitStop(delay))
                    return {};
                continue;
            }
            // The application ended by itself: what it started goes with it.
            const DWORD code = job.ExitCode();
            const ExitAction action = m_settings.exitPolicy.For(code);
            const WORD type = code ? EVENTLOG_WARNING_TYPE : EVENTLOG_INFORMATION_TYPE;
            if (action == ExitAction::Stop) {
                m_bStopping = true;
                m_status.Pending(SERVICE_STOP_PENDING, kWaitHintMs);
                Ending ending = End(job, capture, kDrainMs, true);
                m_reasons.Report(Reason::Exited, type,
                                 L"the application exited with code " + CodeText(code) + L"; the service stops");
                ReportEnding(ending, 0);
                PostStop(job);
                if (code == 0)
                    return {};
                return {ERROR_SERVICE_SPECIFIC_ERROR, code};
            }
            Ending ending = End(job, capture, kDrainMs, false);
            DWORD delay = backoff.DelayAfter(ranMs);
            m_reasons.Report(Reason::Restarting, type,
                             L"the application exited with code " + CodeText(code) + L" after " + Ms(ranMs) +
                                 L"; restarting it" + (delay ? L" in " + Ms(delay) : std::wstring()));
            ReportEnding(ending, 0);
            PostStop(job);
            // A stop request during the delay stops the service at once.
            if (WaitStop(delay))
                return {};
        }
    }

private:
    bool RestartsAtAll() const noexcept
    {
        if (m_settings.exitPolicy.other == ExitAction::Restart)
            return true;
        for (const auto& entry : m_settings.exitPolicy.codes) {
            if (entry.second == ExitAction::Restart)
                return true;
        }
        return false;
    }

    // True when a stop was asked within `ms`; START_PENDING keeps rising
    // while the service has not reported RUNNING.
    bool WaitStop(DWORD ms)
    {
        for (;;) {
            const DWORD slice = m_bRunning ? ms : (ms < kCheckpointMs ? ms : kCheckpointMs);
            if (::WaitForSingleObject(m_controls.hStop, slice) == WAIT_OBJECT_0)
                return true;
            if (slice >= ms)
                return false;
            ms -= slice;
            m_status.Pending(SERVICE_START_PENDING, kWaitHintMs);
        }
    }

    void ReportRunning()
    {
        if (m_bRunning)
            return;
        m_status.Running(m_bPreshutdown);
        m_bRunning = true;
    }

    // The log a hook's output goes into: AppStderr's, else AppStdout's.
    LogFile* HookLog() const noexcept { return m_pErr ? m_pErr : m_pOut; }

    // Runs a hook with the application's environment and RUNWRAP_SERVICE,
    // RUNWRAP_EVENT (and RUNWRAP_EXIT_CODE after a stop), within AppHookMs;
    // 0 or the error, with `failure`. Its steps and outcome are logged.
    DWORD Hook(const wchar_t* event, const std::wstring& command, const DWORD* exitCode,
               std::wstring* failure = nullptr)
    {
        if (command.empty())
            return 0;
        Environment environment = m_application;
        environment.Set(L"RUNWRAP_SERVICE", m_strName);
        environment.Set(L"RUNWRAP_EVENT", std::wstring(event).substr(3));
        if (exitCode)
            environment.Set(L"RUNWRAP_EXIT_CODE", std::to_wstring(*exitCode));
        const std::vector<wchar_t> block = environment.Block();
        const DWORD start = ::GetTickCount();
        const bool stopping = !m_bRunning || m_bStopping;
        // A stop asked meanwhile cuts a start's hook short; the stop's own
        // hooks run within the stop's bound.
        const bool cutByStop = !m_bStopping;
        BoundedCommand hook;
        DWORD code = 0;
        std::wstring why;
        DWORD e = hook.Run(command, block.data(), m_line.strDirectory, HookLog(), m_settings.dwHookMs, code, why,
                           !m_settings.rotation.Rotates(), [&] {
                               if (stopping)
                                   m_status.Pending(m_bStopping ? SERVICE_STOP_PENDING : SERVICE_START_PENDING,
                                                    kWaitHintMs);
                               return !cutByStop || ::WaitForSingleObject(m_controls.hStop, 0) != WAIT_OBJECT_0;
                           });
        if (!e && code != 0) {
            why = L"it exited with code " + CodeText(code);
            e = ERROR_SERVICE_SPECIFIC_ERROR;
        }
        const std::wstring took = Ms(::GetTickCount() - start);
        if (e) {
            m_reasons.Note(std::wstring(event) + L" failed after " + took + L": " + why);
            if (failure)
                *failure = std::wstring(event) + L" failed: " + why;
        } else {
            m_reasons.Note(std::wstring(event) + L" ran in " + took);
        }
        return e;
    }

    DWORD PreStart(std::wstring& failure)
    {
        m_bPreStartFailed = false;
        DWORD e = Hook(L"AppPreStart", m_settings.strPreStart, nullptr, &failure);
        m_bPreStartFailed = e != 0;
        return e;
    }

    void PostStop(AppJob& job)
    {
        const DWORD code = job.ExitCode();
        Hook(L"AppPostStop", m_settings.strPostStop, &code);
    }

    DWORD Launch(const LaunchLine& line, const wchar_t* environment, OutputCapture& capture, AppJob& job,
                 std::wstring& failure)
    {
        LaunchOptions options;
        options.pEnvironment = environment;
        options.dwPriorityClass = m_settings.dwPriorityClass;
        options.bKeepChildren = !m_settings.bKillChildren;
        return StartCaptured(line, options, m_pOut, m_pErr, !m_settings.rotation.Rotates(), L"the application",
                             capture, job, failure);
    }

    // Waits while the application runs: for a stop, its end, or (with a
    // health check) the failures in a row. RUNNING is reported at once, or
    // with a check once the first check has passed.
    RunEnd Watch(AppJob& job, DWORD started, std::wstring& unhealthy)
    {
        HANDLE waits[] = {m_controls.hStop, job.Process(), nullptr};
        if (!m_bChecks) {
            ReportRunning();
            return ::WaitForMultipleObjects(2, waits, FALSE, INFINITE) == WAIT_OBJECT_0 + 1 ? RunEnd::Exited
                                                                                           : RunEnd::StopAsked;
        }
        const DWORD graceEnds = started + m_settings.dwHealthGraceSeconds * 1000;
        DWORD failures = 0;
        DWORD nextCheck = started;
        // One wait in checkpoint slices while START_PENDING: 0 stop, 1 the
        // application's end, 2 `extra` signalled, 3 the time ran out.
        auto wait = [&](HANDLE extra, DWORD ms) {
            waits[2] = extra;
            const DWORD count = extra ? 3 : 2;
            for (;;) {
                const DWORD slice = m_bRunning || ms < kCheckpointMs ? ms : kCheckpointMs;
                const DWORD r = ::WaitForMultipleObjects(count, waits, FALSE, slice);
                if (r != WAIT_TIMEOUT)
                    return r == WAIT_OBJECT_0 ? 0 : r == WAIT_OBJECT_0 + 1 ? 1 : 2;
                if (slice >= ms)
                    return 3;
                ms -= slice;
                m_status.Pending(SERVICE_START_PENDING, kWaitHintMs);
            }
        };
        for (;;) {
            const LONG until = TicksUntil(nextCheck);
            if (until > 0) {
                const int r = wait(nullptr, static_cast<DWORD>(until));
                if (r == 0)
                    return RunEnd::StopAsked;
                if (r == 1)
                    return RunEnd::Exited;
            }
            // Until the first check has passed (the service still starting),
            // at least every second, so that RUNNING follows soon after the
            // application answers.
            const DWORD intervalMs = m_settings.dwHealthSeconds * 1000;
            nextCheck = ::GetTickCount() + (m_bRunning || intervalMs < kFirstChecksMs ? intervalMs : kFirstChecksMs);
            HealthProbe probe;
            std::wstring reason;
            bool passed = false;
            if (probe.Start(m_health, m_block, m_line.strDirectory, m_settings.dwHealthTimeoutMs, reason)) {
                // The check's own timeout bounds it; a little more for its
                // thread on a loaded machine.
                const int r = wait(probe.Done(), m_settings.dwHealthTimeoutMs + kForcedEndMs);
                if (r == 0)
                    return RunEnd::StopAsked;
                if (r == 1)
                    return RunEnd::Exited;
                if (r == 2)
                    passed = probe.Passed(reason);
                else
                    reason = L"the check did not end within its timeout";
            }
            if (passed) {
                failures = 0;
                ReportRunning();
                continue;
            }
            const bool counts = TicksUntil(graceEnds) <= 0;
            failures += counts ? 1 : 0;
            m_reasons.Note(L"the health check failed: " + reason +
                           (counts ? L" (" + std::to_wstring(failures) + L" of " +
                                         std::to_wstring(m_settings.dwHealthFailures) + L" in a row)"
                                   : std::wstring(L" (within the grace after the start)")));
            if (failures >= m_settings.dwHealthFailures) {
                unhealthy = reason;
                return m_bRunning ? RunEnd::Unhealthy : RunEnd::NeverHealthy;
            }
        }
    }

    void Stop(AppJob& job, OutputCapture& capture)
    {
        const bool fast = m_controls.lShutdown && !m_bPreshutdown;
        const DWORD graceMs = fast && m_settings.dwStopMs > kShutdownGraceMs ? kShutdownGraceMs : m_settings.dwStopMs;
        m_status.Pending(SERVICE_STOP_PENDING, kWaitHintMs);
        Ending ending = StopSequence(job, capture, graceMs, fast ? kShutdownDrainMs : kDrainMs, true);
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

    // The stop sequence within `graceMs` of the request, each step logged
    // with its time and skipped once the application has ended:
    // AppStopCommand, Ctrl+C, Ctrl+Break (to the application's own hidden
    // console), WM_CLOSE to its windows; then the end of its job.
    Ending StopSequence(AppJob& job, OutputCapture& capture, DWORD graceMs, DWORD drainMs, bool stopping)
    {
        const DWORD asked = ::GetTickCount();
        auto at = [&] { return L"at " + Ms(::GetTickCount() - asked); };
        auto left = [&]() -> DWORD {
            const DWORD elapsed = ::GetTickCount() - asked;
            return elapsed >= graceMs ? 0 : graceMs - elapsed;
        };
        auto empty = [&](DWORD ms) { return job.WaitUntilEmpty(ms); };
        bool gone = job.WaitUntilEmpty(0);
        if (!gone && !m_settings.strStopCommand.empty() && left() > 0) {
            m_reasons.Note(L"stop: AppStopCommand " + at());
            const DWORD limit = m_settings.dwHookMs < left() ? m_settings.dwHookMs : left();
            BoundedCommand command;
            DWORD code = 0;
            std::wstring why;
            DWORD e = command.Run(m_settings.strStopCommand, m_block.data(), m_line.strDirectory, HookLog(), limit,
                                  code, why, !m_settings.rotation.Rotates(), [&] {
                                      if (stopping)
                                          m_status.Pending(SERVICE_STOP_PENDING, kWaitHintMs);
                                      return !job.WaitUntilEmpty(0);
                                  });
            m_reasons.Note(e == ERROR_CANCELLED ? L"stop: the application ended while AppStopCommand ran, " + at()
                           : e                  ? L"stop: AppStopCommand failed: " + why + L", " + at()
                                                : L"stop: AppStopCommand exited with code " + CodeText(code) + L", " + at());
            gone = job.WaitUntilEmpty(0) || WaitFor(empty, left() < kCheckpointMs ? left() : kCheckpointMs, stopping);
        }
        // Each step that reaches the application gets its share of what is
        // left; one that cannot be delivered hands on at once.
        const bool batch = IsBatchFile(m_line.strProgram);
        const struct {
            const wchar_t* pszName;
            DWORD dwEvent;
        } events[] = {{L"Ctrl+C", CTRL_C_EVENT}, {L"Ctrl+Break", CTRL_BREAK_EVENT}};
        for (size_t step = 0; step < 3 && !gone && left() > 0; ++step) {
            bool delivered = false;
            if (step < 2) {
                delivered = job.SendConsoleEvent(events[step].dwEvent, batch);
                const DWORD error = ::GetLastError();
                m_reasons.Note(L"stop: " + std::wstring(events[step].pszName) +
                               (delivered ? L" sent " + at() : L" could not be sent (" + ErrorText(error) + L"), " + at()));
            } else {
                const size_t windows = job.CloseWindows();
                delivered = windows > 0;
                m_reasons.Note(delivered ? L"stop: WM_CLOSE sent to " + std::to_wstring(windows) + L" window(s) " + at()
                                         : L"stop: no window to send WM_CLOSE to, " + at());
            }
            if (delivered)
                gone = WaitFor(empty, left() / static_cast<DWORD>(3 - step), stopping);
        }
        if (!gone)
            gone = WaitFor(empty, left(), stopping);
        if (gone)
            m_reasons.Note(L"stop: the application ended " + at());
        Ending ending;
        ending.bForced = !gone;
        if (!gone)
            m_reasons.Note(L"stop: its job is ended " + at());
        ForceAndDrain(job, capture, gone, drainMs, stopping, ending);
        return ending;
    }

    // Ends the job of an application that ended by itself (what it started
    // goes with it) and drains its output, each within its bound.
    Ending End(AppJob& job, OutputCapture& capture, DWORD drainMs, bool stopping)
    {
        Ending ending;
        ForceAndDrain(job, capture, false, drainMs, stopping, ending);
        return ending;
    }

    void ForceAndDrain(AppJob& job, OutputCapture& capture, bool gone, DWORD drainMs, bool stopping, Ending& ending)
    {
        auto empty = [&](DWORD ms) { return job.WaitUntilEmpty(ms); };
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
    Environment m_application;
    std::vector<wchar_t> m_block;
    LaunchLine m_line;
    HealthTarget m_health;
    bool m_bChecks = false;
    bool m_bRunning = false;
    bool m_bStopping = false;
    bool m_bPreStartFailed = false;
    bool m_bPreshutdown = false;
    bool m_bKeepLogs = false;
    std::unique_ptr<LogFile> m_pOutOwn;
    std::unique_ptr<LogFile> m_pErrOwn;
    LogFile* m_pOut = nullptr;
    LogFile* m_pErr = nullptr;
};

} // namespace

DWORD StopBoundBeyondGraceMs() noexcept { return kForcedEndMs + kDrainMs + kCancelMs + kReasonsMs; }

DWORD StopTimeNeededMs(const AppSettings& settings) noexcept
{
    return settings.dwStopMs + StopBoundBeyondGraceMs() + (settings.strPreStop.empty() ? 0 : settings.dwHookMs) +
           (settings.strPostStop.empty() ? 0 : settings.dwHookMs);
}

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
