#include "runwrap/Commands.h"

#include "platform/Handles.h"
#include "platform/Text.h"
#include "plugin/Globals.h"
#include "runwrap/AppSettings.h"
#include "runwrap/ConsoleStreams.h"
#include "runwrap/ErrorText.h"
#include "runwrap/ValueParsers.h"
#include "runwrap/Values.h"
#include "service/ServiceInfo.h"

#include <cstring>

namespace corvel::runwrap {

namespace {

// A stop may take the application's stop time and the forced end.
constexpr DWORD kRemoveStopExtraMs = 15000;

struct CommandHelp {
    const char* pszName;
    const char* pszUsage;
    const char* pszText;
};

const CommandHelp kCommands[] = {
    {"install", "runwrap install NAME PATH [ARGS...]",
     "registers service NAME (demand start, LocalSystem) running the program PATH with ARGS"},
    {"set", "runwrap set NAME VALUE DATA...", "sets a value of the service (a list takes one DATA per entry)"},
    {"get", "runwrap get NAME VALUE", "prints a value of the service"},
    {"reset", "runwrap reset NAME VALUE", "removes a value, so that its default applies"},
    {"remove", "runwrap remove NAME [confirm]", "stops and deletes the service; confirm asks nothing"},
    {"status", "runwrap status NAME", "prints the service's state"},
    {"help", "runwrap help [COMMAND]", "lists the commands, or tells about one"},
};

std::string TypeName(ValueType type)
{
    switch (type) {
    case ValueType::Number: return "number";
    case ValueType::List: return "list";
    case ValueType::Path: return "path";
    case ValueType::Text: break;
    }
    return "text";
}

DWORD Help(ConsoleStreams& io, const std::vector<std::string>& args)
{
    std::string text;
    if (args.size() > 1) {
        for (const CommandHelp& c : kCommands) {
            if (::lstrcmpiA(c.pszName, args[1].c_str()) != 0)
                continue;
            text = std::string(c.pszUsage) + "\r\n  " + c.pszText + "\r\n";
            if (std::string(c.pszName) == "set" || std::string(c.pszName) == "get") {
                text += "VALUE is one of:\r\n";
                for (const ValueDef* v = AllValues(); v->pszName; ++v)
                    text += std::string("  ") + v->pszName + " (" + TypeName(v->type) + "): " + v->pszHelp +
                            (v->pszDefault ? std::string("; default ") + v->pszDefault : std::string()) + "\r\n";
            }
            io.Out(text);
            return 0;
        }
        io.Error("no command " + args[1] + "; runwrap help lists the commands");
        return ERROR_INVALID_PARAMETER;
    }
    text = "runwrap runs an application as a Windows service. Commands:\r\n";
    for (const CommandHelp& c : kCommands)
        text += std::string("  ") + c.pszUsage + "\r\n";
    text += "runwrap help COMMAND tells more; runwrap help set lists the values.\r\n";
    io.Out(text);
    return 0;
}

// A code of the plugin's install code (a Win32 error in HRESULT form) as
// the Win32 error a script gets.
DWORD Win32Of(DWORD code) { return (code & 0xFFFF0000u) == 0x80070000u ? code & 0xFFFFu : code; }

std::string FileNameOf(const std::string& path)
{
    std::string bare = path;
    if (!bare.empty() && bare.front() == '"') {
        size_t close = bare.find('"', 1);
        bare = bare.substr(1, close == std::string::npos ? std::string::npos : close - 1);
    }
    size_t slash = bare.find_last_of("\\/");
    return slash == std::string::npos ? bare : bare.substr(slash + 1);
}

// The service must exist and run runwrap.exe: values are never written for
// someone else's program.
DWORD CheckOurs(ConsoleStreams& io, const std::string& name)
{
    UniqueScHandle manager(::OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT));
    if (!manager) {
        DWORD e = ::GetLastError();
        io.Error("the service manager cannot be opened: " + ErrorText(e));
        return e;
    }
    CServiceInfo service(corvel::AnsiToWide(name).c_str());
    if (!service.QueryConfig(manager.get())) {
        UniqueScHandle probe(::OpenServiceA(manager.get(), name.c_str(), SERVICE_QUERY_CONFIG));
        DWORD e = probe ? ERROR_GEN_FAILURE : ::GetLastError();
        io.Error(e == ERROR_SERVICE_DOES_NOT_EXIST ? "there is no service " + name
                                                   : "service " + name + " cannot be read: " + ErrorText(e));
        return e;
    }
    const std::string binaryPath = corvel::WideToAnsi(service.m_strBinaryPath);
    if (::lstrcmpiA(FileNameOf(binaryPath).c_str(), "runwrap.exe") != 0) {
        io.Error(name + " is no runwrap service: it runs " + binaryPath);
        return ERROR_NOT_SUPPORTED;
    }
    return 0;
}

DWORD Usage(ConsoleStreams& io, const char* command)
{
    for (const CommandHelp& c : kCommands) {
        if (std::string(c.pszName) == command)
            io.Error(std::string("usage: ") + c.pszUsage);
    }
    return ERROR_INVALID_PARAMETER;
}

const ValueDef* KnownValue(ConsoleStreams& io, const std::string& name)
{
    const ValueDef* def = FindValue(name.c_str());
    if (!def)
        io.Error("no value " + name + "; runwrap help set lists the values");
    return def;
}

// The arguments as one command line, each quoted where it needs to be.
std::string JoinArguments(std::vector<std::string>::const_iterator first,
                          std::vector<std::string>::const_iterator last)
{
    std::string line;
    for (auto arg = first; arg != last; ++arg) {
        if (!line.empty())
            line.push_back(' ');
        line.append(QuoteArgument(*arg));
    }
    return line;
}

struct Encoded {
    DWORD dwType = REG_SZ;
    std::string strData; // with the NULs the type needs
};

DWORD Encode(ConsoleStreams& io, const ValueDef& def, const std::vector<std::string>& data, Encoded& out)
{
    std::string why;
    const std::string name = def.pszName;
    if (def.type == ValueType::List) {
        out.dwType = REG_MULTI_SZ;
        for (const std::string& entry : data) {
            if (def.pfnCheck && !def.pfnCheck(entry, why)) {
                io.Error(name + ": " + why);
                return ERROR_INVALID_DATA;
            }
            out.strData += entry + '\0';
        }
        out.strData += '\0';
        return 0;
    }
    // The arguments of the application are written as install writes them.
    if (name == "AppParameters") {
        out.strData = JoinArguments(data.begin(), data.end());
        out.strData += '\0';
        return 0;
    }
    if (data.size() != 1) {
        io.Error(name + " takes one DATA");
        return ERROR_INVALID_PARAMETER;
    }
    const std::string& text = data[0];
    if (def.type == ValueType::Number) {
        DWORD number = 0;
        if (!ParseNumber(text, number)) {
            io.Error(name + " takes a number, not " + text);
            return ERROR_INVALID_DATA;
        }
        if (!CheckNumber(def, number, why)) {
            io.Error(why);
            return ERROR_INVALID_DATA;
        }
        out.dwType = REG_DWORD;
        out.strData.assign(reinterpret_cast<const char*>(&number), sizeof(number));
        return 0;
    }
    if (def.pfnCheck && !def.pfnCheck(text, why)) {
        io.Error(name + ": " + why);
        return ERROR_INVALID_DATA;
    }
    out.dwType = def.type == ValueType::Path && text.find('%') != std::string::npos ? REG_EXPAND_SZ : REG_SZ;
    out.strData = text + '\0';
    return 0;
}

DWORD OpenParameters(ConsoleStreams& io, const std::string& service, REGSAM access, UniqueKey& key, bool create)
{
    std::string path = ParametersKeyPath(service);
    LONG rc = create ? ::RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                         access, nullptr, key.put(), nullptr)
                     : ::RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, access, key.put());
    if (rc != ERROR_SUCCESS && !(rc == ERROR_FILE_NOT_FOUND && !create))
        io.Error("the service's Parameters key cannot be opened: " + ErrorText(static_cast<DWORD>(rc)));
    return static_cast<DWORD>(rc);
}

DWORD Set(ConsoleStreams& io, const std::vector<std::string>& args)
{
    if (args.size() < 4)
        return Usage(io, "set");
    const ValueDef* def = KnownValue(io, args[2]);
    if (!def)
        return ERROR_INVALID_PARAMETER;
    Encoded value;
    if (DWORD e = Encode(io, *def, {args.begin() + 3, args.end()}, value))
        return e;
    if (DWORD e = CheckOurs(io, args[1]))
        return e;
    UniqueKey key;
    if (DWORD e = OpenParameters(io, args[1], KEY_SET_VALUE, key, true))
        return e;
    LONG rc = ::RegSetValueExA(key.get(), def->pszName, 0, value.dwType,
                               reinterpret_cast<const BYTE*>(value.strData.data()),
                               static_cast<DWORD>(value.strData.size()));
    if (rc != ERROR_SUCCESS)
        io.Error(std::string(def->pszName) + " cannot be written: " + ErrorText(static_cast<DWORD>(rc)));
    return static_cast<DWORD>(rc);
}

DWORD Get(ConsoleStreams& io, const std::vector<std::string>& args)
{
    if (args.size() != 3)
        return Usage(io, "get");
    const ValueDef* def = KnownValue(io, args[2]);
    if (!def)
        return ERROR_INVALID_PARAMETER;
    if (DWORD e = CheckOurs(io, args[1]))
        return e;
    UniqueKey key;
    DWORD e = OpenParameters(io, args[1], KEY_QUERY_VALUE, key, false);
    std::vector<char> data(1024);
    DWORD type = 0;
    while (e == 0) {
        DWORD size = static_cast<DWORD>(data.size());
        e = static_cast<DWORD>(
            ::RegQueryValueExA(key.get(), def->pszName, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size));
        if (e == ERROR_MORE_DATA) {
            data.resize(size + 2);
            e = 0;
            continue;
        }
        data.resize(size);
        break;
    }
    if (e == ERROR_FILE_NOT_FOUND) {
        io.Error(std::string(def->pszName) + " is not set" +
                 (def->pszDefault ? std::string("; the default is ") + def->pszDefault : std::string()));
        return e;
    }
    if (e) {
        io.Error(std::string(def->pszName) + " cannot be read: " + ErrorText(e));
        return e;
    }
    std::string text;
    if (type == REG_DWORD && data.size() == sizeof(DWORD)) {
        text = std::to_string(*reinterpret_cast<const DWORD*>(data.data())) + "\r\n";
    } else if (type == REG_MULTI_SZ) {
        data.push_back('\0');
        data.push_back('\0');
        for (const char* p = data.data(); *p; p += std::strlen(p) + 1)
            text += std::string(p) + "\r\n";
    } else {
        data.push_back('\0');
        text = std::string(data.data()) + "\r\n";
    }
    io.Out(text);
    return 0;
}

DWORD Reset(ConsoleStreams& io, const std::vector<std::string>& args)
{
    if (args.size() != 3)
        return Usage(io, "reset");
    const ValueDef* def = KnownValue(io, args[2]);
    if (!def)
        return ERROR_INVALID_PARAMETER;
    if (std::string(def->pszName) == "Application") {
        io.Error("Application has no default: set it, or remove the service");
        return ERROR_INVALID_PARAMETER;
    }
    if (DWORD e = CheckOurs(io, args[1]))
        return e;
    UniqueKey key;
    DWORD e = OpenParameters(io, args[1], KEY_SET_VALUE, key, false);
    if (e == 0)
        e = static_cast<DWORD>(::RegDeleteValueA(key.get(), def->pszName));
    // Not set is what reset asks for.
    if (e == ERROR_FILE_NOT_FOUND)
        return 0;
    if (e)
        io.Error(std::string(def->pszName) + " cannot be removed: " + ErrorText(e));
    return e;
}

DWORD Install(ConsoleStreams& io, const std::vector<std::string>& args)
{
    if (args.size() < 3)
        return Usage(io, "install");
    std::string parameters = JoinArguments(args.begin() + 3, args.end());
    // The plugin's install code puts the wrapper beside its module: here,
    // this program's own folder.
    RecordModule(nullptr);
    DWORD code = InstallApplicationService(corvel::AnsiToWide(args[1]).c_str(), corvel::AnsiToWide(args[2]).c_str(),
                                           corvel::AnsiToWide(parameters).c_str());
    if (code) {
        DWORD e = Win32Of(code);
        io.Error("service " + args[1] + " cannot be installed: " + ErrorText(e));
        return e;
    }
    io.Out("service " + args[1] + " installed\r\n");
    return 0;
}

DWORD StopForRemoval(SC_HANDLE service, DWORD waitMs)
{
    SERVICE_STATUS status{};
    if (!::ControlService(service, SERVICE_CONTROL_STOP, &status)) {
        DWORD e = ::GetLastError();
        return e == ERROR_SERVICE_NOT_ACTIVE ? 0 : e;
    }
    for (DWORD start = ::GetTickCount(); ::GetTickCount() - start < waitMs; ::Sleep(100)) {
        if (!::QueryServiceStatus(service, &status))
            return ::GetLastError();
        if (status.dwCurrentState == SERVICE_STOPPED)
            return 0;
    }
    return ERROR_SERVICE_REQUEST_TIMEOUT;
}

DWORD Remove(ConsoleStreams& io, const std::vector<std::string>& args)
{
    bool confirmed = args.size() == 3 && ::lstrcmpiA(args[2].c_str(), "confirm") == 0;
    if (args.size() != 2 && !confirmed)
        return Usage(io, "remove");
    if (DWORD e = CheckOurs(io, args[1]))
        return e;
    if (!confirmed) {
        io.Out("Stop and delete the service " + args[1] + "? (y/n) ");
        std::string answer = TrimBlanks(io.ReadLine());
        if (::lstrcmpiA(answer.c_str(), "y") != 0 && ::lstrcmpiA(answer.c_str(), "yes") != 0) {
            io.Error("service " + args[1] + " not removed");
            return ERROR_CANCELLED;
        }
    }
    AppSettings settings;
    std::string why;
    ReadAppSettings(args[1].c_str(), settings, why);
    UniqueScHandle manager(::OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT));
    UniqueScHandle service(manager ? ::OpenServiceA(manager.get(), args[1].c_str(),
                                                    SERVICE_STOP | SERVICE_QUERY_STATUS | DELETE)
                                   : nullptr);
    DWORD e = service ? StopForRemoval(service.get(), settings.dwStopMs + kRemoveStopExtraMs) : ::GetLastError();
    if (e) {
        io.Error("service " + args[1] + " cannot be stopped: " + ErrorText(e));
        return e;
    }
    if (!::DeleteService(service.get())) {
        e = ::GetLastError();
        io.Error("service " + args[1] + " cannot be deleted: " + ErrorText(e));
        return e;
    }
    io.Out("service " + args[1] + " removed\r\n");
    return 0;
}

DWORD Status(ConsoleStreams& io, const std::vector<std::string>& args)
{
    if (args.size() != 2)
        return Usage(io, "status");
    if (DWORD e = CheckOurs(io, args[1]))
        return e;
    UniqueScHandle manager(::OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT));
    CServiceInfo service(corvel::AnsiToWide(args[1]).c_str());
    if (!manager || !service.RefreshStatus(manager.get())) {
        DWORD e = ::GetLastError();
        io.Error("service " + args[1] + " cannot be queried: " + ErrorText(e));
        return e;
    }
    io.Out(corvel::WideToAnsi(service.GetStateName()) + "\r\n");
    return 0;
}

} // namespace

std::string QuoteArgument(const std::string& arg)
{
    if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos)
        return arg;
    std::string quoted(1, '"');
    size_t backslashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Backslashes count only before a quote: doubled there, and the
        // quote escaped.
        quoted.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        quoted.push_back(c);
    }
    // Before the closing quote too.
    quoted.append(backslashes * 2, '\\');
    quoted.push_back('"');
    return quoted;
}

DWORD RunCommand(const std::vector<std::string>& args)
{
    ConsoleStreams io;
    try {
        using Handler = DWORD (*)(ConsoleStreams&, const std::vector<std::string>&);
        const std::pair<const char*, Handler> handlers[] = {
            {"install", Install}, {"set", Set},       {"get", Get},   {"reset", Reset},
            {"remove", Remove},   {"status", Status}, {"help", Help},
        };
        for (const auto& [name, handler] : handlers) {
            if (!args.empty() && ::lstrcmpiA(args[0].c_str(), name) == 0)
                return handler(io, args);
        }
        io.Error("no command " + (args.empty() ? std::string() : args[0]) + "; runwrap help lists the commands");
        return ERROR_INVALID_PARAMETER;
    } catch (...) {
        io.Error(ErrorText(ERROR_NOT_ENOUGH_MEMORY));
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

} // namespace corvel::runwrap
