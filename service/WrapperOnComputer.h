#pragma once
// The wrapper a service of another computer runs: the one for that
// computer's bitness, found where that computer holds it.
#include "service/WrapperPath.h"

namespace corvel {

// The computer's name designates this computer (null or empty, or its own
// name): its files are its own disk's.
bool IsThisComputer(const wchar_t* pszComputer);

// Whether that computer runs 64-bit Windows, read from it (the processor
// architecture of its system environment; for this computer, as above):
// 0 or an error code.
DWORD ComputerIsWindows64(const wchar_t* pszComputer, bool& bWindows64);

// The wrapper that computer runs from `folder` (as that computer names it),
// found where that computer holds it: through its administrative share for
// another computer. runwrap64.exe on 64-bit Windows, else runwrap.exe. 0
// with `path` set; an error code when its bitness cannot be read, the folder
// cannot be reached through a share (ERROR_BAD_PATHNAME) or neither wrapper
// it could run is there (ERROR_FILE_NOT_FOUND).
DWORD WrapperPathOnComputer(const wchar_t* pszComputer, const std::wstring& folder, std::wstring& path);

} // namespace corvel
