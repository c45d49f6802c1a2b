// dump: the commands that recreate a service, one a line, as a batch file
// runs them: install with the program and its arguments, then set for every
// setting that is not its default and every value that is set.
#include "runwrap/Arguments.h"
#include "runwrap/CommandSupport.h"
#include "runwrap/ErrorText.h"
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

// Accounts the service manager takes without a password.
bool IsBuiltIn(const std::wstring& account)
{
    return SameText(account, L"LocalSystem") || SameText(account, L".\\LocalSystem") ||
           ::CompareStringW(LOCALE_INVARIANT, NORM_IGNORECASE, account.c_str(), 13, L"NT AUTHORITY\\", 13) ==
               CSTR_EQUAL;
}

} // namespace

DWORD Dump(ConsoleStreams& io, const Args& args)
{
    if (args.size() != 2)
        return Usage(io, L"dump");
    const std::wstring& name = args[1];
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
    Args install = {L"install", name, application.empty() ? std::wstring() : application[0]};
    if (!e && !parameters.empty()) {
        for (const std::wstring& arg : SplitArguments(parameters[0]))
            install.push_back(arg);
    }
    // The file is UTF-8 (as all output into a file): cmd reads it so only
    // after this line, and names outside the console's code page come through.
    std::wstring text = L"@chcp 65001 >nul\r\n" + Line(program, install);

    for (const ServiceSetting* setting = AllServiceSettings(); setting->pszName; ++setting) {
        Args data;
        std::wstring why;
        if (DWORD error = setting->pfnRead(service.hService.get(), name, data, why)) {
            io.Error(std::wstring(setting->pszName) + L" of " + name + L" cannot be read: " + why);
            return error;
        }
        if (data.empty() || IsDefault(*setting, name, data))
            continue;
        Args set = {L"set", name, setting->pszName};
        set.insert(set.end(), data.begin(), data.end());
        text += Line(program, set);
        if (SameText(setting->pszName, L"ObjectName") && !IsBuiltIn(data[0]))
            text += L"rem The password of " + data[0] + L" is not shown: add it after the account above.\r\n";
    }
    for (const ValueDef* def = AllValues(); def->pszName; ++def) {
        const std::wstring value = def->pszName;
        if (value == L"Application" || value == L"AppParameters")
            continue;
        Args data;
        if (ReadValueData(name, *def, data, type) != 0)
            continue;
        Args set = {L"set", name, value};
        set.insert(set.end(), data.begin(), data.end());
        text += Line(program, set);
    }
    io.Out(text);
    return 0;
}

} // namespace corvel::runwrap
