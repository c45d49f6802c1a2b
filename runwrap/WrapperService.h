#pragma once
// The one service of the wrapper process: runs the application configured in
// the service's Parameters key for as long as the service runs.
#include <windows.h>

namespace corvel::runwrap {

void WINAPI ServiceMain(DWORD argc, LPSTR* argv);

} // namespace corvel::runwrap
