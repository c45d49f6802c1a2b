#pragma once
// Why the service did what it did: every start failure, exit of the
// application, restart and forced stop is one line with the time in the
// AppStderr log (when there is one) and an event of the source "runwrap" in
// the Windows event log, so that a stopped service always has a reason a
// user can find.
#include "runwrap/LogFile.h"

#include <string>

namespace corvel::runwrap {

enum class Reason : WORD {
    StartFailed = 1,
    Exited = 2,
    Restarting = 3,
    ForcedStop = 4,
};

// The registry key that names this program as the message file of the
// source "runwrap", so that the event viewer shows the events' texts; written
// by the service (Local System) when it names some other file or none.
constexpr wchar_t kEventSourceKey[] = L"SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\runwrap";
void RegisterEventMessages() noexcept;

class ReasonLog {
public:
    explicit ReasonLog(std::wstring serviceName) : m_strService(std::move(serviceName)) {}

    void SetLog(LogFile* log) noexcept { m_pLog = log; }
    // `text` says what happened, without the time or the service's name.
    // The line in the log waits at most a fixed time for the disk: a log
    // on a hung disk or share never holds up the service.
    void Report(Reason reason, WORD eventType, const std::wstring& text) noexcept;
    // A line in the log alone, no event: the steps of a stop, a failed
    // health check, a hook's output.
    void Note(const std::wstring& text) noexcept;
    // True once a line could not be written in time: its write may still
    // run, so the log must outlive the service.
    bool LeftWriteRunning() const noexcept { return m_bStuck; }

private:
    std::wstring m_strService;
    LogFile* m_pLog = nullptr;
    bool m_bStuck = false;
};

} // namespace corvel::runwrap
