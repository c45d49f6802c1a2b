/*
 * Holds the table of settings and answers questions about it: lookup by name, a walk over all
 * entries, and a range check for numbers. Text settings with a grammar carry a pointer to a small
 * check function, which runs the matching parser and keeps only its verdict and reason. The table
 * is constant, so pointers to its entries stay valid while the program runs.
 */
#include "runwrap/Values.h"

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

// In milliseconds, whereas the next limit is in seconds: 2592000 s is 2592000000 ms, below the
// 4294967296 at which a 32-bit tick wraps.
constexpr DWORD kHour = 3600000;
// Kept below the millisecond tick's wrap (49.7 days).
constexpr DWORD kThirtyDays = 30 * 24 * 3600;

// The three numbers are minimum, maximum and default, and matter for Number entries only. A
// number's default stands twice, as a value and as help text, so change both together. The entry
// with the null name must stay last, because FindValue stops there.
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
