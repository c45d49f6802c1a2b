#include "runwrap/ServiceSettings.h"

#include "platform/Handles.h"
#include "runwrap/Accounts.h"
#include "runwrap/CommandSupport.h"
#include "runwrap/ErrorText.h"
#include "runwrap/MultiString.h"
#include "runwrap/ValueParsers.h"

namespace corvel::runwrap {

namespace {

// Windows Vista's level and layout, not declared for older targets.
constexpr DWORD kDelayedAutoStartLevel = 3;
struct DelayedAutoStart {
    BOOL fDelayedAutostart;
};

// The service manager leaves a field alone when it gets SERVICE_NO_CHANGE or a null string, so a
// writer passes its own field and nulls for the rest. An empty string is not null: it is taken as
// a new value.
DWORD Change(SC_HANDLE service, DWORD startType, const wchar_t* dependencies, const wchar_t* account,
             const wchar_t* password, const wchar_t* display, std::wstring& why)
{
    if (::ChangeServiceConfigW(service, SERVICE_NO_CHANGE, startType, SERVICE_NO_CHANGE, nullptr, nullptr, nullptr,
                               dependencies, account, password, display))
        return 0;
    // Take the error before anything else is called, as later Windows calls may overwrite it.
    DWORD e = ::GetLastError();
    why = ErrorText(e);
    return e;
}

// The caller owns `buffer` and must keep it alive as long as it uses `config`, whose strings lie
// in that memory.
DWORD WithConfig(SC_HANDLE service, std::wstring& why, QUERY_SERVICE_CONFIGW*& config, std::vector<BYTE>& buffer)
{
    DWORD e = QueryConfig(service, buffer, config);
    if (e)
        why = ErrorText(e);
    return e;
}

// DisplayName
DWORD ReadDisplay(SC_HANDLE service, const std::wstring&, std::vector<std::wstring>& data, std::wstring& why)
{
    std::vector<BYTE> buffer;
    QUERY_SERVICE_CONFIGW* config = nullptr;
    if (DWORD e = WithConfig(service, why, config, buffer))
        return e;
    // Copied into strings before the buffer goes; a null name reads as an empty one.
    data = {config->lpDisplayName ? config->lpDisplayName : L""};
    return 0;
}

// Needs at least one entry in `data`: set checks the count against the table first, and the
// default has one entry.
DWORD WriteDisplay(SC_HANDLE service, const std::wstring&, const std::vector<std::wstring>& data, std::wstring& why)
{
    if (data[0].empty()) {
        why = L"the display name is empty";
        return ERROR_INVALID_DATA;
    }
    return Change(service, SERVICE_NO_CHANGE, nullptr, nullptr, nullptr, data[0].c_str(), why);
}

// The one default that depends on the service, which is why the default functions take its name.
std::vector<std::wstring> DefaultDisplay(const std::wstring& name) { return {name}; }

// Description
DWORD ReadDescription(SC_HANDLE service, const std::wstring&, std::vector<std::wstring>& data, std::wstring& why)
{
    std::vector<BYTE> buffer(2048);
    // Asks again with the size the service manager named, and loops because the description may
    // grow between two calls. With 3000 bytes needed, the 2048 become 3000 and the second call
    // succeeds.
    for (;;) {
        DWORD needed = 0;
        if (::QueryServiceConfig2W(service, SERVICE_CONFIG_DESCRIPTION, buffer.data(),
                                   static_cast<DWORD>(buffer.size()), &needed))
            break;
        DWORD e = ::GetLastError();
        // Going on only when more than the present size is needed makes the loop end; above 64 KB
        // it gives up with the error.
        if (e != ERROR_INSUFFICIENT_BUFFER || needed <= buffer.size() || needed > 64 * 1024) {
            why = ErrorText(e);
            return e;
        }
        buffer.resize(needed);
    }
    const wchar_t* text = reinterpret_cast<SERVICE_DESCRIPTIONW*>(buffer.data())->lpDescription;
    // An empty description gives no entries, not one empty entry, so that it equals the default
    // from NoData.
    data.clear();
    if (text && *text)
        data.push_back(text);
    return 0;
}

DWORD WriteDescription(SC_HANDLE service, const std::wstring&, const std::vector<std::wstring>& data,
                       std::wstring& why)
{
    // Reset passes no entries here. They become an empty text, which removes the description,
    // where a null pointer would leave the old one. The copy is needed because the structure wants
    // a pointer to writable text.
    std::wstring text = data.empty() ? std::wstring() : data[0];
    SERVICE_DESCRIPTIONW description{text.data()};
    if (::ChangeServiceConfig2W(service, SERVICE_CONFIG_DESCRIPTION, &description))
        return 0;
    DWORD e = ::GetLastError();
    why = ErrorText(e);
    return e;
}

std::vector<std::wstring> NoData(const std::wstring&) { return {}; }

// Start
bool IsDelayed(SC_HANDLE service)
{
    DelayedAutoStart delayed{};
    DWORD needed = 0;
    // A failed query counts as not delayed, so on a system without this level an automatic service
    // reads as plain auto.
    return ::QueryServiceConfig2W(service, kDelayedAutoStartLevel, reinterpret_cast<BYTE*>(&delayed),
                                  sizeof(delayed), &needed) &&
           delayed.fDelayedAutostart;
}

DWORD ReadStart(SC_HANDLE service, const std::wstring&, std::vector<std::wstring>& data, std::wstring& why)
{
    std::vector<BYTE> buffer;
    QUERY_SERVICE_CONFIGW* config = nullptr;
    if (DWORD e = WithConfig(service, why, config, buffer))
        return e;
    switch (config->dwStartType) {
    case SERVICE_BOOT_START: data = {L"boot"}; break;
    case SERVICE_SYSTEM_START: data = {L"system"}; break;
    // The start type is the same for auto and delayed; only the separate flag tells them apart.
    case SERVICE_AUTO_START: data = {IsDelayed(service) ? L"delayed" : L"auto"}; break;
    case SERVICE_DISABLED: data = {L"disabled"}; break;
    default: data = {L"demand"}; break;
    }
    return 0;
}

DWORD WriteStart(SC_HANDLE service, const std::wstring&, const std::vector<std::wstring>& data, std::wstring& why)
{
    // Two words share SERVICE_AUTO_START, so the type alone does not carry the choice; the flag
    // written below does.
    const std::pair<const wchar_t*, DWORD> kTypes[] = {
        {L"auto", SERVICE_AUTO_START},
        {L"delayed", SERVICE_AUTO_START},
        {L"demand", SERVICE_DEMAND_START},
        {L"disabled", SERVICE_DISABLED},
    };
    for (const auto& [word, type] : kTypes) {
        if (!SameText(TrimBlanks(data[0]), word))
            continue;
        // The flag is written for whichever word matched, so going from delayed to auto clears it.
        // Failing to set it ends the call; failing to clear it does not, since a system without
        // the flag has nothing to clear.
        const bool delayed = std::wstring(word) == L"delayed";
        DelayedAutoStart flag{delayed};
        // The flag first: a system without it refuses before anything is
        // changed.
        if (!::ChangeServiceConfig2W(service, kDelayedAutoStartLevel, &flag) && delayed) {
            DWORD e = ::GetLastError();
            why = L"delayed start needs Windows Vista or later: " + ErrorText(e);
            return e;
        }
        return Change(service, type, nullptr, nullptr, nullptr, nullptr, why);
    }
    // Reached when no word matched, before any change was made.
    why = L"\"" + data[0] + L"\" is not auto, delayed, demand or disabled";
    return ERROR_INVALID_DATA;
}

std::vector<std::wstring> DefaultStart(const std::wstring&) { return {L"demand"}; }

// ObjectName
DWORD ReadAccount(SC_HANDLE service, const std::wstring&, std::vector<std::wstring>& data, std::wstring& why)
{
    std::vector<BYTE> buffer;
    QUERY_SERVICE_CONFIGW* config = nullptr;
    if (DWORD e = WithConfig(service, why, config, buffer))
        return e;
    // A missing or empty account name reads as LocalSystem, the same word the default gives, so
    // IsDefault recognises it.
    data = {config->lpServiceStartName && *config->lpServiceStartName ? config->lpServiceStartName
                                                                       : L"LocalSystem"};
    return 0;
}

DWORD WriteAccount(SC_HANDLE service, const std::wstring&, const std::vector<std::wstring>& data, std::wstring& why)
{
    if (TrimBlanks(data[0]).empty()) {
        why = L"the account is empty";
        return ERROR_INVALID_DATA;
    }
    // Built-in accounts take an empty password, managed and virtual ones a
    // null one: never LocalSystem in their place.
    const wchar_t* password = nullptr;
    if (!PasswordFor(data[0], data.size() > 1 ? &data[1] : nullptr, password, why))
        return ERROR_INVALID_PARAMETER;
    return Change(service, SERVICE_NO_CHANGE, nullptr, data[0].c_str(), password, nullptr, why);
}

std::vector<std::wstring> DefaultAccount(const std::wstring&) { return {L"LocalSystem"}; }

// DependOnService: read where the service manager keeps it (the service's
// key), groups with the + the service manager's lists give them.
DWORD ReadList(HKEY key, const wchar_t* value, const wchar_t* prefix, std::vector<std::wstring>& data)
{
    // Appends to `data` and never clears it, so that two lists can be read one after the other.
    // The size goes in and comes back in bytes, while the buffer counts characters.
    std::vector<wchar_t> buffer(1024);
    DWORD type = 0;
    for (;;) {
        DWORD size = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
        LONG rc = ::RegQueryValueExW(key, value, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &size);
        if (rc == ERROR_MORE_DATA && size < 1024 * 1024) {
            // The 2 spare characters cover the rounding of an odd size: 3001 bytes give 1500 + 2
            // characters, which is 3004 bytes. A value of 1 MB or more is not read; its
            // ERROR_MORE_DATA is returned below.
            buffer.resize(size / sizeof(wchar_t) + 2);
            continue;
        }
        // A missing value means no dependencies of this kind, which is no error.
        if (rc == ERROR_FILE_NOT_FOUND)
            return 0;
        if (rc != ERROR_SUCCESS)
            return static_cast<DWORD>(rc);
        // Data of another type is treated as not set, since it cannot be split into entries.
        if (type != REG_MULTI_SZ)
            return 0;
        for (const std::wstring& entry : SplitMultiString(buffer.data(), size / sizeof(wchar_t)))
            data.push_back(prefix + entry);
        return 0;
    }
}

DWORD ReadDependencies(SC_HANDLE, const std::wstring& name, std::vector<std::wstring>& data, std::wstring& why)
{
    data.clear();
    UniqueKey key;
    std::wstring path = L"SYSTEM\\CurrentControlSet\\Services\\" + name;
    LONG rc = ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_QUERY_VALUE, key.put());
    // Services come first, then groups. A service Tcpip and a group NDIS read as "Tcpip", "+NDIS",
    // the form WriteDependencies takes. The second list is read only when the first had no error.
    DWORD e = rc == ERROR_SUCCESS ? ReadList(key.get(), L"DependOnService", L"", data) : static_cast<DWORD>(rc);
    if (!e)
        e = ReadList(key.get(), L"DependOnGroup", L"+", data);
    if (e)
        why = ErrorText(e);
    return e;
}

DWORD WriteDependencies(SC_HANDLE service, const std::wstring&, const std::vector<std::wstring>& data,
                        std::wstring& why)
{
    std::wstring list;
    for (const std::wstring& entry : data) {
        std::wstring name = TrimBlanks(entry);
        // A slash or backslash cannot be part of a service name. The whole list is checked while
        // it is built, so one bad entry refuses it before the service is touched.
        if (name.empty() || name == L"+" || name.find_first_of(L"/\\") != std::wstring::npos) {
            why = L"\"" + entry + L"\" is no service name (or +group)";
            return ERROR_INVALID_DATA;
        }
        list += name;
        list.push_back(L'\0');
    }
    // The list ends in an extra NUL: Tcpip and +NDIS become "Tcpip\0+NDIS\0\0". With no entries
    // only this NUL remains, an empty list that removes the dependencies, where null would keep
    // them.
    list.push_back(L'\0');
    return Change(service, SERVICE_NO_CHANGE, list.c_str(), nullptr, nullptr, nullptr, why);
}

const ServiceSetting kSettings[] = {
    {L"DisplayName", L"the name the service is shown with; default the service's name", 1, 1, ReadDisplay,
     WriteDisplay, DefaultDisplay},
    {L"Description", L"its description; default none", 1, 1, ReadDescription, WriteDescription, NoData},
    {L"Start", L"auto, delayed (auto after the others), demand or disabled; default demand", 1, 1, ReadStart,
     WriteStart, DefaultStart},
    {L"ObjectName",
     L"ACCOUNT [PASSWORD] it runs under (DOMAIN\\name$ and NT SERVICE\\name take none); default LocalSystem", 1, 2,
     ReadAccount, WriteAccount,
     DefaultAccount},
    {L"DependOnService", L"the services (+group for a group) it needs running first; default none", 1, 1000,
     ReadDependencies, WriteDependencies, NoData},
    {nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr},
};

} // namespace

const ServiceSetting* AllServiceSettings() noexcept { return kSettings; }

const ServiceSetting* FindServiceSetting(const std::wstring& name) noexcept
{
    for (const ServiceSetting* s = kSettings; s->pszName; ++s) {
        if (SameText(name, s->pszName))
            return s;
    }
    return nullptr;
}

bool IsDefault(const ServiceSetting& setting, const std::wstring& name, const std::vector<std::wstring>& data)
{
    // A different number of entries is never the default, and equal numbers keep the loop below
    // inside both lists. Start "Demand" matches "demand", but a display name "Spooler" differs
    // from the service name "spooler".
    std::vector<std::wstring> fallback = setting.pfnDefault(name);
    if (fallback.size() != data.size())
        return false;
    // Words without regard to case; names as they are written.
    const bool words = SameText(setting.pszName, L"Start") || SameText(setting.pszName, L"ObjectName");
    for (size_t i = 0; i < data.size(); ++i) {
        if (words ? !SameText(data[i], fallback[i].c_str()) : data[i] != fallback[i])
            return false;
    }
    return true;
}

} // namespace corvel::runwrap
