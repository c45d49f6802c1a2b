#pragma once
// The version of the system the process runs on, recorded once when the
// module is attached, for the few places whose platform calls differ by it.
#include <windows.h>

extern OSVERSIONINFOA g_OsVersion;

// Fills g_OsVersion (all zero when the system does not say).
void RecordOsVersion() noexcept;
