// set, get and reset: the service's own settings (ServiceSettings.h) and the
// values of its Parameters key (Values.h). Everything is checked before
// anything is written, as the start will check it, so that what set accepts
// starts.
#include "runwrap/AppSettings.h"
#include "runwrap/BoundedCommand.h"
#include "runwrap/Arguments.h"
#include "runwrap/CommandLine.h"
#include "runwrap/CommandSupport.h"
#include "runwrap/Environment.h"
#include "runwrap/EnvironmentFile.h"
#include "runwrap/EscapedText.h"
#include "runwrap/ErrorText.h"
#include "runwrap/HealthCheck.h"
#include "runwrap/LogPath.h"
#include "runwrap/MultiString.h"
#include "runwrap/Preshutdown.h"
#include "runwrap/Redirection.h"
#include "runwrap/ServiceSettings.h"
#include "runwrap/ValueParsers.h"
#include "runwrap/Values.h"
#include "runwrap/WrapperService.h"

namespace corvel::runwrap {

namespace {

// A value ready for the registry. Numbers are held in the wide string too, so that for each type
// the size in bytes is the number of characters times sizeof(wchar_t).
struct Encoded {
    DWORD dwType = REG_SZ;
    std::wstring strData; // with the NULs the type needs
};

std::wstring PathSearch(const Environment& environment)
{
    std::wstring path;
    environment.Get(L"PATH", path);
    return path;
}

// Returns the error it was given, so that a caller can print and leave in one statement.
DWORD Refuse(ConsoleStreams& io, const std::wstring& text, DWORD error = ERROR_INVALID_DATA)
{
    io.Error(text);
    return error;
}

// Application and AppDirectory are checked as the start will use them:
// expanded as the service expands them, the program found, the folder there.
DWORD CheckPath(ConsoleStreams& io, const std::wstring& name, const std::wstring& text, std::wstring& stored)
{
    const Environment environment = Environment::OfService();
    const bool expands = text.find(L'%') != std::wstring::npos;
    const std::wstring expanded = environment.Expand(text);
    stored = text;
    if (name == L"Application") {
        std::wstring full, why;
        if (DWORD e = ResolveProgram(expanded, PathSearch(environment), full, why))
            return Refuse(io, L"Application: " + why, e == ERROR_INVALID_PARAMETER ? ERROR_INVALID_DATA : e);
        if (!expands)
            stored = full;
        return 0;
    }
    if (name == L"AppStdout" || name == L"AppStderr") {
        std::wstring why;
        if (!CheckLogPath(expanded, why))
            return Refuse(io, name + L": " + why);
        return 0;
    }
    // A command line's program is found as the start will find it.
    if (name == L"AppStopCommand" || name == L"AppPreStart" || name == L"AppPostStart" || name == L"AppPreStop" ||
        name == L"AppPostStop" || name == L"AppHealthCheck") {
        HealthTarget target;
        std::wstring why;
        if (name == L"AppHealthCheck" && (!ParseHealthTarget(expanded, target, why) ||
                                          target.kind != HealthTarget::Kind::Command))
            return 0;
        std::wstring program, rest, full;
        SplitProgram(expanded, program, rest);
        if (DWORD e = ResolveProgram(program, PathSearch(environment), full, why))
            return Refuse(io, name + L": " + why, e == ERROR_INVALID_PARAMETER ? ERROR_INVALID_DATA : e);
        return 0;
    }
    if (name == L"AppEnvironmentFile") {
        std::vector<std::pair<std::wstring, std::wstring>> entries;
        std::wstring why;
        if (DWORD e = ReadEnvironmentFile(StripQuotes(expanded), entries, why))
            return Refuse(io, why, e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND ? e : ERROR_INVALID_DATA);
        return 0;
    }
    if (name == L"AppDirectory") {
        RedirectionOff off;
        std::wstring folder = StripQuotes(expanded);
        DWORD attributes = ::GetFileAttributesW(folder.c_str());
        if (folder.empty() || attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
            return Refuse(io, L"AppDirectory: " + folder + L" is no folder");
    }
    return 0;
}

// The values the stop's bound, and so the preshutdown time, depend on: it
// is set here, where the right to change the configuration is.
bool DecidesStopTime(const std::wstring& value)
{
    return value == L"AppStopMs" || value == L"AppHookMs" || value == L"AppPreStop" || value == L"AppPostStop";
}

void UpdatePreshutdownTime(SC_HANDLE service, const std::wstring& name)
{
    AppSettings settings;
    std::wstring why;
    if (ReadAppSettings(name, Environment::OfService(), settings, why) == 0)
        SetPreshutdownTime(service, StopTimeNeededMs(settings));
}

// The order of the cases matters: lists and AppParameters may take several DATA and must be
// handled before the check for exactly one. Nothing is written here; `out` is meaningful only when
// 0 is returned.
DWORD Encode(ConsoleStreams& io, const ValueDef& def, const Args& data, Encoded& out)
{
    std::wstring why;
    const std::wstring name = def.pszName;
    if (def.type == ValueType::List) {
        out.dwType = REG_MULTI_SZ;
        for (const std::wstring& entry : data) {
            if (def.pfnCheck && !def.pfnCheck(entry, why))
                return Refuse(io, name + L": " + why);
            out.strData += entry;
            out.strData.push_back(L'\0');
        }
        // The second NUL ends the list: a and b are stored as "a\0b\0\0".
        out.strData.push_back(L'\0');
        return 0;
    }
    // The arguments of the application are written as install writes them.
    if (name == L"AppParameters") {
        // Many arguments become one command line string.
        out.strData = JoinArguments(data);
        out.strData.push_back(L'\0');
        return 0;
    }
    if (data.size() != 1)
        return Refuse(io, name + L" takes one DATA", ERROR_INVALID_PARAMETER);
    const std::wstring& text = data[0];
    if (def.type == ValueType::Number) {
        DWORD number = 0;
        if (!ParseNumber(text, number))
            return Refuse(io, name + L" takes a number, not " + text);
        if (!CheckNumber(def, number, why))
            return Refuse(io, why);
        out.dwType = REG_DWORD;
        // The four bytes of the number are copied as two characters, without a NUL, because a
        // REG_DWORD must be exactly 4 bytes long. 1500 (0x05DC) becomes the characters 0x05DC and
        // 0x0000.
        out.strData.assign(reinterpret_cast<const wchar_t*>(&number), sizeof(number) / sizeof(wchar_t));
        return 0;
    }
    if (def.pfnCheck && !def.pfnCheck(text, why))
        return Refuse(io, name + L": " + why);
    std::wstring stored = text;
    if (DWORD e = CheckPath(io, name, text, stored))
        return e;
    // Only a path with a % gets the expanding type. The test looks at the stored text, not the
    // typed one, because CheckPath may have replaced it.
    out.dwType = def.type == ValueType::Path && stored.find(L'%') != std::wstring::npos ? REG_EXPAND_SZ : REG_SZ;
    out.strData = stored;
    out.strData.push_back(L'\0');
    return 0;
}

DWORD OpenParameters(ConsoleStreams& io, const std::wstring& service, REGSAM access, UniqueKey& key, bool create)
{
    std::wstring path = ParametersKeyPath(service);
    LONG rc = create ? ::RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                         access, nullptr, key.put(), nullptr)
                     : ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, access, key.put());
    // When the key is only to be opened, its absence is returned without a message, since the
    // caller decides whether that is a failure: Reset counts it as done.
    if (rc != ERROR_SUCCESS && !(rc == ERROR_FILE_NOT_FOUND && !create))
        io.Error(L"the service's Parameters key cannot be opened: " + ErrorText(static_cast<DWORD>(rc)));
    return static_cast<DWORD>(rc);
}

// Null means the message is already printed; the callers only return their error.
const ValueDef* KnownValue(ConsoleStreams& io, const std::wstring& name)
{
    const ValueDef* def = FindValue(name.c_str());
    if (!def)
        io.Error(L"no value " + name + L"; runwrap help set lists the values and settings");
    return def;
}

DWORD SetSetting(ConsoleStreams& io, const ServiceSetting& setting, const Args& args)
{
    // The service is args[1], the setting args[2], and DATA starts at index 3. Set has made sure
    // that there are at least four arguments.
    const Args data(args.begin() + 3, args.end());
    // The writers index the first entry without looking, so this check has to come before them.
    // Start with two DATA is refused here, while ObjectName may have a second one, the password.
    if (data.size() < setting.nMinData || data.size() > setting.nMaxData)
        return Refuse(io, std::wstring(setting.pszName) + L" takes " +
                              (setting.nMaxData == 1 ? L"one DATA" : L"a different number of DATA"),
                      ERROR_INVALID_PARAMETER);
    OurService service;
    if (DWORD e = OpenOurService(io, args[1], SERVICE_CHANGE_CONFIG, service))
        return e;
    std::wstring why;
    if (DWORD e = setting.pfnWrite(service.hService.get(), args[1], data, why))
        return Refuse(io, std::wstring(setting.pszName) + L" cannot be set: " + why, e);
    return 0;
}

} // namespace

DWORD Set(ConsoleStreams& io, const Args& args)
{
    if (args.size() < 4)
        return Usage(io, L"set");
    if (const ServiceSetting* setting = FindServiceSetting(args[2]))
        return SetSetting(io, *setting, args);
    const ValueDef* def = KnownValue(io, args[2]);
    if (!def)
        return ERROR_INVALID_PARAMETER;
    const bool stopTime = DecidesStopTime(def->pszName);
    OurService service;
    if (DWORD e = OpenOurService(io, args[1], stopTime ? SERVICE_CHANGE_CONFIG : 0, service))
        return e;
    Encoded value;
    if (DWORD e = Encode(io, *def, {args.begin() + 3, args.end()}, value))
        return e;
    UniqueKey key;
    if (DWORD e = OpenParameters(io, args[1], KEY_SET_VALUE, key, true))
        return e;
    LONG rc = ::RegSetValueExW(key.get(), def->pszName, 0, value.dwType,
                               reinterpret_cast<const BYTE*>(value.strData.data()),
                               static_cast<DWORD>(value.strData.size() * sizeof(wchar_t)));
    if (rc != ERROR_SUCCESS)
        io.Error(std::wstring(def->pszName) + L" cannot be written: " + ErrorText(static_cast<DWORD>(rc)));
    else if (stopTime)
        UpdatePreshutdownTime(service.hService.get(), args[1]);
    return static_cast<DWORD>(rc);
}

DWORD SetEscaped(ConsoleStreams& io, const Args& args)
{
    if (args.size() < 4)
        return Usage(io, L"set-escaped");
    Args plain(args.begin(), args.begin() + 3);
    for (size_t i = 3; i < args.size(); ++i) {
        std::wstring text, why;
        if (!UnescapeControls(args[i], text, why))
            return Refuse(io, args[2] + L": " + why, ERROR_INVALID_PARAMETER);
        plain.push_back(std::move(text));
    }
    return Set(io, plain);
}

// The value's data as set takes it; 0, ERROR_FILE_NOT_FOUND when it is not
// set, or the error.
DWORD ReadValueData(const std::wstring& service, const ValueDef& def, Args& data, DWORD& type)
{
    // A missing key and a missing value both give ERROR_FILE_NOT_FOUND, so a service without a
    // Parameters key reads as one where nothing is set.
    UniqueKey key;
    LONG rc = ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, ParametersKeyPath(service).c_str(), 0, KEY_QUERY_VALUE,
                              key.put());
    if (rc != ERROR_SUCCESS)
        return static_cast<DWORD>(rc);
    std::vector<BYTE> bytes(1024);
    for (;;) {
        DWORD size = static_cast<DWORD>(bytes.size());
        rc = ::RegQueryValueExW(key.get(), def.pszName, nullptr, &type, bytes.data(), &size);
        // `size` now holds the bytes needed. The loop asks again because the value may have grown
        // meanwhile; 3000 bytes needed make a buffer of 3004.
        if (rc == ERROR_MORE_DATA) {
            bytes.resize(size + 4);
            continue;
        }
        if (rc != ERROR_SUCCESS)
            return static_cast<DWORD>(rc);
        bytes.resize(size);
        break;
    }
    data.clear();
    // A number comes back as decimal text, the form that set is given.
    if (type == REG_DWORD && bytes.size() == sizeof(DWORD)) {
        data.push_back(std::to_wstring(*reinterpret_cast<const DWORD*>(bytes.data())));
        return 0;
    }
    // The division drops an odd last byte, so a damaged value is not read past its end.
    std::wstring all(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / sizeof(wchar_t));
    if (type == REG_MULTI_SZ) {
        data = SplitMultiString(all.data(), all.size());
        return 0;
    }
    // Registry text may be stored with or without its NUL. It is cut at the first one, and when
    // there is none, substr takes the whole text. Variables stay unexpanded.
    data.push_back(all.substr(0, all.find(L'\0')));
    return 0;
}

DWORD Get(ConsoleStreams& io, const Args& args)
{
    if (args.size() != 3)
        return Usage(io, L"get");
    const ServiceSetting* setting = FindServiceSetting(args[2]);
    // Just one of the two pointers is set from here on, and the lines below choose by `setting`.
    // KnownValue is not asked about a setting, as it would print an error.
    const ValueDef* def = setting ? nullptr : KnownValue(io, args[2]);
    if (!setting && !def)
        return ERROR_INVALID_PARAMETER;
    OurService service;
    if (DWORD e = OpenOurService(io, args[1], 0, service))
        return e;
    Args data;
    std::wstring why;
    DWORD type = 0;
    DWORD e = setting ? setting->pfnRead(service.hService.get(), args[1], data, why)
                      : ReadValueData(args[1], *def, data, type);
    const std::wstring name = setting ? setting->pszName : def->pszName;
    // A missing value arrives as an error, an unset setting as success with no entries. Both end
    // in the same message and the same return code.
    if (e == ERROR_FILE_NOT_FOUND || (!e && data.empty())) {
        io.Error(name + L" is not set" +
                 (def && def->pszDefault ? std::wstring(L"; the default is ") + def->pszDefault : std::wstring()));
        return ERROR_FILE_NOT_FOUND;
    }
    if (e) {
        // Only the settings' readers fill `why`; for a value the text is made from the error code.
        io.Error(name + L" cannot be read: " + (why.empty() ? ErrorText(e) : why));
        return e;
    }
    std::wstring text;
    // One line for each entry, so a list can be read back entry by entry.
    for (const std::wstring& entry : data)
        text += entry + L"\r\n";
    io.Out(text);
    return 0;
}

DWORD Reset(ConsoleStreams& io, const Args& args)
{
    if (args.size() != 3)
        return Usage(io, L"reset");
    if (const ServiceSetting* setting = FindServiceSetting(args[2])) {
        OurService service;
        if (DWORD e = OpenOurService(io, args[1], SERVICE_CHANGE_CONFIG, service))
            return e;
        std::wstring why;
        if (DWORD e = setting->pfnWrite(service.hService.get(), args[1], setting->pfnDefault(args[1]), why))
            return Refuse(io, std::wstring(setting->pszName) + L" cannot be reset: " + why, e);
        return 0;
    }
    const ValueDef* def = KnownValue(io, args[2]);
    if (!def)
        return ERROR_INVALID_PARAMETER;
    if (std::wstring(def->pszName) == L"Application")
        return Refuse(io, L"Application has no default: set it, or remove the service", ERROR_INVALID_PARAMETER);
    const bool stopTime = DecidesStopTime(def->pszName);
    OurService service;
    if (DWORD e = OpenOurService(io, args[1], stopTime ? SERVICE_CHANGE_CONFIG : 0, service))
        return e;
    UniqueKey key;
    DWORD e = OpenParameters(io, args[1], KEY_SET_VALUE, key, false);
    if (e == 0)
        e = static_cast<DWORD>(::RegDeleteValueW(key.get(), def->pszName));
    if ((e == 0 || e == ERROR_FILE_NOT_FOUND) && stopTime)
        UpdatePreshutdownTime(service.hService.get(), args[1]);
    // Not set is what reset asks for.
    if (e == ERROR_FILE_NOT_FOUND)
        return 0;
    if (e)
        io.Error(std::wstring(def->pszName) + L" cannot be removed: " + ErrorText(e));
    return e;
}

} // namespace corvel::runwrap
