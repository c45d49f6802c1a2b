#pragma once
// The settings of a service that say why and how it starts beyond its
// start type: its triggers, its SID type, the privileges it keeps and its
// launch protection (Windows 7, Vista, Vista and 8.1 onwards). Plain values,
// read from and written to one service of a connection.
#include <windows.h>

#include <string>
#include <vector>

namespace corvel {

// The system's values (SERVICE_TRIGGER_TYPE_*, SERVICE_TRIGGER_ACTION_*,
// SERVICE_TRIGGER_DATA_TYPE_*, SERVICE_SID_TYPE_*, SERVICE_LAUNCH_PROTECTED_*).
enum : DWORD {
    kTriggerDeviceInterfaceArrival = 1,
    kTriggerIpAddressAvailability = 2,
    kTriggerDomainJoin = 3,
    kTriggerFirewallPortEvent = 4,
    kTriggerGroupPolicy = 5,
    kTriggerNetworkEndpoint = 6,
    kTriggerCustomSystemStateChange = 7,
    kTriggerCustom = 20,
    kTriggerAggregate = 30,
};
enum : DWORD { kTriggerActionStart = 1, kTriggerActionStop = 2 };
enum : DWORD {
    kTriggerDataBinary = 1,
    kTriggerDataString = 2,
    kTriggerDataLevel = 3,
    kTriggerDataKeywordAny = 4,
    kTriggerDataKeywordAll = 5,
};
enum : DWORD { kSidTypeNone = 0, kSidTypeUnrestricted = 1, kSidTypeRestricted = 3 };
enum : DWORD {
    kLaunchProtectedNone = 0,
    kLaunchProtectedWindows = 1,
    kLaunchProtectedWindowsLight = 2,
    kLaunchProtectedAntimalwareLight = 3,
};

struct TriggerDataItem {
    DWORD dwType = kTriggerDataBinary;
    // As the system keeps it: a string item is UTF-16 with its terminators.
    std::vector<BYTE> data;

    bool operator==(const TriggerDataItem&) const = default;
};

struct ServiceTrigger {
    DWORD dwType = 0;
    DWORD dwAction = kTriggerActionStart;
    bool bHasSubtype = false;
    GUID subtype{};
    std::vector<TriggerDataItem> dataItems;

    bool operator==(const ServiceTrigger& other) const noexcept;
};

// Each setting is read on its own: its error is 0 when read, the code of
// ERROR_INVALID_LEVEL where the service's system lacks it (the value is then
// the default), else the code that kept it from being read.
struct ExtendedConfig {
    DWORD dwTriggersError = 0;
    std::vector<ServiceTrigger> triggers;

    DWORD dwSidTypeError = 0;
    DWORD dwSidType = kSidTypeNone;

    DWORD dwPrivilegesError = 0;
    std::vector<std::wstring> privileges; // "SeChangeNotifyPrivilege", ...

    DWORD dwProtectionError = 0;
    DWORD dwLaunchProtected = kLaunchProtectedNone;

    // The service has a trigger that starts it.
    bool HasStartTrigger() const noexcept;
};

// From a service opened with SERVICE_QUERY_CONFIG; every read is bounded.
void ReadExtendedConfig(SC_HANDLE hService, ExtendedConfig& config);
// Opens the service for SERVICE_QUERY_CONFIG: 0 or the open's error code;
// the settings' own errors are in `config`.
DWORD QueryExtendedConfig(SC_HANDLE hManager, const wchar_t* pszService, ExtendedConfig& config);

// Each from a service opened with SERVICE_CHANGE_CONFIG: 0 or an error code.
// An empty list of triggers removes them all; the list replaces the
// service's list.
DWORD WriteTriggers(SC_HANDLE hService, const std::vector<ServiceTrigger>& triggers);
DWORD WriteSidType(SC_HANDLE hService, DWORD dwSidType);
DWORD WritePrivileges(SC_HANDLE hService, const std::vector<std::wstring>& privileges);
DWORD WriteLaunchProtected(SC_HANDLE hService, DWORD dwLaunchProtected);

// Writes what differs between `before` (as read) and `after` and was read
// in `before`, nothing when they agree; the service is opened for
// SERVICE_CHANGE_CONFIG only when something is written. The first failure
// ends it.
DWORD ChangeExtendedConfig(SC_HANDLE hManager, const wchar_t* pszService, const ExtendedConfig& before,
                           const ExtendedConfig& after);

} // namespace corvel
