#pragma once
// The work area (the screen less the task bar) of the monitor a window is on.
// The monitor functions are looked up at run time: a system without them has
// one monitor, whose work area the system parameters give.
#include <windows.h>

namespace corvel {

// The work area of the monitor that holds the larger part of `hWnd` (the
// nearest one when it is on none, its restored place when it is minimised);
// the primary monitor's when `hWnd` is null or the lookup fails.
RECT MonitorWorkArea(HWND hWnd) noexcept;

} // namespace corvel
