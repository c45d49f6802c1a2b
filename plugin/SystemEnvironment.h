#pragma once
// The system environment of a computer, as its service manager expands
// service command lines with it: read from that computer's registry.
#include "plugin/ImagePath.h"

namespace corvel {

// Fills `environment` from the registry of `computer` (null: this one):
// SystemRoot (HKLM\SOFTWARE\Microsoft\Windows NT\CurrentVersion), SystemDrive
// from it, and the values of HKLM\SYSTEM\CurrentControlSet\Control\Session
// Manager\Environment, expandable ones expanded against the others.
// 0 or an error code; on failure `environment` holds what could be read.
DWORD ReadSystemEnvironment(const wchar_t* computer, ComputerEnvironment& environment) noexcept;

} // namespace corvel
