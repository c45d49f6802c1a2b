#pragma once
// Delayed automatic start (Windows Vista and later): an automatic service
// that starts after the other automatic services, a short while after boot.
#include <windows.h>

namespace corvel {

// 0 or an error code. bSupported is false (and the result 0) when the
// service's system does not know the setting.
DWORD QueryDelayedAutoStart(SC_HANDLE hManager, const wchar_t* pszService, bool& bSupported, bool& bDelayed);
// 0 or an error code; the service is opened for SERVICE_CHANGE_CONFIG.
DWORD SetDelayedAutoStart(SC_HANDLE hManager, const wchar_t* pszService, bool bDelayed);

} // namespace corvel
