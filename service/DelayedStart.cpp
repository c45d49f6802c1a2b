// Delayed automatic start of one service, with the UTF-16 functions of the
// service manager.
#include "service/DelayedStart.h"

#include "service/FailureActions.h"
#include "service/ServiceConfig2W.h"

namespace corvel {

// dwOpen tells whether the service was reached, dwResult how the query itself went. Both outputs
// are written only when the function returns 0.
DWORD QueryDelayedAutoStart(SC_HANDLE hManager, const wchar_t* pszService, bool& bSupported, bool& bDelayed)
{
    DelayedAutoStartInfo info{};
    DWORD dwResult = 0;
    DWORD dwOpen = WithServiceW(hManager, pszService, SERVICE_QUERY_CONFIG, [&](SC_HANDLE hService) {
        dwResult = QueryFixedConfig2W(hService, kConfigDelayedAutoStart, info);
        // TRUE even after a failed query: its code is already in dwResult and is judged below,
        // where an unknown setting is no failure.
        return TRUE;
    });
    if (dwOpen)
        return dwOpen;
    if (dwResult == ErrorFromWin32(kUnknownSetting)) {
        bSupported = false;
        bDelayed = false;
        return 0;
    }
    if (dwResult)
        return dwResult;
    bSupported = true;
    bDelayed = info.fDelayedAutostart != FALSE;
    return 0;
}

DWORD SetDelayedAutoStart(SC_HANDLE hManager, const wchar_t* pszService, bool bDelayed)
{
    // Holds its library handle until the function returns, so pChange stays callable inside the
    // lambda.
    CAdvapiFunction change("ChangeServiceConfig2W");
    auto pChange = change.Get<ChangeServiceConfig2WFn>();
    if (!pChange)
        return ErrorFromWin32(ERROR_PROC_NOT_FOUND);
    return WithServiceW(hManager, pszService, SERVICE_CHANGE_CONFIG, [&](SC_HANDLE hService) {
        DelayedAutoStartInfo info{bDelayed ? TRUE : FALSE};
        return pChange(hService, kConfigDelayedAutoStart, &info);
    });
}

} // namespace corvel
