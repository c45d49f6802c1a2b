#pragma once
// What the service manager and the registry hold, read directly (not through
// the plugin's code), for the tests of the single-service operations.
#include "platform/Handles.h"

#include <string>

namespace svcprobe {

// The local manager, opened as the plugin's callers open it.
inline corvel::UniqueScHandle OpenManager(DWORD access = GENERIC_READ)
{
    return corvel::UniqueScHandle(::OpenSCManagerA(nullptr, nullptr, access));
}

struct Config {
    bool found = false;
    DWORD type = 0, start = 0, error = 0;
    std::string path, group, account, display;
};

inline std::string Text(const char* p) { return p ? p : ""; }

inline Config ReadConfig(const std::string& name)
{
    Config c;
    corvel::UniqueScHandle manager = OpenManager();
    corvel::UniqueScHandle service(::OpenServiceA(manager.get(), name.c_str(), SERVICE_QUERY_CONFIG));
    alignas(8) BYTE buffer[8192] = {};
    auto* q = reinterpret_cast<QUERY_SERVICE_CONFIGA*>(buffer);
    DWORD needed = 0;
    if (!service || !::QueryServiceConfigA(service.get(), q, sizeof(buffer), &needed))
        return c;
    c = {true, q->dwServiceType, q->dwStartType, q->dwErrorControl, Text(q->lpBinaryPathName),
         Text(q->lpLoadOrderGroup), Text(q->lpServiceStartName), Text(q->lpDisplayName)};
    return c;
}

// The last error of opening the service: 0 when it exists.
inline DWORD OpenError(const std::string& name)
{
    corvel::UniqueScHandle manager = OpenManager();
    corvel::UniqueScHandle service(::OpenServiceA(manager.get(), name.c_str(), SERVICE_QUERY_STATUS));
    return service ? 0 : ::GetLastError();
}

struct RegValue {
    LONG rc = ERROR_FILE_NOT_FOUND;
    DWORD type = 0;
    DWORD size = 0; // bytes stored, with the terminating NUL if there is one
    std::string text; // up to the first NUL
};

inline std::string ServiceKey(const std::string& name, const char* sub = nullptr)
{
    std::string path = "SYSTEM\\CurrentControlSet\\Services\\" + name;
    return sub ? path + "\\" + sub : path;
}

inline RegValue ReadValue(const std::string& keyPath, const char* value)
{
    RegValue v;
    corvel::UniqueKey key;
    v.rc = ::RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, KEY_QUERY_VALUE, key.put());
    if (v.rc != ERROR_SUCCESS)
        return v;
    char buffer[4096] = {};
    v.size = sizeof(buffer) - 1;
    v.rc = ::RegQueryValueExA(key.get(), value, nullptr, &v.type, reinterpret_cast<BYTE*>(buffer), &v.size);
    if (v.rc == ERROR_SUCCESS)
        v.text = buffer;
    return v;
}

} // namespace svcprobe
