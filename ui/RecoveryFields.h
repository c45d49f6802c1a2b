#pragma once
// What the Recovery page shows of a service's failure actions, and the
// configuration its fields give. A field whose text is still the one shown
// leaves the value as it was read, exactly: a delay of 90 seconds shown as
// "1" minute stays 90 seconds, a command stays as it was written.
#include "service/FailureActions.h"

#include <string>

struct RecoveryFields {
    // The first, second and subsequent failures.
    SC_ACTION_TYPE actions[3] = {SC_ACTION_NONE, SC_ACTION_NONE, SC_ACTION_NONE};
    // Days; empty: the fail count is never reset.
    std::wstring strResetDays;
    std::wstring strRestartMinutes;
    std::wstring strProgram;
    std::wstring strParameters;
    bool bAppendFailCount = false;
    std::wstring strRebootMinutes;
    std::wstring strRebootMessage;
    bool bActionsOnNonCrash = false;
};

// The largest numbers the fields take: the period and the delays are 32-bit
// seconds and milliseconds.
inline constexpr DWORD kMaxResetDays = 0xFFFFFFFEu / 86400u;
inline constexpr DWORD kMaxDelayMinutes = 0xFFFFFFFFu / 60000u;

RecoveryFields FieldsOf(const corvel::FailureActionsConfig& config);

// Which field holds no valid number.
enum class RecoveryField { None, ResetDays, RestartMinutes, RebootMinutes };

// `read` with what differs between `shown` (FieldsOf(read)) and `edited`
// applied; RecoveryField::None, or the field whose number is out of range
// (`result` is then unchanged).
RecoveryField ApplyFields(const corvel::FailureActionsConfig& read, const RecoveryFields& shown,
                          const RecoveryFields& edited, corvel::FailureActionsConfig& result);

// The command the service manager runs, split as the page shows it, and
// joined again.
void SplitCommand(const std::wstring& strCommand, std::wstring& strProgram, std::wstring& strParameters,
                  bool& bAppendFailCount);
std::wstring JoinCommand(const std::wstring& strProgram, const std::wstring& strParameters, bool bAppendFailCount);
