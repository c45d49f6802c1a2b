#pragma once
// Consoles, for a program of the windowed subsystem: AttachConsole exists
// from Windows XP on, so it is looked up when needed.
#include <windows.h>

namespace corvel::runwrap {

// AttachConsole(pid); false with ERROR_PROC_NOT_FOUND on a system without it.
bool AttachConsoleOf(DWORD pid) noexcept;

} // namespace corvel::runwrap
