#pragma once
// Tests at another display DPI. Wine reads the DPI ("LogPixels" of
// HKCU\Control Panel\Desktop) when a process starts, so a test sets it, runs
// its own program again for the tests that look at the windows, and puts the
// value back once that run has ended (bounded): the other tests of the prefix
// keep 96 DPI. Tests run one at a time (see README); a test program started by
// another run meanwhile would see the DPI too.
#include <windows.h>

namespace testbed {

// True in the run that ExpectPassesAtDpi started.
bool InDpiRun();
// Runs this test program again for the tests matching `pszFilter` (a
// --gtest_filter pattern) with the display at `dwDpi`; a test failure when
// that run fails or does not end within `timeoutMs` (it is then ended).
void ExpectPassesAtDpi(DWORD dwDpi, const char* pszFilter, DWORD timeoutMs = 180000);

} // namespace testbed
