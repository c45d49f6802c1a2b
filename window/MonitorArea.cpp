/*
 * Finds the usable screen rectangle for a window. MonitorWorkArea asks the monitor functions of
 * user32 and goes to PrimaryWorkArea when a step fails; that one falls back in turn from the
 * system parameters to the full screen size.
 */
#include "window/MonitorArea.h"

namespace corvel {

namespace {

using MonitorFromWindowFn = HMONITOR(WINAPI*)(HWND, DWORD);
using GetMonitorInfoFn = BOOL(WINAPI*)(HMONITOR, LPMONITORINFO);

RECT PrimaryWorkArea() noexcept
{
    RECT work{};
    // The rectangle starts zeroed, so after a failed call the screen size is counted from 0, 0.
    if (!::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0) || work.right <= work.left) {
        work.right = ::GetSystemMetrics(SM_CXSCREEN);
        work.bottom = ::GetSystemMetrics(SM_CYSCREEN);
    }
    return work;
}

} // namespace

RECT MonitorWorkArea(HWND hWnd) noexcept
{
    if (!hWnd)
        return PrimaryWorkArea();
    // Looked up at every call: the functions are cheap to find, and a cached
    // pointer would outlive a test's stand-in for them.
    HMODULE hUser = ::GetModuleHandleW(L"user32.dll");
    auto monitorFromWindow =
        hUser ? reinterpret_cast<MonitorFromWindowFn>(::GetProcAddress(hUser, "MonitorFromWindow")) : nullptr;
    auto getMonitorInfo =
        hUser ? reinterpret_cast<GetMonitorInfoFn>(::GetProcAddress(hUser, "GetMonitorInfoW")) : nullptr;
    if (!monitorFromWindow || !getMonitorInfo)
        return PrimaryWorkArea();
    HMONITOR hMonitor = monitorFromWindow(hWnd, MONITOR_DEFAULTTONEAREST);
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    // An empty area counts as a failure; negative edges are fine, as on a monitor left of the
    // primary one running from -1920 to 0.
    if (!hMonitor || !getMonitorInfo(hMonitor, &info) || info.rcWork.right <= info.rcWork.left ||
        info.rcWork.bottom <= info.rcWork.top)
        return PrimaryWorkArea();
    return info.rcWork;
}

} // namespace corvel
