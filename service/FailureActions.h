#pragma once
// What the service manager does when a service fails (its failure actions,
// and whether stops with an error count as failures), read and written for
// one service of a connection.
#include <windows.h>

#include <string>
#include <vector>

namespace corvel {

// The system's answer when a setting is unknown to it (older systems, or a
// remote computer running one).
inline constexpr DWORD kUnknownSetting = ERROR_INVALID_LEVEL;

struct FailureActionsConfig {
    // Seconds without a failure after which the fail count starts over;
    // INFINITE: never.
    DWORD dwResetPeriod = 0;
    std::wstring strRebootMessage;
    std::wstring strCommand;
    // The n-th failure takes action n-1; later failures repeat the last one.
    std::vector<SC_ACTION> actions;

    // The system keeps the flag below (Windows Vista and later).
    bool bHasNonCrashFlag = false;
    // Stops that report an error take the actions too, not only crashes.
    bool bActionsOnNonCrash = false;
};

// The same actions with the same delays, in the same order.
bool SameActions(const std::vector<SC_ACTION>& a, const std::vector<SC_ACTION>& b) noexcept;

// 0 or an error code. The flag's absence is no failure: bHasNonCrashFlag says
// whether the system has it.
DWORD QueryFailureActions(SC_HANDLE hManager, const wchar_t* pszService, FailureActionsConfig& config);

// Writes what differs between `before` (as read) and `after`, nothing when
// they agree: a text that did not change is passed as unchanged, so that the
// service keeps it as it is; the reset period and the actions go together.
// The service is opened for SERVICE_CHANGE_CONFIG, with SERVICE_START where a
// restart action is set, and the caller's shutdown privilege is enabled for
// the call where a restart of the computer is set, as the system requires.
DWORD ChangeFailureActions(SC_HANDLE hManager, const wchar_t* pszService, const FailureActionsConfig& before,
                           const FailureActionsConfig& after);

// The service runs a restart action: the system will ask for SERVICE_START.
bool HasAction(const std::vector<SC_ACTION>& actions, SC_ACTION_TYPE type) noexcept;

} // namespace corvel
