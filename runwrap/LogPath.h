#pragma once
// Whether a log path (AppStdout, AppStderr) can be opened as the start opens
// it, so that set refuses what the start would fail on: a device name in
// place of a file (CON, NUL, COM1 ...), a name longer than the system takes,
// a folder that the start cannot create (it creates the last one only).
#include <string>

namespace corvel::runwrap {

// True when the start can open `path` (expanded, without quotes); false
// with `why` otherwise. A device path (\\.\pipe\NAME) is taken as it stands.
bool CheckLogPath(const std::wstring& path, std::wstring& why);

} // namespace corvel::runwrap
