// dump: the commands that recreate a service, one a line, as a batch file
// runs them: install with the program and its arguments, then set for every
// setting that is not its default and every value that is set.
#include "runwrap/Arguments.h"
#include "runwrap/CommandSupport.h"
#include "runwrap/Accounts.h"
#include "runwrap/ErrorText.h"
#include "runwrap/EscapedText.h"
#include "runwrap/ServiceSettings.h"
#include "runwrap/ValueParsers.h"
#include "runwrap/Values.h"

namespace corvel::runwrap {

namespace {

std::wstring Line(const std::wstring& program, const Args& words)
{
    Args line = {program};
    line.insert(line.end(), words.begin(), words.end());
    return BatchLine(line) + L"\r\n";
}

// set NAME SETTING DATA...; set-escaped when a DATA holds a line break or
// another control character, which would end the command in cmd even
// inside quotes (and so could run the rest of it as a command).
std::wstring SetLine(const std::wstring& program, const std::wstring& name, const std::wstring& setting,
                     const Args& data)
{
    bool escaped = false;
    for (const std::wstring& entry : data)
        escaped = escaped || HoldsControl(entry);
    Args set = {escaped ? L"set-escaped" : L"set", name, setting};
    for (const std::wstring& entry : data)
        set.push_back(escaped ? EscapeControls(entry) : entry);
    return Line(program, set);
}

} // namespace

DWORD Dump(ConsoleStreams& io, const Args& args)
{
    if (args.size() != 2)
        return Usage(io, L"dump");
    const std::wstring& name = args[1];
    if (HoldsControl(name)) {
        io.Error(L"the service's name holds a line break or another control character, which no batch file can "
                 L"carry: nothing is dumped");
        return ERROR_INVALID_DATA;
    }
    OurService service;
    if (DWORD e = OpenOurService(io, name, 0, service))
        return e;
    const std::wstring program = OwnPath();
    Args application, parameters;
    DWORD type = 0;
    if (DWORD e = ReadValueData(name, *FindValue(L"Application"), application, type)) {
        io.Error(L"Application of " + name + L" cannot be read: " + ErrorText(e));
        return e;
    }
    DWORD e = ReadValueData(name, *FindValue(L"AppParameters"), parameters, type);
    const std::wstring path = application.empty() ? std::wstring() : application[0];
    if (HoldsControl(path)) {
        io.Error(L"Application of " + name + L" holds a line break or another control character: nothing is dumped");
        return ERROR_INVALID_DATA;
    }
    Args install = {L"install", name, path};
    const Args arguments = !e && !parameters.empty() ? SplitArguments(parameters[0]) : Args();
    // Arguments with a line break follow through set-escaped, which joins
    // them as install does.
    bool escapeArguments = false;
    for (const std::wstring& arg : arguments)
        escapeArguments = escapeArguments || HoldsControl(arg);
    if (!escapeArguments)
        install.insert(install.end(), arguments.begin(), arguments.end());
    // The file is UTF-8 (as all output into a file): cmd reads it so only
    // after this line, and names outside the console's code page come through.
    // Delayed expansion off, whatever the user's cmd defaults to: a ! in a
    // value stays as it stands.
    std::wstring text = L"@chcp 65001 >nul\r\n@setlocal DisableDelayedExpansion\r\n" + Line(program, install);
    if (escapeArguments)
        text += SetLine(program, name, L"AppParameters", arguments);

    for (const ServiceSetting* setting = AllServiceSettings(); setting->pszName; ++setting) {
        Args data;
        std::wstring why;
        if (DWORD error = setting->pfnRead(service.hService.get(), name, data, why)) {
            io.Error(std::wstring(setting->pszName) + L" of " + name + L" cannot be read: " + why);
            return error;
        }
        if (data.empty() || IsDefault(*setting, name, data))
            continue;
        text += SetLine(program, name, setting->pszName, data);
        // The account is not repeated here: rem would act on some of its
        // characters (a % or a closing ^).
        if (SameText(setting->pszName, L"ObjectName") && KindOfAccount(data[0]) == AccountKind::User)
            text += L"rem The account's password is not shown: add it after the account above.\r\n";
    }
    for (const ValueDef* def = AllValues(); def->pszName; ++def) {
        const std::wstring value = def->pszName;
        if (value == L"Application" || value == L"AppParameters")
            continue;
        Args data;
        if (ReadValueData(name, *def, data, type) != 0)
            continue;
        text += SetLine(program, name, value, data);
    }
    io.Out(text);
    return 0;
}

} // namespace corvel::runwrap
