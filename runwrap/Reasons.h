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
constexpr char kEventSourceKey[] = "SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\runwrap";
void RegisterEventMessages() noexcept;

class ReasonLog {
public:
    explicit ReasonLog(std::string serviceName) : m_strService(std::move(serviceName)) {}

    void SetLog(LogFile* log) noexcept { m_pLog = log; }
    // `text` says what happened, without the time or the service's name.
    void Report(Reason reason, WORD eventType, const std::string& text) noexcept;

private:
    std::string m_strService;
    LogFile* m_pLog = nullptr;
};

} // namespace corvel::runwrap
