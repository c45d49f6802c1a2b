#pragma once
// Process-wide facts recorded when the module is attached.
#include "platform/ModuleFolder.h"
#include "platform/OsVersion.h"

#include <windows.h>

// Records the system version and the module's folder.
void RecordModule(HINSTANCE hInstance);
