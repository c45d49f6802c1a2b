/*
 * Finds the first word of the command line in one table and runs the function beside it, handing
 * on all the words, so that args[0] is the command itself. The help texts and the usage lines come
 * from the same table, which keeps them in step with what can be run. The commands call back into
 * Usage when their words do not fit. The number a command returns goes to the caller unchanged.
 */
#include "runwrap/Commands.h"

#include "runwrap/CommandSupport.h"
#include "runwrap/ErrorText.h"
#include "runwrap/ServiceSettings.h"
#include "runwrap/Values.h"

namespace corvel::runwrap {

namespace {

// pfnRun is null for a command RunCommand answers itself, through Help. The pointers must not be
// null otherwise, since the texts are joined without a check.
struct CommandHelp {
    const wchar_t* pszName;
    DWORD (*pfnRun)(ConsoleStreams&, const Args&);
    const wchar_t* pszUsage;
    const wchar_t* pszText;
};

// The order here is the order of the help listing. Usage compares names exactly, so a name changed
// here must be changed in the command's own Usage call too.
const CommandHelp kCommands[] = {
    {L"install", Install, L"runwrap install [--account ACCOUNT [--password PASSWORD]] NAME PATH [ARGS...]",
     L"registers service NAME (demand start, LocalSystem or ACCOUNT) running the program PATH with ARGS; a bare "
     L"name is found as the prompt finds it and stored with its full path; DOMAIN\\name$ and NT SERVICE\\name "
     L"take no password"},
    {L"set", Set, L"runwrap set NAME SETTING DATA...",
     L"sets a value or setting of the service (a list takes one DATA per entry)"},
    {L"set-escaped", SetEscaped, L"runwrap set-escaped NAME SETTING DATA...",
     L"as set, each DATA with \\\\, \\r, \\n, \\t and \\uXXXX for a backslash and the control characters "
     L"(dump writes line breaks so)"},
    {L"get", Get, L"runwrap get NAME SETTING", L"prints a value or setting of the service"},
    {L"reset", Reset, L"runwrap reset NAME SETTING", L"removes a value, or sets a setting back, so that its default applies"},
    {L"start", Start, L"runwrap start NAME", L"starts the service and waits, then prints its state"},
    {L"stop", Stop, L"runwrap stop NAME", L"stops the service and waits, then prints its state"},
    {L"restart", Restart, L"runwrap restart NAME", L"stops the service if it runs, starts it, and prints its state"},
    {L"status", Status, L"runwrap status NAME", L"prints the service's state"},
    {L"dump", Dump, L"runwrap dump NAME",
     L"prints the commands that recreate the service, as a batch file (.cmd) runs them"},
    {L"remove", Remove, L"runwrap remove NAME [confirm]", L"stops and deletes the service; confirm asks nothing"},
    {L"help", nullptr, L"runwrap help [COMMAND]", L"lists the commands, or tells about one"},
};

// Text leaves the switch for the return below, which also covers a value outside the enumeration.
std::wstring TypeName(ValueType type)
{
    switch (type) {
    case ValueType::Number: return L"number";
    case ValueType::List: return L"list";
    case ValueType::Path: return L"path";
    case ValueType::Text: break;
    }
    return L"text";
}

// Both tables end with an entry whose pszName is null; the loops rely on it and know no count. A
// default is told only where the value has one.
std::wstring SettingsHelp()
{
    std::wstring text = L"SETTING is one of the service's own:\r\n";
    for (const ServiceSetting* s = AllServiceSettings(); s->pszName; ++s)
        text += std::wstring(L"  ") + s->pszName + L": " + s->pszHelp + L"\r\n";
    text += L"or one of the values of what it runs:\r\n";
    for (const ValueDef* v = AllValues(); v->pszName; ++v)
        text += std::wstring(L"  ") + v->pszName + L" (" + TypeName(v->type) + L"): " + v->pszHelp +
                (v->pszDefault ? std::wstring(L"; default ") + v->pszDefault : std::wstring()) + L"\r\n";
    return text;
}

// args[0] is help itself, so a topic is there from two words on; words after the topic are
// ignored.
DWORD Help(ConsoleStreams& io, const Args& args)
{
    std::wstring text;
    if (args.size() > 1) {
        for (const CommandHelp& c : kCommands) {
            // Case does not matter in the typed name: SET finds set.
            if (::lstrcmpiW(c.pszName, args[1].c_str()) != 0)
                continue;
            text = std::wstring(c.pszUsage) + L"\r\n  " + c.pszText + L"\r\n";
            // Taken from the table, not from the typed word, so that the exact comparisons below
            // hold for SET as well.
            const std::wstring name = c.pszName;
            if (name == L"set" || name == L"set-escaped" || name == L"get" || name == L"reset")
                text += SettingsHelp();
            io.Out(text);
            return 0;
        }
        io.Error(L"no command " + args[1] + L"; runwrap help lists the commands");
        return ERROR_INVALID_PARAMETER;
    }
    text = L"runwrap runs an application as a Windows service. Commands:\r\n";
    for (const CommandHelp& c : kCommands)
        text += std::wstring(L"  ") + c.pszUsage + L"\r\n";
    text += L"runwrap help COMMAND tells more; runwrap help set lists the settings and values.\r\n";
    io.Out(text);
    return 0;
}

} // namespace

// Compares as strings, since == on two pointers would compare addresses. A name the table lacks
// prints nothing, yet the result is still the error, so callers can return it directly.
DWORD Usage(ConsoleStreams& io, const wchar_t* command)
{
    for (const CommandHelp& c : kCommands) {
        if (std::wstring(c.pszName) == command)
            io.Error(std::wstring(L"usage: ") + c.pszUsage);
    }
    return ERROR_INVALID_PARAMETER;
}

// The streams are made outside the try block so that the handler can still write to them. An
// exception from a command ends here and is told as lack of memory, whatever its type.
DWORD RunCommand(const std::vector<std::wstring>& args)
{
    ConsoleStreams io;
    try {
        for (const CommandHelp& c : kCommands) {
            // Without words nothing matches and the loop runs out to the message below, which then
            // names no command.
            if (!args.empty() && ::lstrcmpiW(args[0].c_str(), c.pszName) == 0)
                return c.pfnRun ? c.pfnRun(io, args) : Help(io, args);
        }
        io.Error(L"no command " + (args.empty() ? std::wstring() : args[0]) + L"; runwrap help lists the commands");
        return ERROR_INVALID_PARAMETER;
    } catch (...) {
        io.Error(ErrorText(ERROR_NOT_ENOUGH_MEMORY));
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

} // namespace corvel::runwrap
