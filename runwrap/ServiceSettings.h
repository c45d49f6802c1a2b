#pragma once
// The service's own settings that set, get, reset and dump reach beside the
// Parameters values: DisplayName, Description, Start, ObjectName and
// DependOnService, each read and written through the service manager as
// set takes its DATA.
#include <windows.h>
#include <string>
#include <vector>

namespace corvel::runwrap {

struct ServiceSetting {
    const wchar_t* pszName;
    const wchar_t* pszHelp;
    size_t nMinData; // what set takes
    size_t nMaxData;
    // The setting as set takes it (empty: not set). 0 or the Win32 error,
    // with `why`.
    DWORD (*pfnRead)(SC_HANDLE service, const std::wstring& name, std::vector<std::wstring>& data,
                     std::wstring& why);
    // 0 or the Win32 error (ERROR_INVALID_DATA for data that does not fit),
    // with `why`; nothing is changed on failure.
    DWORD (*pfnWrite)(SC_HANDLE service, const std::wstring& name, const std::vector<std::wstring>& data,
                      std::wstring& why);
    // What reset writes, and what dump leaves out.
    std::vector<std::wstring> (*pfnDefault)(const std::wstring& name);
};

// Without regard to case; null for a name that is no setting of the service.
const ServiceSetting* FindServiceSetting(const std::wstring& name) noexcept;
// The table, ending in an entry with a null name.
const ServiceSetting* AllServiceSettings() noexcept;
// True when `data` is the setting's default (words without regard to case).
bool IsDefault(const ServiceSetting& setting, const std::wstring& name, const std::vector<std::wstring>& data);

} // namespace corvel::runwrap
