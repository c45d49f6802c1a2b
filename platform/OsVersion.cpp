#include "platform/OsVersion.h"

OSVERSIONINFOA g_OsVersion{};

void RecordOsVersion() noexcept
{
    g_OsVersion = {};
    g_OsVersion.dwOSVersionInfoSize = sizeof(OSVERSIONINFOA);
    if (!::GetVersionExA(&g_OsVersion)) {
        g_OsVersion = {};
        g_OsVersion.dwOSVersionInfoSize = sizeof(OSVERSIONINFOA);
    }
}
