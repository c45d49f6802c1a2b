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

struct AppSettings;
// The longest a stop of the service may take: AppStopMs, the bounds above,
// and the AppPreStop and AppPostStop hooks' AppHookMs where they are set.
DWORD StopTimeNeededMs(const AppSettings& settings) noexcept;

} // namespace corvel::runwrap
