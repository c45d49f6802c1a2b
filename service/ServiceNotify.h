#pragma once
// The service manager's change notifications (Windows Vista and later),
// declared here because the module is built for older systems and looks
// them up at run time.
#include <windows.h>

namespace corvel {

using ServiceNotifyCallback = void(CALLBACK*)(void* pNotify);

// The notification block the manager fills before it calls back.
struct ServiceNotifyBlock {
    DWORD dwVersion;
    ServiceNotifyCallback pfnNotifyCallback;
    void* pContext;
    DWORD dwNotificationStatus;
    SERVICE_STATUS_PROCESS ServiceStatus;
    DWORD dwNotificationTriggered;
    wchar_t* pszServiceNames;
};

inline constexpr DWORD kServiceNotifyVersion = 2;
// One bit per state: 1 << (state - 1).
inline constexpr DWORD kNotifyAllStates = 0x7F;
inline constexpr DWORD kNotifyCreated = 0x80;
inline constexpr DWORD kNotifyDeleted = 0x100;
inline constexpr DWORD kNotifyDeletePending = 0x200;

inline constexpr DWORD NotifyBitOfState(DWORD dwState) noexcept
{
    return dwState >= SERVICE_STOPPED && dwState <= SERVICE_PAUSED ? DWORD(1) << (dwState - 1) : 0;
}

using NotifyServiceStatusChangeWFn = DWORD(WINAPI*)(SC_HANDLE, DWORD, ServiceNotifyBlock*);

// Windows 8's subscription to the manager's changes (sechost.dll).
using ServiceChangeCallback = void(CALLBACK*)(DWORD dwNotify, void* pContext);
using SubscribeServiceChangeNotificationsFn = DWORD(WINAPI*)(SC_HANDLE, int eEventType, ServiceChangeCallback,
                                                             void* pContext, void** ppSubscription);
using UnsubscribeServiceChangeNotificationsFn = void(WINAPI*)(void* pSubscription);
inline constexpr int kScEventDatabaseChange = 0;

// True where the system is Wine (its ntdll exports wine_get_version): Wine
// exports the subscription but calling it ends the process.
bool SystemIsWine() noexcept;

} // namespace corvel
