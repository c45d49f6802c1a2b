#pragma once
// The system environment of a computer, as its service manager expands
// service command lines with it: read from that computer's registry.
#include "plugin/ImagePath.h"

namespace corvel {

// Fills `environment` from the registry of `computer` (null: this one), as
// the service manager's processes have it: SystemRoot (from Windows NT's
// CurrentVersion key) and SystemDrive from it; ProgramFiles,
// ProgramFiles(x86), ProgramW6432 and the three CommonProgram ones (from
// Windows' CurrentVersion key, in the 64-bit view); ProgramData,
// ALLUSERSPROFILE and PUBLIC (from the ProfileList); COMPUTERNAME; and the
// values of the Session Manager's Environment key, expandable ones expanded
// against the others, up to a bounded count and size each. It waits as long
// as that computer's registry takes to answer.
// 0 or an error code; on failure `environment` holds what could be read.
DWORD ReadSystemEnvironment(const wchar_t* computer, ComputerEnvironment& environment) noexcept;

} // namespace corvel
