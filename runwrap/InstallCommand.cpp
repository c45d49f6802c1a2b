// install: registers a service of the wrapper that matches the system, with
// the program checked and stored by its full path, so that the service runs
// what the user meant wherever it is started from.
#include "runwrap/AppSettings.h"
#include "runwrap/Arguments.h"
#include "runwrap/CommandLine.h"
#include "runwrap/CommandSupport.h"
#include "runwrap/Environment.h"
#include "runwrap/ErrorText.h"
#include "runwrap/ValueParsers.h"
#include "service/WrapperPath.h"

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

DWORD Install(ConsoleStreams& io, const Args& args)
{
    if (args.size() < 3)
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
    const std::wstring wrapper = WrapperPathIn(FolderOf(OwnPath()));
    UniqueScHandle manager(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CREATE_SERVICE));
    UniqueScHandle service(manager ? ::CreateServiceW(manager.get(), name.c_str(), name.c_str(), SERVICE_ALL_ACCESS,
                                                      SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START,
                                                      SERVICE_ERROR_NORMAL, (L'"' + wrapper + L'"').c_str(), nullptr,
                                                      nullptr, nullptr, nullptr, nullptr)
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
    io.Out(L"service " + name + L" installed\r\n");
    return 0;
}

} // namespace corvel::runwrap
