// install: registers a service of the wrapper that matches the system, with
// the program checked and stored by its full path, so that the service runs
// what the user meant wherever it is started from.
#include "runwrap/Accounts.h"
#include "runwrap/AppSettings.h"
#include "runwrap/Arguments.h"
#include "runwrap/CommandLine.h"
#include "runwrap/CommandSupport.h"
#include "runwrap/Environment.h"
#include "runwrap/ErrorText.h"
#include "runwrap/Preshutdown.h"
#include "runwrap/Values.h"
#include "runwrap/ValueParsers.h"
#include "service/WrapperPath.h"

#include <algorithm>

namespace corvel::runwrap {

namespace {

std::wstring FolderOf(const std::wstring& path)
{
    size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

LONG SetText(HKEY key, const wchar_t* name, DWORD type, const std::wstring& text)
{
    return ::RegSetValueExW(key, name, 0, type, reinterpret_cast<const BYTE*>(text.c_str()),
                            static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

} // namespace

DWORD Install(ConsoleStreams& io, const Args& given)
{
    // --account ACCOUNT [--password PASSWORD] before NAME, so that the
    // application's arguments are never taken for them.
    Args args = {given.empty() ? std::wstring() : given[0]};
    std::wstring account, password;
    bool hasAccount = false, hasPassword = false;
    size_t at = 1;
    for (; at + 1 < given.size(); at += 2) {
        if (given[at] == L"--account")
            account = given[at + 1], hasAccount = true;
        else if (given[at] == L"--password")
            password = given[at + 1], hasPassword = true;
        else
            break;
    }
    args.insert(args.end(), given.begin() + static_cast<std::ptrdiff_t>(std::min(at, given.size())), given.end());
    if (args.size() < 3 || (hasPassword && !hasAccount) || (hasAccount && TrimBlanks(account).empty()))
        return Usage(io, L"install");
    const std::wstring& name = args[1];
    const std::wstring failed = L"service " + name + L" cannot be installed: ";
    if (TrimBlanks(name).empty()) {
        io.Error(failed + L"the service's name is empty");
        return ERROR_INVALID_PARAMETER;
    }
    // A path holding %NAME% is kept so, to be expanded at each start.
    const Environment environment = Environment::OfService();
    const std::wstring text = StripQuotes(args[2]);
    const bool expands = text.find(L'%') != std::wstring::npos;
    std::wstring path, full, why;
    environment.Get(L"PATH", path);
    if (DWORD e = ResolveProgram(expands ? environment.Expand(args[2]) : args[2], path, full, why)) {
        io.Error(failed + why);
        return e;
    }
    // Managed and virtual accounts are registered with a null password,
    // never LocalSystem in their place.
    const wchar_t* passed = nullptr;
    if (hasAccount && !PasswordFor(account, hasPassword ? &password : nullptr, passed, why)) {
        io.Error(failed + why);
        return ERROR_INVALID_PARAMETER;
    }
    const std::wstring wrapper = WrapperPathIn(FolderOf(OwnPath()));
    UniqueScHandle manager(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CREATE_SERVICE));
    UniqueScHandle service(manager ? ::CreateServiceW(manager.get(), name.c_str(), name.c_str(), SERVICE_ALL_ACCESS,
                                                      SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START,
                                                      SERVICE_ERROR_NORMAL, (L'"' + wrapper + L'"').c_str(), nullptr,
                                                      nullptr, nullptr, hasAccount ? account.c_str() : nullptr,
                                                      hasAccount ? passed : nullptr)
                                   : nullptr);
    if (!service) {
        DWORD e = ::GetLastError();
        io.Error(failed + ErrorText(e));
        return e;
    }
    UniqueKey key;
    LONG rc = ::RegCreateKeyExW(HKEY_LOCAL_MACHINE, ParametersKeyPath(name).c_str(), 0, nullptr,
                                REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr, key.put(), nullptr);
    if (rc == ERROR_SUCCESS)
        rc = SetText(key.get(), L"Application", expands ? REG_EXPAND_SZ : REG_SZ, expands ? text : full);
    if (rc == ERROR_SUCCESS && args.size() > 3)
        rc = SetText(key.get(), L"AppParameters", REG_SZ, JoinArguments({args.begin() + 3, args.end()}));
    // Without its application the service could never run: take it back,
    // so that the same name can be used again.
    if (rc != ERROR_SUCCESS) {
        ::DeleteService(service.get());
        io.Error(failed + ErrorText(static_cast<DWORD>(rc)));
        return static_cast<DWORD>(rc);
    }
    // Set here, where the right to change the configuration is: the
    // service itself may run under an account without it.
    SetPreshutdownTime(service.get(), PreshutdownTimeFor(FindValue(L"AppStopMs")->dwDefault));
    io.Out(L"service " + name + L" installed\r\n");
    return 0;
}

} // namespace corvel::runwrap
