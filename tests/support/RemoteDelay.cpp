#include "support/RemoteDelay.h"

#include "support/ImportPatch.h"

#include <algorithm>

namespace testbed {

namespace {

volatile DWORD g_delayMs = 1;
volatile DWORD g_holdMs = 0;
wchar_t g_held[64] = {};

SC_HANDLE WINAPI SlowOpenSCManagerW(LPCWSTR computer, LPCWSTR database, DWORD access)
{
    if (g_held[0] && computer && ::lstrcmpiW(computer, g_held) == 0) {
        ::Sleep(g_holdMs);
        ::SetLastError(ERROR_BAD_NETPATH);
        return nullptr;
    }
    ::Sleep(g_delayMs);
    return ::OpenSCManagerW(computer, database, access);
}
BOOL WINAPI SlowEnumServicesStatusExW(SC_HANDLE m, SC_ENUM_TYPE level, DWORD type, DWORD state, LPBYTE buffer,
                                      DWORD size, LPDWORD needed, LPDWORD count, LPDWORD resume, LPCWSTR group)
{
    ::Sleep(g_delayMs);
    return ::EnumServicesStatusExW(m, level, type, state, buffer, size, needed, count, resume, group);
}
SC_HANDLE WINAPI SlowOpenServiceW(SC_HANDLE m, LPCWSTR name, DWORD access)
{
    ::Sleep(g_delayMs);
    return ::OpenServiceW(m, name, access);
}
BOOL WINAPI SlowQueryServiceConfigW(SC_HANDLE s, LPQUERY_SERVICE_CONFIGW config, DWORD size, LPDWORD needed)
{
    ::Sleep(g_delayMs);
    return ::QueryServiceConfigW(s, config, size, needed);
}
BOOL WINAPI SlowQueryServiceStatus(SC_HANDLE s, LPSERVICE_STATUS status)
{
    ::Sleep(g_delayMs);
    return ::QueryServiceStatus(s, status);
}
BOOL WINAPI SlowCloseServiceHandle(SC_HANDLE h)
{
    ::Sleep(g_delayMs);
    return ::CloseServiceHandle(h);
}

} // namespace

RemoteDelay::RemoteDelay(HMODULE module, DWORD delayMs, const std::wstring& heldComputer, DWORD holdMs)
{
    g_delayMs = delayMs;
    g_holdMs = holdMs;
    lstrcpynW(g_held, heldComputer.c_str(), 64);
    const struct {
        const char* name;
        const void* slow;
    } kSlow[] = {
        {"OpenSCManagerW", reinterpret_cast<const void*>(&SlowOpenSCManagerW)},
        {"EnumServicesStatusExW", reinterpret_cast<const void*>(&SlowEnumServicesStatusExW)},
        {"OpenServiceW", reinterpret_cast<const void*>(&SlowOpenServiceW)},
        {"QueryServiceConfigW", reinterpret_cast<const void*>(&SlowQueryServiceConfigW)},
        {"QueryServiceStatus", reinterpret_cast<const void*>(&SlowQueryServiceStatus)},
        {"CloseServiceHandle", reinterpret_cast<const void*>(&SlowCloseServiceHandle)},
    };
    for (const auto& s : kSlow)
        m_patches.push_back(std::make_unique<ImportPatch>(module, "advapi32.dll", s.name, s.slow));
}

RemoteDelay::~RemoteDelay() = default;

bool RemoteDelay::Active() const
{
    return std::all_of(m_patches.begin(), m_patches.end(), [](const auto& p) { return p->active(); });
}

} // namespace testbed
