#pragma once
// What the service runs, as its Parameters key names it:
// HKLM\SYSTEM\CurrentControlSet\Services\<service>\Parameters holds
// "Application" (the program), "AppParameters" (its arguments) and optionally
// "AppDirectory" (its working folder), each REG_SZ or REG_EXPAND_SZ.
#include <windows.h>
#include <string>

namespace corvel::runwrap {

struct AppSettings {
    std::string strApplication;
    std::string strParameters;
    std::string strDirectory;
};

// 0 or the Win32 error that keeps the settings from being read (a missing
// key or "Application" value gives ERROR_FILE_NOT_FOUND).
DWORD ReadAppSettings(const char* serviceName, AppSettings& settings);

} // namespace corvel::runwrap
