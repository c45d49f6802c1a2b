// testsvc: a real service program whose behaviour the tests choose. Options
// come from the service's binary path and then from the arguments given to
// StartServiceA (later ones win):
//   --start-pending MS   stay START_PENDING for MS ms (rising check points,
//                        a wait hint) before RUNNING; default 0
//   --stop-pending MS    on stop, STOP_PENDING for MS ms before STOPPED
//   --pause-pending MS   on pause/continue, PAUSE_PENDING/CONTINUE_PENDING
//                        for MS ms before PAUSED/RUNNING
//   --exit CODE          at start report SERVICE_STOPPED with dwWin32ExitCode
//                        CODE (Wine keeps no exit code for a process that dies
//                        before it reports, so the service reports its failure).
//                        It is START_PENDING for the first 250 ms, so that
//                        StartServiceA succeeds as on Windows (Wine fails it
//                        with 1053 when the first report is STOPPED).
//   --exit-specific CODE the same with dwWin32ExitCode 1066
//                        (ERROR_SERVICE_SPECIFIC_ERROR) and
//                        dwServiceSpecificExitCode CODE
//   --refuse-stop        never accepts SERVICE_ACCEPT_STOP
//   --refuse-pause       does not accept pause/continue
//   --stuck-stop         on stop goes to STOP_PENDING and never leaves it
//   --record FILE        (in the binary path) writes the arguments StartService
//                        gave, one a line, to FILE before it reports RUNNING;
//                        they are then recorded, not taken as options
// By default the service accepts stop and pause/continue. User control 128
// stops it at once (reports STOPPED). CODE may be decimal or 0x-hex. An
// unknown option or a missing number stops the service with exit code 87
// (ERROR_INVALID_PARAMETER), so a mistyped test shows at once.
#include <windows.h>

#include <cstdlib>
#include <cstring>

namespace {

constexpr DWORD kControlQuit = 128;
constexpr DWORD kCheckPointMs = 100;
// How long a failing service stays START_PENDING before it reports its exit
// code: long enough for the service manager to answer the start request.
constexpr DWORD kExitDelayMs = 250;

struct Options {
    DWORD startPendingMs = 0;
    DWORD stopPendingMs = 0;
    DWORD pausePendingMs = 0;
    bool exit = false;
    DWORD exitCode = 0;
    DWORD specificCode = 0;
    bool refuseStop = false;
    bool refusePause = false;
    bool stuckStop = false;
    const char* recordPath = nullptr;
};

enum class Request { None, Stop, Pause, Continue, Quit };

Options g_options;
bool g_badOptions = false;
SERVICE_STATUS_HANDLE g_hStatus = nullptr;
CRITICAL_SECTION g_lock;
SERVICE_STATUS g_status = {};
Request g_request = Request::None;
HANDLE g_hWake = nullptr;

bool ParseNumber(const char* text, DWORD& value)
{
    if (!text || !*text)
        return false;
    char* end = nullptr;
    unsigned long n = std::strtoul(text, &end, 0);
    if (*end)
        return false;
    value = static_cast<DWORD>(n);
    return true;
}

// Applies argv[first..argc); false on an unknown option or a bad number.
bool ParseOptions(int argc, char** argv, int first, Options& o)
{
    for (int i = first; i < argc; ++i) {
        const char* a = argv[i];
        const char* next = i + 1 < argc ? argv[i + 1] : nullptr;
        struct Numeric {
            const char* name;
            DWORD* value;
        } numeric[] = {
            {"--start-pending", &o.startPendingMs},
            {"--stop-pending", &o.stopPendingMs},
            {"--pause-pending", &o.pausePendingMs},
            {"--exit", &o.exitCode},
            {"--exit-specific", &o.specificCode},
        };
        bool matched = false;
        for (const Numeric& n : numeric) {
            if (std::strcmp(a, n.name) == 0) {
                if (!ParseNumber(next, *n.value))
                    return false;
                ++i;
                matched = true;
                if (n.value == &o.exitCode) {
                    o.exit = true;
                    o.specificCode = 0;
                } else if (n.value == &o.specificCode) {
                    o.exit = true;
                    o.exitCode = ERROR_SERVICE_SPECIFIC_ERROR;
                }
                break;
            }
        }
        if (matched)
            continue;
        if (std::strcmp(a, "--record") == 0) {
            if (!next)
                return false;
            o.recordPath = next;
            ++i;
        } else if (std::strcmp(a, "--refuse-stop") == 0)
            o.refuseStop = true;
        else if (std::strcmp(a, "--refuse-pause") == 0)
            o.refusePause = true;
        else if (std::strcmp(a, "--stuck-stop") == 0)
            o.stuckStop = true;
        else
            return false;
    }
    return true;
}

DWORD AcceptedControls(DWORD state)
{
    if (state == SERVICE_START_PENDING || state == SERVICE_STOP_PENDING || state == SERVICE_STOPPED)
        return 0;
    DWORD accepted = 0;
    if (!g_options.refuseStop)
        accepted |= SERVICE_ACCEPT_STOP;
    if (!g_options.refusePause)
        accepted |= SERVICE_ACCEPT_PAUSE_CONTINUE;
    return accepted;
}

bool IsPending(DWORD state)
{
    return state == SERVICE_START_PENDING || state == SERVICE_STOP_PENDING ||
           state == SERVICE_PAUSE_PENDING || state == SERVICE_CONTINUE_PENDING;
}

// Caller holds g_lock.
void ReportLocked(DWORD state, DWORD waitHint = 0, DWORD exitCode = NO_ERROR, DWORD specific = 0)
{
    if (g_status.dwCurrentState != state)
        g_status.dwCheckPoint = 0;
    g_status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    g_status.dwCurrentState = state;
    g_status.dwControlsAccepted = AcceptedControls(state);
    g_status.dwWin32ExitCode = exitCode;
    g_status.dwServiceSpecificExitCode = specific;
    g_status.dwCheckPoint = IsPending(state) ? g_status.dwCheckPoint + 1 : 0;
    g_status.dwWaitHint = IsPending(state) ? waitHint : 0;
    ::SetServiceStatus(g_hStatus, &g_status);
}

void Report(DWORD state, DWORD waitHint = 0, DWORD exitCode = NO_ERROR, DWORD specific = 0)
{
    ::EnterCriticalSection(&g_lock);
    ReportLocked(state, waitHint, exitCode, specific);
    ::LeaveCriticalSection(&g_lock);
}

// Reports unless a control has just asked for something else: the handler's
// pending state must not be overwritten by a step it has already ended.
void ReportIfIdle(DWORD state, DWORD waitHint = 0)
{
    ::EnterCriticalSection(&g_lock);
    if (g_request == Request::None)
        ReportLocked(state, waitHint);
    ::LeaveCriticalSection(&g_lock);
}

Request TakeRequest()
{
    ::EnterCriticalSection(&g_lock);
    Request r = g_request;
    g_request = Request::None;
    ::LeaveCriticalSection(&g_lock);
    return r;
}

void Post(Request r, DWORD pendingState, DWORD waitHint)
{
    ::EnterCriticalSection(&g_lock);
    g_request = r;
    if (pendingState)
        ReportLocked(pendingState, waitHint);
    ::LeaveCriticalSection(&g_lock);
    ::SetEvent(g_hWake);
}

DWORD WINAPI Handler(DWORD control, DWORD, void*, void*)
{
    constexpr DWORD kMargin = 1000;
    switch (control) {
    case SERVICE_CONTROL_STOP:
        if (g_options.refuseStop)
            return ERROR_CALL_NOT_IMPLEMENTED;
        Post(Request::Stop, SERVICE_STOP_PENDING, g_options.stopPendingMs + kMargin);
        return NO_ERROR;
    case SERVICE_CONTROL_PAUSE:
    case SERVICE_CONTROL_CONTINUE:
        if (g_options.refusePause)
            return ERROR_CALL_NOT_IMPLEMENTED;
        if (control == SERVICE_CONTROL_PAUSE)
            Post(Request::Pause, SERVICE_PAUSE_PENDING, g_options.pausePendingMs + kMargin);
        else
            Post(Request::Continue, SERVICE_CONTINUE_PENDING, g_options.pausePendingMs + kMargin);
        return NO_ERROR;
    case SERVICE_CONTROL_INTERROGATE:
        ::EnterCriticalSection(&g_lock);
        ::SetServiceStatus(g_hStatus, &g_status);
        ::LeaveCriticalSection(&g_lock);
        return NO_ERROR;
    case kControlQuit:
        ::EnterCriticalSection(&g_lock);
        g_request = Request::Quit;
        ReportLocked(SERVICE_STOPPED);
        ::LeaveCriticalSection(&g_lock);
        ::SetEvent(g_hWake);
        return NO_ERROR;
    default:
        return ERROR_CALL_NOT_IMPLEMENTED;
    }
}

// Stays in the pending `state` for `ms`, raising the check point; returns
// early with a new request (None when the time ran out).
Request Pend(DWORD state, DWORD ms)
{
    DWORD start = ::GetTickCount();
    for (;;) {
        DWORD elapsed = ::GetTickCount() - start;
        if (elapsed >= ms)
            return Request::None;
        DWORD left = ms - elapsed;
        if (::WaitForSingleObject(g_hWake, left < kCheckPointMs ? left : kCheckPointMs) == WAIT_OBJECT_0) {
            Request r = TakeRequest();
            if (r != Request::None)
                return r;
        }
        ReportIfIdle(state, left + 1000);
    }
}

Request Wait()
{
    for (;;) {
        ::WaitForSingleObject(g_hWake, INFINITE);
        Request r = TakeRequest();
        if (r != Request::None)
            return r;
    }
}

// Runs one request to its end; false when the service has stopped.
bool Serve(Request r)
{
    while (r != Request::None) {
        switch (r) {
        case Request::Quit:
            return false;
        case Request::Stop:
            if (g_options.stuckStop) {
                while (Wait() != Request::Quit) {
                }
                return false;
            }
            r = Pend(SERVICE_STOP_PENDING, g_options.stopPendingMs);
            if (r == Request::None) {
                Report(SERVICE_STOPPED);
                return false;
            }
            break;
        case Request::Pause:
        case Request::Continue: {
            bool pause = r == Request::Pause;
            r = Pend(pause ? SERVICE_PAUSE_PENDING : SERVICE_CONTINUE_PENDING, g_options.pausePendingMs);
            if (r == Request::None)
                ReportIfIdle(pause ? SERVICE_PAUSED : SERVICE_RUNNING);
            break;
        }
        case Request::None:
            break;
        }
    }
    return true;
}

// The start's arguments (after the service's name), one a line.
bool Record(const char* path, DWORD argc, char** argv)
{
    HANDLE file = ::CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    bool ok = true;
    for (DWORD i = 1; i < argc && ok; ++i) {
        DWORD written = 0;
        DWORD n = static_cast<DWORD>(std::strlen(argv[i]));
        ok = ::WriteFile(file, argv[i], n, &written, nullptr) && ::WriteFile(file, "\n", 1, &written, nullptr);
    }
    return ::CloseHandle(file) && ok;
}

void WINAPI ServiceMain(DWORD argc, char** argv)
{
    bool good = !g_badOptions && (g_options.recordPath ? Record(g_options.recordPath, argc, argv)
                                                       : ParseOptions(static_cast<int>(argc), argv, 1, g_options));
    g_hStatus = ::RegisterServiceCtrlHandlerExA(argc > 0 ? argv[0] : "", Handler, nullptr);
    if (!g_hStatus)
        return;
    if (!good) {
        g_options.exit = true;
        g_options.exitCode = ERROR_INVALID_PARAMETER;
        g_options.specificCode = 0;
    }
    if (g_options.exit) {
        // Start pending first: Wine's StartServiceA fails with 1053 when a
        // service's first report is STOPPED, where Windows' succeeds and the
        // failure shows in the status.
        Report(SERVICE_START_PENDING, kExitDelayMs + 1000);
        ::Sleep(kExitDelayMs);
        Report(SERVICE_STOPPED, 0, g_options.exitCode, g_options.specificCode);
        return;
    }
    Report(SERVICE_START_PENDING, g_options.startPendingMs + 1000);
    Request r = Pend(SERVICE_START_PENDING, g_options.startPendingMs);
    if (r == Request::None)
        ReportIfIdle(SERVICE_RUNNING);
    while (Serve(r))
        r = Wait();
}

} // namespace

int main(int argc, char** argv)
{
    ::InitializeCriticalSection(&g_lock);
    g_hWake = ::CreateEventA(nullptr, FALSE, FALSE, nullptr);
    g_badOptions = !ParseOptions(argc, argv, 1, g_options);
    char name[] = "";
    SERVICE_TABLE_ENTRYA table[] = {{name, ServiceMain}, {nullptr, nullptr}};
    if (!::StartServiceCtrlDispatcherA(table))
        return static_cast<int>(::GetLastError());
    return 0;
}
