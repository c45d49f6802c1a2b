#include "runwrap/Values.h"

#include "runwrap/ValueParsers.h"

namespace corvel::runwrap {

namespace {

bool CheckExit(const std::string& text, std::string& reason)
{
    ExitPolicy policy;
    return ParseExitPolicy(text, policy, reason);
}

bool CheckPriority(const std::string& text, std::string& reason)
{
    DWORD priority = 0;
    return ParsePriority(text, priority, reason);
}

bool CheckEnvironment(const std::string& text, std::string& reason)
{
    std::string name, value;
    return ParseEnvironmentEntry(text, name, value, reason);
}

constexpr DWORD kHour = 3600000;

const ValueDef kValues[] = {
    {"Application", ValueType::Path, 0, 0, 0, nullptr, nullptr, "the program to run"},
    {"AppParameters", ValueType::Text, 0, 0, 0, nullptr, nullptr, "its arguments"},
    {"AppDirectory", ValueType::Path, 0, 0, 0, nullptr, "the program's folder", "its working folder"},
    {"AppStdout", ValueType::Path, 0, 0, 0, nullptr, "none", "log file of its standard output"},
    {"AppStderr", ValueType::Path, 0, 0, 0, nullptr, "none",
     "log file of its standard error and of the wrapper's reasons"},
    {"AppRotateBytes", ValueType::Number, 0, 0xFFFFFFFF, 0, nullptr, "0", "rotate a log past this size (0: never)"},
    {"AppRotateFiles", ValueType::Number, 1, 1000, 5, nullptr, "5", "old logs kept (name.1.log newest)"},
    {"AppExit", ValueType::Text, 0, 0, 0, CheckExit, "Stop",
     "when it ends: Stop, Restart or a list like 0=Stop;*=Restart"},
    {"AppThrottleMs", ValueType::Number, 0, kHour, 1500, nullptr, "1500",
     "a run shorter than this restarts after a delay doubling from 1 s to 60 s"},
    {"AppEnvironmentExtra", ValueType::List, 0, 0, 0, CheckEnvironment, "none",
     "NAME=value entries added to its environment"},
    {"AppStopMs", ValueType::Number, 0, kHour, 5000, nullptr, "5000", "time it has to end before it is ended"},
    {"AppPriority", ValueType::Text, 0, 0, 0, CheckPriority, "Normal",
     "Idle, BelowNormal, Normal, AboveNormal or High"},
    {nullptr, ValueType::Text, 0, 0, 0, nullptr, nullptr, nullptr},
};

} // namespace

const ValueDef* AllValues() noexcept { return kValues; }

const ValueDef* FindValue(const char* name) noexcept
{
    for (const ValueDef* def = kValues; name && def->pszName; ++def) {
        if (::lstrcmpiA(def->pszName, name) == 0)
            return def;
    }
    return nullptr;
}

bool CheckNumber(const ValueDef& def, DWORD value, std::string& reason)
{
    if (value >= def.dwMin && value <= def.dwMax)
        return true;
    reason = std::string(def.pszName) + " must be from " + std::to_string(def.dwMin) + " to " +
             std::to_string(def.dwMax) + ", not " + std::to_string(value);
    return false;
}

} // namespace corvel::runwrap
