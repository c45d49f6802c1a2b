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

struct AppSettings {
    std::string strApplication;
    std::string strParameters;
    std::string strDirectory;
    std::string strStdout; // empty: output goes nowhere
    std::string strStderr;
    RotationSettings rotation;
    ExitPolicy exitPolicy;
    DWORD dwThrottleMs = 1500;
    // NAME=value entries, values not yet expanded.
    std::vector<std::pair<std::string, std::string>> environment;
    DWORD dwStopMs = 5000;
    DWORD dwPriorityClass = 0; // 0: the system's default
};

// 0 or the Win32 error that keeps the settings from being used, with
// `reason` naming the value: a missing key or "Application" value gives
// ERROR_FILE_NOT_FOUND, a value of the wrong type or one that does not parse
// ERROR_INVALID_DATA. The log values are read first and kept when a later
// value fails.
DWORD ReadAppSettings(const char* serviceName, AppSettings& settings, std::string& reason);

// The registry path of a service's Parameters key under HKEY_LOCAL_MACHINE.
std::string ParametersKeyPath(const std::string& serviceName);

} // namespace corvel::runwrap
