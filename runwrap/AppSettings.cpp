#include "runwrap/AppSettings.h"

#include "platform/Handles.h"
#include "runwrap/Environment.h"
#include "runwrap/ErrorText.h"
#include "runwrap/MultiString.h"
#include "runwrap/Values.h"

#include <vector>

namespace corvel::runwrap {

namespace {

// One value's type and bytes. The value may change between the size query
// and the read: grow and retry.
DWORD ReadRaw(HKEY key, const wchar_t* name, DWORD& type, std::vector<BYTE>& data)
{
    // Grown back to 520 bytes on each call, since the buffer is shared and the previous value may
    // have shrunk it, even to nothing.
    data.resize(MAX_PATH * sizeof(wchar_t));
    for (;;) {
        DWORD size = static_cast<DWORD>(data.size());
        LONG rc = ::RegQueryValueExW(key, name, nullptr, &type, data.data(), &size);
        if (rc == ERROR_MORE_DATA) {
            // On ERROR_MORE_DATA size holds the bytes needed: a value of 600 bytes gives a buffer
            // of 604 for the next try.
            data.resize(size + 4);
            continue;
        }
        // From here the buffer's size is the value's length, which the type and length checks of
        // the getters rely on.
        if (rc == ERROR_SUCCESS)
            data.resize(size);
        return static_cast<DWORD>(rc);
    }
}

// Stored strings need not end in a NUL, nor hold whole characters.
std::wstring UpToNul(const std::vector<BYTE>& data)
{
    // The division drops an odd last byte: 7 bytes give 3 characters. Without a NUL, find returns
    // npos and substr keeps the whole text.
    std::wstring text(reinterpret_cast<const wchar_t*>(data.data()), data.size() / sizeof(wchar_t));
    return text.substr(0, text.find(L'\0'));
}

// Keeps references to the environment and the reason, so both must outlive it. Getters copy what
// they need out of m_data before the next read replaces it.
class Reader {
public:
    Reader(HKEY key, const Environment& environment, std::wstring& reason)
        : m_hKey(key), m_environment(environment), m_reason(reason)
    {
    }

    // 0 with `found` false when the value is absent. `check`: the value's
    // grammar is checked here (false where the caller parses it itself).
    DWORD TextFound(const wchar_t* name, std::wstring& text, bool& found, bool check = true)
    {
        DWORD type = 0;
        if (DWORD e = Raw(name, type, found); e || !found)
            return e;
        if (type != REG_SZ && type != REG_EXPAND_SZ)
            return Invalid(std::wstring(name) + L" must be a text (REG_SZ or REG_EXPAND_SZ)");
        text = UpToNul(m_data);
        // Expanded before the check, so the grammar is applied to the text that will really be
        // used.
        if (type == REG_EXPAND_SZ)
            text = m_environment.Expand(text);
        // A name without a definition, or a definition without a check function, is accepted as it
        // stands.
        if (const ValueDef* def = FindValue(name); check && def && def->pfnCheck) {
            std::wstring why;
            if (!def->pfnCheck(text, why))
                return Invalid(std::wstring(name) + L": " + why);
        }
        return 0;
    }

    DWORD Text(const wchar_t* name, std::wstring& text, bool check = true)
    {
        bool found = false;
        DWORD e = TextFound(name, text, found, check);
        // Clearing makes an absent value empty even when the caller's string held something
        // before.
        if (!e && !found)
            text.clear();
        return e;
    }

    DWORD Number(const wchar_t* name, DWORD& number)
    {
        // The name must be one that FindValue knows, because the result is dereferenced at once.
        const ValueDef& def = *FindValue(name);
        // An absent value ends with this default, which replaces whatever initial value the
        // AppSettings field had.
        number = def.dwDefault;
        DWORD type = 0;
        bool found = false;
        if (DWORD e = Raw(name, type, found); e || !found)
            return e;
        // The size test keeps the four-byte read below within the data; the registry does not
        // enforce the length of a REG_DWORD.
        if (type != REG_DWORD || m_data.size() != sizeof(DWORD))
            return Invalid(std::wstring(name) + L" must be a number (REG_DWORD)");
        number = *reinterpret_cast<const DWORD*>(m_data.data());
        std::wstring why;
        return CheckNumber(def, number, why) ? 0 : Invalid(why);
    }

    DWORD List(const wchar_t* name, std::vector<std::wstring>& entries)
    {
        entries.clear();
        DWORD type = 0;
        bool found = false;
        if (DWORD e = Raw(name, type, found); e || !found)
            return e;
        if (type != REG_MULTI_SZ)
            return Invalid(std::wstring(name) + L" must be a list of texts (REG_MULTI_SZ)");
        // The length goes along in characters, since stored data may lack its closing NULs.
        entries = SplitMultiString(reinterpret_cast<const wchar_t*>(m_data.data()), m_data.size() / sizeof(wchar_t));
        return 0;
    }

    DWORD Invalid(const std::wstring& why)
    {
        m_reason = why;
        return ERROR_INVALID_DATA;
    }

private:
    // Three outcomes: 0 with found true, 0 with found false when the value does not exist, or an
    // error with the reason already set.
    DWORD Raw(const wchar_t* name, DWORD& type, bool& found)
    {
        DWORD e = ReadRaw(m_hKey, name, type, m_data);
        found = e == 0;
        if (e == ERROR_FILE_NOT_FOUND)
            return 0;
        return e ? Failed(name, e) : 0;
    }

    DWORD Failed(const wchar_t* name, DWORD e)
    {
        m_reason = std::wstring(name) + L" cannot be read: " + ErrorText(e);
        return e;
    }

    HKEY m_hKey;
    const Environment& m_environment;
    std::wstring& m_reason;
    std::vector<BYTE> m_data;
};

DWORD ReadEnvironment(Reader& reader, AppSettings& settings)
{
    std::vector<std::wstring> entries;
    if (DWORD e = reader.List(L"AppEnvironmentExtra", entries))
        return e;
    settings.environment.clear();
    settings.environment.reserve(entries.size());
    // The first entry that does not parse ends the loop; the entries before it stay in the
    // settings. Order and duplicates are kept.
    for (const std::wstring& entry : entries) {
        std::wstring name, value, why;
        if (!ParseEnvironmentEntry(entry, name, value, why))
            return reader.Invalid(L"AppEnvironmentExtra: " + why);
        settings.environment.emplace_back(std::move(name), std::move(value));
    }
    return 0;
}

} // namespace

std::wstring ParametersKeyPath(const std::wstring& serviceName)
{
    return L"SYSTEM\\CurrentControlSet\\Services\\" + serviceName + L"\\Parameters";
}

DWORD ReadAppSettings(const std::wstring& serviceName, const Environment& environment, AppSettings& settings,
                      std::wstring& reason)
{
    UniqueKey key;
    LONG rc = ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, ParametersKeyPath(serviceName).c_str(), 0, KEY_QUERY_VALUE,
                              key.put());
    if (rc != ERROR_SUCCESS) {
        reason = L"the service's Parameters key cannot be opened: " + ErrorText(static_cast<DWORD>(rc));
        return static_cast<DWORD>(rc);
    }
    Reader reader(key.get(), environment, reason);
    // The logs first: a start that fails on a later value can still say why
    // in the AppStderr log.
    if (DWORD e = reader.Text(L"AppStderr", settings.strStderr))
        return e;
    if (DWORD e = reader.Text(L"AppStdout", settings.strStdout))
        return e;
    bool found = false;
    if (DWORD e = reader.TextFound(L"Application", settings.strApplication, found))
        return e;
    if (!found) {
        reason = L"Application is not set";
        return ERROR_FILE_NOT_FOUND;
    }
    std::wstring exit, priority;
    bool exitFound = false, priorityFound = false;
    DWORD e = 0;
    (e = reader.Text(L"AppParameters", settings.strParameters)) ||
        (e = reader.Text(L"AppDirectory", settings.strDirectory)) ||
        (e = reader.Number(L"AppRotateBytes", settings.rotation.dwBytes)) ||
        (e = reader.Number(L"AppRotateSeconds", settings.rotation.dwSeconds)) ||
        (e = reader.Number(L"AppRotateFiles", settings.rotation.dwFiles)) ||
        (e = reader.TextFound(L"AppExit", exit, exitFound, false)) || (e = reader.Number(L"AppThrottleMs", settings.dwThrottleMs)) ||
        (e = ReadEnvironment(reader, settings)) || (e = reader.Number(L"AppStopMs", settings.dwStopMs)) ||
        (e = reader.TextFound(L"AppPriority", priority, priorityFound, false));
    if (e)
        return e;
    DWORD killChildren = 1;
    (e = reader.Text(L"AppHealthCheck", settings.strHealthCheck)) ||
        (e = reader.Number(L"AppHealthSeconds", settings.dwHealthSeconds)) ||
        (e = reader.Number(L"AppHealthTimeoutMs", settings.dwHealthTimeoutMs)) ||
        (e = reader.Number(L"AppHealthFailures", settings.dwHealthFailures)) ||
        (e = reader.Number(L"AppHealthGraceSeconds", settings.dwHealthGraceSeconds)) ||
        (e = reader.Text(L"AppStopCommand", settings.strStopCommand)) ||
        (e = reader.Text(L"AppPreStart", settings.strPreStart)) ||
        (e = reader.Text(L"AppPostStart", settings.strPostStart)) ||
        (e = reader.Text(L"AppPreStop", settings.strPreStop)) ||
        (e = reader.Text(L"AppPostStop", settings.strPostStop)) ||
        (e = reader.Number(L"AppHookMs", settings.dwHookMs)) ||
        (e = reader.Text(L"AppEnvironmentFile", settings.strEnvironmentFile)) ||
        (e = reader.Number(L"AppKillChildren", killChildren));
    if (e)
        return e;
    settings.bKillChildren = killChildren != 0;
    std::wstring why;
    settings.exitPolicy = {};
    if (exitFound && !ParseExitPolicy(exit, settings.exitPolicy, why))
        return reader.Invalid(L"AppExit: " + why);
    settings.dwPriorityClass = 0;
    if (priorityFound && !ParsePriority(priority, settings.dwPriorityClass, why))
        return reader.Invalid(L"AppPriority: " + why);
    return 0;
}

} // namespace corvel::runwrap
