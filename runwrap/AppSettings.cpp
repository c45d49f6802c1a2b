#include "runwrap/AppSettings.h"

#include "platform/Handles.h"

#include <vector>

namespace corvel::runwrap {

namespace {

DWORD Expand(std::string& text)
{
    std::vector<char> buffer(text.size() + 64);
    for (;;) {
        DWORD n = ::ExpandEnvironmentStringsA(text.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0)
            return ::GetLastError();
        if (n <= buffer.size()) {
            text = buffer.data();
            return 0;
        }
        buffer.resize(n);
    }
}

// Reads a text value of either string type, expanding REG_EXPAND_SZ. The
// value may change between the size query and the read: grow and retry.
DWORD ReadText(HKEY key, const char* name, std::string& text)
{
    std::vector<char> buffer(MAX_PATH);
    DWORD type = 0;
    for (;;) {
        DWORD size = static_cast<DWORD>(buffer.size());
        LONG rc = ::RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &size);
        if (rc == ERROR_MORE_DATA) {
            buffer.resize(size + 1);
            continue;
        }
        if (rc != ERROR_SUCCESS)
            return static_cast<DWORD>(rc);
        if (type != REG_SZ && type != REG_EXPAND_SZ)
            return ERROR_INVALID_DATA;
        // Stored data need not end in a NUL.
        text.assign(buffer.data(), size);
        text.resize(text.find('\0') == std::string::npos ? text.size() : text.find('\0'));
        return type == REG_EXPAND_SZ ? Expand(text) : 0;
    }
}

} // namespace

DWORD ReadAppSettings(const char* serviceName, AppSettings& settings)
{
    std::string path = std::string("SYSTEM\\CurrentControlSet\\Services\\") + serviceName + "\\Parameters";
    UniqueKey key;
    LONG rc = ::RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_QUERY_VALUE, key.put());
    if (rc != ERROR_SUCCESS)
        return static_cast<DWORD>(rc);
    if (DWORD e = ReadText(key.get(), "Application", settings.strApplication))
        return e;
    for (auto [name, text] : {std::pair{"AppParameters", &settings.strParameters},
                              std::pair{"AppDirectory", &settings.strDirectory}}) {
        DWORD e = ReadText(key.get(), name, *text);
        if (e == ERROR_FILE_NOT_FOUND)
            text->clear();
        else if (e)
            return e;
    }
    return 0;
}

} // namespace corvel::runwrap
