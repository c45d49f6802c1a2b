// Centring a window on its owner stays on the owner's monitor. Wine shows one
// monitor, so a second one, to the right of the first, is added at the
// module's lookup of the monitor functions.
#include "platform/Handles.h"
#include "support/ImportPatch.h"
#include "window/Window.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// CenterWindow is run against a made-up desktop of two monitors side by side. ProcAddressPatch
// answers the program's lookups of MonitorFromWindow and GetMonitorInfoW with the two fakes, or
// with null for a system that lacks them. The fakes choose a monitor from the window's place and
// report these rectangles; the test then compares where the window landed.
constexpr RECT kPrimary{0, 0, 1280, 1024};
constexpr RECT kSecond{1280, 0, 2560, 1024};
// The task bar along the second monitor's bottom.
constexpr RECT kSecondWork{1280, 0, 2560, 994};
// Mere tags that the fakes compare, never handed to the system.
const auto kPrimaryMonitor = reinterpret_cast<HMONITOR>(1);
const auto kSecondMonitor = reinterpret_cast<HMONITOR>(2);

RECT PlaceOf(HWND hWnd)
{
    WINDOWPLACEMENT placement{};
    placement.length = sizeof(placement);
    RECT rc{};
    // A minimised window is on the monitor of its restored place.
    if (::IsIconic(hWnd) && ::GetWindowPlacement(hWnd, &placement))
        return placement.rcNormalPosition;
    ::GetWindowRect(hWnd, &rc);
    return rc;
}

HMONITOR WINAPI FakeMonitorFromWindow(HWND hWnd, DWORD)
{
    // The horizontal middle alone decides: an owner from 1600 to 2200 has it at 1900, past 1280,
    // so it is on the second monitor.
    RECT rc = PlaceOf(hWnd);
    return (rc.left + rc.right) / 2 >= kSecond.left ? kSecondMonitor : kPrimaryMonitor;
}

BOOL WINAPI FakeGetMonitorInfoW(HMONITOR hMonitor, LPMONITORINFO pInfo)
{
    // The caller must set cbSize first, as for the real function; a larger structure passes too.
    if (!pInfo || pInfo->cbSize < sizeof(MONITORINFO))
        return FALSE;
    if (hMonitor == kSecondMonitor) {
        pInfo->rcMonitor = kSecond;
        pInfo->rcWork = kSecondWork;
        pInfo->dwFlags = 0;
    } else {
        pInfo->rcMonitor = kPrimary;
        ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &pInfo->rcWork, 0);
        pInfo->dwFlags = MONITORINFOF_PRIMARY;
    }
    return TRUE;
}

HWND CreatePopup(const RECT& rc, bool bVisible)
{
    // WS_EX_TOOLWINDOW also matters to PlaceOf: for such a window rcNormalPosition is in screen
    // coordinates, for other top-level windows in workspace coordinates.
    return ::CreateWindowExW(WS_EX_TOOLWINDOW, L"Static", L"", WS_POPUP | (bVisible ? WS_VISIBLE : 0), rc.left, rc.top,
                             rc.right - rc.left, rc.bottom - rc.top, nullptr, nullptr, nullptr, nullptr);
}

struct CenterCase {
    const char* name;
    bool bTwoMonitors;
    RECT owner;
    bool bMinimised;
    POINT expected;  // where the 300 x 200 window lands, its top left
};

TEST(CenterWindow, StaysOnTheOwnersMonitor)
{
    RECT primaryWork{};
    ASSERT_TRUE(::SystemParametersInfoW(SPI_GETWORKAREA, 0, &primaryWork, 0));
    // The owner's middle less half the window, then kept inside the work area. At the right edge:
    // (2300 + 2560) / 2 - 150 = 2280, pulled back to 2560 - 300 = 2260. At the bottom: 935 - 100 =
    // 835, pulled up to 994 - 200 = 794. The minimised owner expects 1770, 397, which differs from
    // the 1750, 350 over its restored place.
    const CenterCase cases[] = {
        {"over an owner on the second monitor", true, {1600, 200, 2200, 700}, false, {1750, 350}},
        {"an owner at the second monitor's right edge", true, {2300, 100, 2560, 400}, false, {2260, 150}},
        {"an owner at the second monitor's bottom", true, {1500, 850, 1900, 1020}, false, {1550, 794}},
        {"a minimised owner on the second monitor: its work area", true, {1600, 200, 2200, 700}, true,
         {1280 + (1280 - 300) / 2, (994 - 200) / 2}},
        {"an owner on the primary monitor", true, {100, 100, 500, 400}, false, {150, 150}},
        // Without the monitor functions (Windows NT 4.0): the one work area.
        {"no monitor functions", false, {2300, 100, 2560, 400}, false, {primaryWork.right - 300, 150}},
    };
    for (const CenterCase& c : cases) {
        SCOPED_TRACE(c.name);
        HMODULE self = ::GetModuleHandleA(nullptr);
        // Both patches are declared before the windows and last for one pass, so they cover the
        // whole life of the windows.
        testbed::ProcAddressPatch monitorFromWindow(
            self, "MonitorFromWindow", c.bTwoMonitors ? reinterpret_cast<const void*>(&FakeMonitorFromWindow) : nullptr);
        testbed::ProcAddressPatch getMonitorInfo(
            self, "GetMonitorInfoW", c.bTwoMonitors ? reinterpret_cast<const void*>(&FakeGetMonitorInfoW) : nullptr);
        ASSERT_TRUE(monitorFromWindow.active() && getMonitorInfo.active());
        corvel::UniqueWindow owner(CreatePopup(c.owner, true));
        // Starts on the primary monitor, so taking the monitor from this window instead of its
        // owner would fail the cases on the second.
        corvel::UniqueWindow window(CreatePopup({0, 0, 300, 200}, false));
        ASSERT_TRUE(owner && window);
        if (c.bMinimised) {
            ::ShowWindow(owner.get(), SW_MINIMIZE);
            ASSERT_TRUE(::IsIconic(owner.get()));
        }
        CWindow(window.get()).CenterWindow(owner.get());
        RECT rc{};
        ASSERT_TRUE(::GetWindowRect(window.get(), &rc));
        EXPECT_EQ(rc.left, c.expected.x);
        EXPECT_EQ(rc.top, c.expected.y);
        EXPECT_EQ(rc.right - rc.left, 300) << "the size changed";
    }
}

} // namespace
