#pragma once
// The blocks of the settings Windows 7 and later added to the service
// manager (triggers, SID type, required privileges, launch protection), as
// the service manager lays them out; the build targets an older system,
// whose declarations leave them out.
#include <windows.h>

namespace corvel {

inline constexpr DWORD kConfigServiceSidInfo = 5;
inline constexpr DWORD kConfigRequiredPrivileges = 6;
inline constexpr DWORD kConfigTriggerInfo = 8;
inline constexpr DWORD kConfigLaunchProtected = 12;

struct TriggerDataItemBlock {
    DWORD dwDataType;
    DWORD cbData;
    BYTE* pData;
};

struct TriggerBlock {
    DWORD dwTriggerType;
    DWORD dwAction;
    GUID* pTriggerSubtype;
    DWORD cDataItems;
    TriggerDataItemBlock* pDataItems;
};

struct TriggerInfoBlock {
    DWORD cTriggers;
    TriggerBlock* pTriggers;
    BYTE* pReserved;
};

struct SidInfoBlock {
    DWORD dwServiceSidType;
};

struct RequiredPrivilegesBlock {
    wchar_t* pmszRequiredPrivileges;
};

struct LaunchProtectedBlock {
    DWORD dwLaunchProtected;
};

} // namespace corvel
