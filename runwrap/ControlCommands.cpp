// start, stop, restart, status and remove: each waits for the service, within
// a bound, and tells the state it ends in.
#include "runwrap/AppSettings.h"
#include "runwrap/CommandSupport.h"
#include "runwrap/Environment.h"
#include "runwrap/ErrorText.h"
#include "runwrap/ValueParsers.h"
#include "runwrap/WrapperService.h"
#include "service/StateName.h"

namespace corvel::runwrap {

namespace {

// Also about how far a wait can overrun its bound, as the time is looked at once per round.
constexpr DWORD kPollMs = 100;
// A start waits while the service's checkpoint moves, and at most this long.
constexpr DWORD kStartBoundMs = 120000;
// A stop may take the application's stop time and the wrapper's bounds;
// this much more before the wait gives up.
constexpr DWORD kStopSlackMs = 10000;

// Reads the error right after the failed call, before another call can replace it.
DWORD QueryStatus(SC_HANDLE service, SERVICE_STATUS& status)
{
    return ::QueryServiceStatus(service, &status) ? 0 : ::GetLastError();
}

// Waits while the service is in `pending`; 0 with the state it reached, or
// the error (ERROR_SERVICE_REQUEST_TIMEOUT when the bound ran out).
DWORD WaitWhile(SC_HANDLE service, DWORD pending, DWORD boundMs, SERVICE_STATUS& status)
{
    // The sleep is the loop's step, so the first query comes at once and a service already out of
    // the pending state costs no delay.
    for (DWORD start = ::GetTickCount();; ::Sleep(kPollMs)) {
        if (DWORD e = QueryStatus(service, status))
            return e;
        // Any other state ends the wait with 0, not just the one hoped for: a start that ends in
        // SERVICE_STOPPED comes back as 0, and StartAndWait has to look at the state.
        if (status.dwCurrentState != pending)
            return 0;
        // The unsigned difference stays right when the tick count wraps: from 0xFFFFFF00 to 0x64
        // it is 0x164, 356 ms.
        if (::GetTickCount() - start >= boundMs)
            return ERROR_SERVICE_REQUEST_TIMEOUT;
    }
}

// The wait follows the service's own settings, so that a long stop time set there is not taken for
// a hang. The result of the read is not looked at: settings that cannot be read do not keep the
// service from being stopped, and the bound then comes from what the structure holds.
DWORD StopBound(const std::wstring& name)
{
    AppSettings settings;
    std::wstring why;
    ReadAppSettings(name, Environment::OfService(), settings, why);
    return StopTimeNeededMs(settings) + kStopSlackMs;
}

DWORD StopAndWait(ConsoleStreams& io, const std::wstring& name, SC_HANDLE service, SERVICE_STATUS& status)
{
    if (!::ControlService(service, SERVICE_CONTROL_STOP, &status)) {
        DWORD e = ::GetLastError();
        // A service that does not run is no error here, which lets restart start a stopped service
        // and remove delete one. The wait below then fills the status from a fresh query and
        // returns at once.
        if (e != ERROR_SERVICE_NOT_ACTIVE) {
            io.Error(L"service " + name + L" cannot be stopped: " + ErrorText(e));
            return e;
        }
    }
    if (DWORD e = WaitWhile(service, SERVICE_STOP_PENDING, StopBound(name), status)) {
        io.Error(L"service " + name + L" did not stop: " + ErrorText(e));
        return e;
    }
    return 0;
}

// The error a stopped service reports, as a script gets it.
DWORD StoppedError(const SERVICE_STATUS& status)
{
    // The service's own code is in dwServiceSpecificExitCode; the caller adds it to the message.
    if (status.dwWin32ExitCode == ERROR_SERVICE_SPECIFIC_ERROR)
        return ERROR_SERVICE_SPECIFIC_ERROR;
    // A service that stopped with exit code 0 still did not stay up, so the script gets
    // ERROR_SERVICE_NOT_ACTIVE and not 0, which would read as a successful start.
    return status.dwWin32ExitCode ? status.dwWin32ExitCode : ERROR_SERVICE_NOT_ACTIVE;
}

// Succeeds when the service has left SERVICE_START_PENDING for a state other than stopped. A
// service that already runs fails in StartServiceW, and its error is passed on.
DWORD StartAndWait(ConsoleStreams& io, const std::wstring& name, SC_HANDLE service, SERVICE_STATUS& status)
{
    if (!::StartServiceW(service, 0, nullptr)) {
        DWORD e = ::GetLastError();
        io.Error(L"service " + name + L" cannot be started: " + ErrorText(e));
        return e;
    }
    if (DWORD e = WaitWhile(service, SERVICE_START_PENDING, kStartBoundMs, status)) {
        io.Error(L"service " + name + L" did not start: " + ErrorText(e));
        return e;
    }
    if (status.dwCurrentState == SERVICE_STOPPED) {
        DWORD e = StoppedError(status);
        // The state goes to standard output on this failure too, as it does after a success, while
        // the explanation goes to standard error.
        io.Out(std::wstring(ServiceStateName(status.dwCurrentState)) + L"\r\n");
        io.Error(L"service " + name + L" stopped as it started: " + ErrorText(e) +
                 (e == ERROR_SERVICE_SPECIFIC_ERROR ? L", code " + std::to_wstring(status.dwServiceSpecificExitCode)
                                                    : std::wstring()) +
                 L"; its AppStderr log and the event log tell why");
        return e;
    }
    return 0;
}

// Two words are the command and the service's name.
DWORD OneName(ConsoleStreams& io, const Args& args, const wchar_t* command)
{
    return args.size() == 2 ? 0 : Usage(io, command);
}

DWORD PrintState(ConsoleStreams& io, const SERVICE_STATUS& status)
{
    io.Out(std::wstring(ServiceStateName(status.dwCurrentState)) + L"\r\n");
    return 0;
}

// start, stop and restart: the steps asked for, each waited for.
DWORD StopThenStart(ConsoleStreams& io, const Args& args, const wchar_t* command, bool stop, bool start)
{
    // The words are checked before args[1] is used, and the service is opened before anything is
    // asked of it.
    if (DWORD e = OneName(io, args, command))
        return e;
    OurService service;
    // Asks just for the rights the steps need, so an account that may start the service but not
    // stop it can still use start. Restart needs both rights from the outset and fails before the
    // stop if one is missing.
    DWORD access = SERVICE_QUERY_STATUS | (stop ? SERVICE_STOP : 0) | (start ? SERVICE_START : 0);
    if (DWORD e = OpenOurService(io, args[1], access, service))
        return e;
    SERVICE_STATUS status{};
    if (stop) {
        // A stop that fails or times out ends restart here, with no attempt to start.
        if (DWORD e = StopAndWait(io, args[1], service.hService.get(), status))
            return e;
    }
    if (start) {
        if (DWORD e = StartAndWait(io, args[1], service.hService.get(), status))
            return e;
    }
    return PrintState(io, status);
}

} // namespace

DWORD Start(ConsoleStreams& io, const Args& args) { return StopThenStart(io, args, L"start", false, true); }
DWORD Stop(ConsoleStreams& io, const Args& args) { return StopThenStart(io, args, L"stop", true, false); }
DWORD Restart(ConsoleStreams& io, const Args& args) { return StopThenStart(io, args, L"restart", true, true); }

// Returns 0 for a stopped service as for a running one: the result tells whether the query worked,
// and the state is in the printed text.
DWORD Status(ConsoleStreams& io, const Args& args)
{
    if (DWORD e = OneName(io, args, L"status"))
        return e;
    OurService service;
    if (DWORD e = OpenOurService(io, args[1], SERVICE_QUERY_STATUS, service))
        return e;
    SERVICE_STATUS status{};
    if (DWORD e = QueryStatus(service.hService.get(), status)) {
        io.Error(L"service " + args[1] + L" cannot be queried: " + ErrorText(e));
        return e;
    }
    return PrintState(io, status);
}

// A third word other than confirm gives the usage line, so a mistyped confirm never leads to a
// deletion.
DWORD Remove(ConsoleStreams& io, const Args& args)
{
    bool confirmed = args.size() == 3 && SameText(args[2], L"confirm");
    if (args.size() != 2 && !confirmed)
        return Usage(io, L"remove");
    OurService service;
    // Opened before the question, so that an unknown name or a missing right is told without
    // asking first.
    if (DWORD e = OpenOurService(io, args[1], SERVICE_STOP | SERVICE_QUERY_STATUS | DELETE, service))
        return e;
    if (!confirmed) {
        io.Out(L"Stop and delete the service " + args[1] + L"? (y/n) ");
        std::wstring answer = TrimBlanks(io.ReadLine());
        // Anything but y or yes cancels, also the empty answer ReadLine gives without input; a
        // script therefore has to pass confirm.
        if (!SameText(answer, L"y") && !SameText(answer, L"yes")) {
            io.Error(L"service " + args[1] + L" not removed");
            return ERROR_CANCELLED;
        }
    }
    SERVICE_STATUS status{};
    // Stopped first because Windows only marks a running service for deletion, and it would stay
    // until it stops. If the stop fails, the service is kept.
    if (DWORD e = StopAndWait(io, args[1], service.hService.get(), status))
        return e;
    if (!::DeleteService(service.hService.get())) {
        DWORD e = ::GetLastError();
        io.Error(L"service " + args[1] + L" cannot be deleted: " + ErrorText(e));
        return e;
    }
    io.Out(L"service " + args[1] + L" removed\r\n");
    return 0;
}

} // namespace corvel::runwrap
