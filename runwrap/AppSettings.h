#pragma once
// What the service runs and how, as its Parameters key names it:
// HKLM\SYSTEM\CurrentControlSet\Services\<service>\Parameters. The values and
// their types are those of runwrap/Values.h.
#include "runwrap/LogFile.h"
#include "runwrap/ValueParsers.h"

#include <windows.h>
#include <string>
#include <utility>
#include <vector>

namespace corvel::runwrap {

class Environment;

struct AppSettings {
    std::wstring strApplication;
    std::wstring strParameters;
    std::wstring strDirectory;
    std::wstring strStdout; // empty: output goes nowhere
    std::wstring strStderr;
    RotationSettings rotation;
    ExitPolicy exitPolicy;
    DWORD dwThrottleMs = 1500;
    // NAME=value entries, values not yet expanded.
    std::vector<std::pair<std::wstring, std::wstring>> environment;
    DWORD dwStopMs = 5000;
    DWORD dwPriorityClass = 0; // 0: the system's default
    std::wstring strHealthCheck; // empty: none
    DWORD dwHealthSeconds = 10;
    DWORD dwHealthTimeoutMs = 5000;
    DWORD dwHealthFailures = 3;
    DWORD dwHealthGraceSeconds = 30;
    std::wstring strStopCommand;
    std::wstring strPreStart, strPostStart, strPreStop, strPostStop;
    DWORD dwHookMs = 30000;
    std::wstring strEnvironmentFile;
    bool bKillChildren = true;
};

// 0 or the Win32 error that keeps the settings from being used, with
// `reason` naming the value: a missing key or "Application" value gives
// ERROR_FILE_NOT_FOUND, a value of the wrong type or one that does not parse
// ERROR_INVALID_DATA. The log values are read first and kept when a later
// value fails. REG_EXPAND_SZ texts are expanded against `environment`.
DWORD ReadAppSettings(const std::wstring& serviceName, const Environment& environment, AppSettings& settings,
                      std::wstring& reason);

// The registry path of a service's Parameters key under HKEY_LOCAL_MACHINE.
std::wstring ParametersKeyPath(const std::wstring& serviceName);

} // namespace corvel::runwrap
