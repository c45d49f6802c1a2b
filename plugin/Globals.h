#pragma once
// Process-wide facts recorded when the module is attached.
#include "platform/ModuleFolder.h"

#include <windows.h>

extern OSVERSIONINFOA g_OsVersion;

// Records the system version and the module's folder.
void RecordModule(HINSTANCE hInstance);
