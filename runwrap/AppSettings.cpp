#include "runwrap/AppSettings.h"

#include "platform/Handles.h"
#include "runwrap/Environment.h"
#include "runwrap/ErrorText.h"
#include "runwrap/Values.h"

#include <vector>

namespace corvel::runwrap {

namespace {

// One value's type and bytes. The value may change between the size query
// and the read: grow and retry.
DWORD ReadRaw(HKEY key, const char* name, DWORD& type, std::vector<char>& data)
{
    data.resize(MAX_PATH);
    for (;;) {
        DWORD size = static_cast<DWORD>(data.size());
        LONG rc = ::RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size);
        if (rc == ERROR_MORE_DATA) {
            data.resize(size + 2);
            continue;
        }
        if (rc == ERROR_SUCCESS)
            data.resize(size);
        return static_cast<DWORD>(rc);
    }
}

// Stored strings need not end in a NUL.
std::string UpToNul(const char* data, size_t size)
{
    std::string text(data, size);
    return text.substr(0, text.find('\0'));
}

class Reader {
public:
    Reader(HKEY key, std::string& reason) : m_hKey(key), m_reason(reason) {}

    // 0 with `found` false when the value is absent.
    DWORD Text(const char* name, std::string& text, bool& found)
    {
        DWORD type = 0;
        if (DWORD e = Raw(name, type, found); e || !found)
            return e;
        if (type != REG_SZ && type != REG_EXPAND_SZ)
            return Invalid(std::string(name) + " must be a text (REG_SZ or REG_EXPAND_SZ)");
        text = UpToNul(m_data.data(), m_data.size());
        if (type == REG_EXPAND_SZ) {
            if (DWORD e = ExpandText(text, text))
                return Failed(name, e);
        }
        if (const ValueDef* def = FindValue(name); def && def->pfnCheck) {
            std::string why;
            if (!def->pfnCheck(text, why))
                return Invalid(std::string(name) + ": " + why);
        }
        return 0;
    }

    DWORD Text(const char* name, std::string& text)
    {
        bool found = false;
        DWORD e = Text(name, text, found);
        if (!e && !found)
            text.clear();
        return e;
    }

    DWORD Number(const char* name, DWORD& number)
    {
        const ValueDef& def = *FindValue(name);
        number = def.dwDefault;
        DWORD type = 0;
        bool found = false;
        if (DWORD e = Raw(name, type, found); e || !found)
            return e;
        if (type != REG_DWORD || m_data.size() != sizeof(DWORD))
            return Invalid(std::string(name) + " must be a number (REG_DWORD)");
        number = *reinterpret_cast<const DWORD*>(m_data.data());
        std::string why;
        return CheckNumber(def, number, why) ? 0 : Invalid(why);
    }

    DWORD List(const char* name, std::vector<std::string>& entries)
    {
        entries.clear();
        DWORD type = 0;
        bool found = false;
        if (DWORD e = Raw(name, type, found); e || !found)
            return e;
        if (type != REG_MULTI_SZ)
            return Invalid(std::string(name) + " must be a list of texts (REG_MULTI_SZ)");
        m_data.push_back('\0');
        m_data.push_back('\0');
        for (const char* p = m_data.data(); *p; p += entries.back().size() + 1)
            entries.emplace_back(p);
        return 0;
    }

    DWORD Invalid(const std::string& why)
    {
        m_reason = why;
        return ERROR_INVALID_DATA;
    }

private:
    DWORD Raw(const char* name, DWORD& type, bool& found)
    {
        DWORD e = ReadRaw(m_hKey, name, type, m_data);
        found = e == 0;
        if (e == ERROR_FILE_NOT_FOUND)
            return 0;
        return e ? Failed(name, e) : 0;
    }

    DWORD Failed(const char* name, DWORD e)
    {
        m_reason = std::string(name) + " cannot be read: " + ErrorText(e);
        return e;
    }

    HKEY m_hKey;
    std::string& m_reason;
    std::vector<char> m_data;
};

DWORD ReadEnvironment(Reader& reader, AppSettings& settings)
{
    std::vector<std::string> entries;
    if (DWORD e = reader.List("AppEnvironmentExtra", entries))
        return e;
    settings.environment.clear();
    for (const std::string& entry : entries) {
        std::string name, value, why;
        if (!ParseEnvironmentEntry(entry, name, value, why))
            return reader.Invalid("AppEnvironmentExtra: " + why);
        settings.environment.emplace_back(name, value);
    }
    return 0;
}

} // namespace

std::string ParametersKeyPath(const std::string& serviceName)
{
    return "SYSTEM\\CurrentControlSet\\Services\\" + serviceName + "\\Parameters";
}

DWORD ReadAppSettings(const char* serviceName, AppSettings& settings, std::string& reason)
{
    UniqueKey key;
    LONG rc = ::RegOpenKeyExA(HKEY_LOCAL_MACHINE, ParametersKeyPath(serviceName).c_str(), 0, KEY_QUERY_VALUE,
                              key.put());
    if (rc != ERROR_SUCCESS) {
        reason = "the service's Parameters key cannot be opened: " + ErrorText(static_cast<DWORD>(rc));
        return static_cast<DWORD>(rc);
    }
    Reader reader(key.get(), reason);
    // The logs first: a start that fails on a later value can still say why
    // in the AppStderr log.
    if (DWORD e = reader.Text("AppStderr", settings.strStderr))
        return e;
    if (DWORD e = reader.Text("AppStdout", settings.strStdout))
        return e;
    bool found = false;
    if (DWORD e = reader.Text("Application", settings.strApplication, found))
        return e;
    if (!found) {
        reason = "Application is not set";
        return ERROR_FILE_NOT_FOUND;
    }
    std::string exit, priority;
    DWORD e = 0;
    (e = reader.Text("AppParameters", settings.strParameters)) ||
        (e = reader.Text("AppDirectory", settings.strDirectory)) ||
        (e = reader.Number("AppRotateBytes", settings.rotation.dwBytes)) ||
        (e = reader.Number("AppRotateFiles", settings.rotation.dwFiles)) || (e = reader.Text("AppExit", exit)) ||
        (e = reader.Number("AppThrottleMs", settings.dwThrottleMs)) || (e = ReadEnvironment(reader, settings)) ||
        (e = reader.Number("AppStopMs", settings.dwStopMs)) || (e = reader.Text("AppPriority", priority));
    if (e)
        return e;
    std::string why;
    settings.exitPolicy = {};
    if (!exit.empty() && !ParseExitPolicy(exit, settings.exitPolicy, why))
        return reader.Invalid("AppExit: " + why);
    settings.dwPriorityClass = 0;
    if (!priority.empty() && !ParsePriority(priority, settings.dwPriorityClass, why))
        return reader.Invalid("AppPriority: " + why);
    return 0;
}

} // namespace corvel::runwrap
