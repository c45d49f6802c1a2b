#pragma once
// A service's whole configuration as one value: what a report of it holds,
// what a copy creates on another computer, what compare sets side by side.
#include "service/ExtendedConfig.h"
#include "service/FailureActions.h"

#include <windows.h>

#include <string>
#include <vector>

namespace corvel {

// One value of the wrapper's Parameters key.
struct WrapperValue {
    std::wstring name;
    DWORD type = REG_SZ; // REG_SZ, REG_EXPAND_SZ, REG_DWORD or REG_MULTI_SZ
    std::wstring text;   // REG_SZ, REG_EXPAND_SZ
    DWORD number = 0;    // REG_DWORD
    std::vector<std::wstring> list; // REG_MULTI_SZ
};

// The values the wrapper reads, in the order a report lists them.
inline constexpr const wchar_t* kWrapperValueNames[] = {
    L"Application",    L"AppParameters",       L"AppDirectory", L"AppStdout",     L"AppStderr",
    L"AppRotateBytes", L"AppRotateSeconds",    L"AppRotateFiles", L"AppExit",     L"AppThrottleMs",
    L"AppEnvironmentExtra", L"AppStopMs",      L"AppPriority",
    L"AppHealthCheck", L"AppHealthSeconds",    L"AppHealthTimeoutMs", L"AppHealthFailures",
    L"AppHealthGraceSeconds", L"AppStopCommand", L"AppPreStart", L"AppPostStart",
    L"AppPreStop",     L"AppPostStop",         L"AppHookMs",    L"AppEnvironmentFile",
    L"AppKillChildren",
};

struct ServiceDefinition {
    std::wstring name;
    std::wstring displayName;
    std::wstring binaryPath;
    std::wstring description;
    DWORD serviceType = SERVICE_WIN32_OWN_PROCESS;
    DWORD startType = SERVICE_DEMAND_START;
    bool delayedStart = false;
    DWORD errorControl = SERVICE_ERROR_NORMAL;
    std::wstring account = L"LocalSystem";
    std::wstring loadOrderGroup;
    std::vector<std::wstring> dependencies; // groups with a leading '+'
    FailureActionsConfig recovery;
    DWORD preshutdownMs = 0; // 0: the system's default
    // Triggers, SID type, required privileges, launch protection; a setting
    // the system does not know reads as its default.
    ExtendedConfig extended;
    // Set only for a service whose program is the wrapper.
    bool wrapped = false;
    std::vector<WrapperValue> wrapperValues;

    // Volatile: what the service does now, not how it is configured.
    DWORD state = 0;
    DWORD processId = 0;
};

// The program of a command line is runwrap.exe or runwrap64.exe.
bool IsWrapperCommand(const std::wstring& binaryPath);

// Reads everything of one service of the session's computer (`pszComputer`
// null for the local one, where the wrapper's values are read from): 0 or
// an error code. Settings the system does not know read as their defaults.
DWORD ReadServiceDefinition(SC_HANDLE hManager, const wchar_t* pszComputer, const wchar_t* pszService,
                            ServiceDefinition& definition);

// An account that signs in with a password (not LocalSystem, LocalService,
// NetworkService, a virtual account or a managed service account).
bool AccountNeedsPassword(const std::wstring& account);

} // namespace corvel
