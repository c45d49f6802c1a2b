#include "runwrap/Values.h"

#include "runwrap/HealthCheck.h"
#include "runwrap/ValueParsers.h"

namespace corvel::runwrap {

namespace {

// The parsed policy is dropped; a text passes here exactly when ParseExitPolicy accepts it.
bool CheckExit(const std::wstring& text, std::wstring& reason)
{
    ExitPolicy policy;
    return ParseExitPolicy(text, policy, reason);
}

bool CheckPriority(const std::wstring& text, std::wstring& reason)
{
    DWORD priority = 0;
    return ParsePriority(text, priority, reason);
}

bool CheckEnvironment(const std::wstring& text, std::wstring& reason)
{
    std::wstring name, value;
    return ParseEnvironmentEntry(text, name, value, reason);
}

bool CheckHealth(const std::wstring& text, std::wstring& reason)
{
    HealthTarget target;
    return ParseHealthTarget(text, target, reason);
}

bool CheckCommand(const std::wstring& text, std::wstring& reason)
{
    if (!TrimBlanks(text).empty())
        return true;
    reason = L"the command line is empty";
    return false;
}

constexpr DWORD kHour = 3600000;
constexpr DWORD kDay = 24 * 3600;
// Kept below the millisecond tick's wrap (49.7 days).
constexpr DWORD kThirtyDays = 30 * 24 * 3600;

const ValueDef kValues[] = {
    {L"Application", ValueType::Path, 0, 0, 0, nullptr, nullptr, L"the program to run"},
    {L"AppParameters", ValueType::Text, 0, 0, 0, nullptr, nullptr, L"its arguments"},
    {L"AppDirectory", ValueType::Path, 0, 0, 0, nullptr, L"the program's folder", L"its working folder"},
    {L"AppStdout", ValueType::Path, 0, 0, 0, nullptr, L"none", L"log file of its standard output"},
    {L"AppStderr", ValueType::Path, 0, 0, 0, nullptr, L"none",
     L"log file of its standard error and of the wrapper's reasons"},
    {L"AppRotateBytes", ValueType::Number, 0, 0xFFFFFFFF, 0, nullptr, L"0", L"rotate a log past this size (0: never)"},
    {L"AppRotateSeconds", ValueType::Number, 0, kThirtyDays, 0, nullptr, L"0",
     L"rotate a log this many seconds after it was started (0: never)"},
    {L"AppRotateFiles", ValueType::Number, 1, 1000, 5, nullptr, L"5", L"old logs kept (name.1.log newest)"},
    {L"AppExit", ValueType::Text, 0, 0, 0, CheckExit, L"Stop",
     L"when it ends: Stop, Restart or a list like 0=Stop;*=Restart"},
    {L"AppThrottleMs", ValueType::Number, 0, kHour, 1500, nullptr, L"1500",
     L"a run shorter than this restarts after a delay doubling from 1 s to 60 s"},
    {L"AppEnvironmentExtra", ValueType::List, 0, 0, 0, CheckEnvironment, L"none",
     L"NAME=value entries added to its environment"},
    {L"AppStopMs", ValueType::Number, 0, kHour, 5000, nullptr, L"5000", L"time it has to end before it is ended"},
    {L"AppPriority", ValueType::Text, 0, 0, 0, CheckPriority, L"Normal",
     L"Idle, BelowNormal, Normal, AboveNormal or High"},
    {L"AppHealthCheck", ValueType::Text, 0, 0, 0, CheckHealth, L"none",
     L"tcp://HOST:PORT, http://HOST:PORT/PATH (2xx) or a command line (exit 0) telling that it answers"},
    {L"AppHealthSeconds", ValueType::Number, 1, kDay, 10, nullptr, L"10", L"seconds between health checks"},
    {L"AppHealthTimeoutMs", ValueType::Number, 1, kHour, 5000, nullptr, L"5000", L"time one health check may take"},
    {L"AppHealthFailures", ValueType::Number, 1, 1000, 3, nullptr, L"3",
     L"failed health checks in a row before it is restarted"},
    {L"AppHealthGraceSeconds", ValueType::Number, 0, kDay, 30, nullptr, L"30",
     L"seconds after a start in which failed health checks do not count"},
    {L"AppStopCommand", ValueType::Text, 0, 0, 0, CheckCommand, L"none",
     L"command line run first when it is to stop (within AppHookMs and AppStopMs)"},
    {L"AppPreStart", ValueType::Text, 0, 0, 0, CheckCommand, L"none",
     L"command line run before each start; a failure fails the start"},
    {L"AppPostStart", ValueType::Text, 0, 0, 0, CheckCommand, L"none", L"command line run after each start"},
    {L"AppPreStop", ValueType::Text, 0, 0, 0, CheckCommand, L"none", L"command line run before each stop"},
    {L"AppPostStop", ValueType::Text, 0, 0, 0, CheckCommand, L"none",
     L"command line run after each stop or exit (RUNWRAP_EXIT_CODE)"},
    {L"AppHookMs", ValueType::Number, 0, kHour, 30000, nullptr, L"30000", L"time a hook may take before it is ended"},
    {L"AppEnvironmentFile", ValueType::Path, 0, 0, 0, nullptr, L"none",
     L"file of NAME=VALUE lines (UTF-8) added to its environment before AppEnvironmentExtra"},
    {L"AppKillChildren", ValueType::Number, 0, 1, 1, nullptr, L"1",
     L"1: what it started ends with it; 0: its children run on"},
    {nullptr, ValueType::Text, 0, 0, 0, nullptr, nullptr, nullptr},
};

} // namespace

const ValueDef* AllValues() noexcept { return kValues; }

const ValueDef* FindValue(const wchar_t* name) noexcept
{
    // A null name skips the loop and gives null, like an unknown one.
    for (const ValueDef* def = kValues; name && def->pszName; ++def) {
        if (::lstrcmpiW(def->pszName, name) == 0)
            return def;
    }
    return nullptr;
}

bool CheckNumber(const ValueDef& def, DWORD value, std::wstring& reason)
{
    // Both bounds are allowed values. AppRotateFiles takes 1 and 1000, while 0 gives
    // "AppRotateFiles must be from 1 to 1000, not 0".
    if (value >= def.dwMin && value <= def.dwMax)
        return true;
    reason = std::wstring(def.pszName) + L" must be from " + std::to_wstring(def.dwMin) + L" to " +
             std::to_wstring(def.dwMax) + L", not " + std::to_wstring(value);
    return false;
}

} // namespace corvel::runwrap
