#pragma once
// Joining the application's console, to deliver Ctrl+C there: AttachConsole
// exists from Windows XP on, so it is looked up when needed.
#include <windows.h>

namespace corvel::runwrap {

// AttachConsole(pid); false with ERROR_PROC_NOT_FOUND on a system without it.
bool AttachConsoleOf(DWORD pid) noexcept;

} // namespace corvel::runwrap
