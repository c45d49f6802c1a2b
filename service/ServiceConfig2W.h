#pragma once
// The settings of Windows Vista that the build's declarations leave out,
// one service opened for one call, and a fixed-size setting read with the
// looked-up query.
#include "platform/ErrorCode.h"
#include "platform/Handles.h"
#include "service/AdvapiFunction.h"

namespace corvel {

inline constexpr DWORD kConfigDelayedAutoStart = 3;
inline constexpr DWORD kConfigFailureActionsFlag = 4;

struct DelayedAutoStartInfo {
    BOOL fDelayedAutostart;
};
struct FailureActionsFlag {
    BOOL fFailureActionsOnNonCrashFailures;
};

// Opens the service with dwAccess and hands it to `call`, which returns the
// platform call's BOOL: 0 or an error code.
template <class Call>
DWORD WithServiceW(SC_HANDLE hManager, const wchar_t* pszService, DWORD dwAccess, Call call)
{
    UniqueScHandle service(::OpenServiceW(hManager, pszService, dwAccess));
    if (!service)
        return LastFailureCode();
    return call(service.get()) ? 0 : LastFailureCode();
}

// A fixed-size setting read with the looked-up function: 0 or an error code.
template <class T>
DWORD QueryFixedConfig2W(SC_HANDLE hService, DWORD dwLevel, T& value)
{
    CAdvapiFunction query("QueryServiceConfig2W");
    auto pQuery = query.Get<QueryServiceConfig2WFn>();
    if (!pQuery)
        return ErrorFromWin32(ERROR_PROC_NOT_FOUND);
    // Some systems add to the block; the value is its start.
    alignas(8) BYTE block[64] = {};
    DWORD dwNeeded = 0;
    if (!pQuery(hService, dwLevel, block, sizeof(block), &dwNeeded))
        return LastFailureCode();
    value = *reinterpret_cast<const T*>(block);
    return 0;
}

} // namespace corvel
