#pragma once
// The settings of Windows Vista that the build's declarations leave out,
// one service opened for one call, and the one way every setting is read
// with QueryServiceConfig2W (looked up: Windows NT 4.0 has none).
#include "platform/ErrorCode.h"
#include "platform/Handles.h"
#include "platform/HeapBuffer.h"
#include "service/AdvapiFunction.h"
#include "service/GrowingQuery.h"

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

// The answer of `pQuery` (QueryServiceConfig2W, looked up by the caller)
// for `dwLevel` in `buffer`, grown as the call asks: 0 or an error code
// (ERROR_PROC_NOT_FOUND's without the function).
inline DWORD QueryConfig2W(QueryServiceConfig2WFn pQuery, SC_HANDLE hService, DWORD dwLevel, HeapBuffer& buffer)
{
    if (!pQuery)
        return ErrorFromWin32(ERROR_PROC_NOT_FOUND);
    const bool bRead = GrowingQuery(buffer, [&](void* p, DWORD dwSize, DWORD* pdwNeeded) {
        return pQuery(hService, dwLevel, static_cast<BYTE*>(p), dwSize, pdwNeeded);
    });
    return bRead ? 0 : LastFailureCode();
}

// The same, looking the function up for this one call.
inline DWORD QueryConfig2W(SC_HANDLE hService, DWORD dwLevel, HeapBuffer& buffer)
{
    CAdvapiFunction query("QueryServiceConfig2W");
    return QueryConfig2W(query.Get<QueryServiceConfig2WFn>(), hService, dwLevel, buffer);
}

// A fixed-size setting: 0 or an error code. Some systems add to the block;
// the value is its start.
template <class T>
DWORD QueryFixedConfig2W(SC_HANDLE hService, DWORD dwLevel, T& value)
{
    HeapBuffer buffer;
    if (DWORD dwResult = QueryConfig2W(hService, dwLevel, buffer))
        return dwResult;
    if (!buffer.get() || buffer.size() < sizeof(T))
        return ErrorFromWin32(ERROR_INVALID_DATA);
    value = *buffer.as<const T>();
    return 0;
}

} // namespace corvel
