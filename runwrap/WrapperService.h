#pragma once
// The one service of the wrapper process: runs the application configured in
// the service's Parameters key for as long as the service runs.
#include <windows.h>

namespace corvel::runwrap {

void WINAPI ServiceMain(DWORD argc, LPWSTR* argv);

// How long a stop may take beyond AppStopMs: the forced end, the output's
// drain and the reasons' lines, each bounded. The preshutdown time asked of
// the system is AppStopMs plus this.
DWORD StopBoundBeyondGraceMs() noexcept;

} // namespace corvel::runwrap
