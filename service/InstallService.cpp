// Registering an application as a service: the wrapper runwrap.exe beside
// the module is the service's program, and it finds the application in the
// service's Parameters key.
#include "config/AnsiComputerName.h"
#include "config/PluginConfig.h"
#include "platform/ErrorCode.h"
#include "platform/Handles.h"
#include "platform/ModuleFolder.h"
#include "platform/Text.h"
#include "service/ServiceInfo.h"
#include "service/ServiceManager.h"

namespace {

// The wrapper's full path, always quoted so that a folder with blanks is
// never read as a shorter program followed by arguments. Empty when the
// module's folder is unknown or cannot be written in the ANSI code page: a
// relative or mangled path would make the service manager run some other
// program.
std::string WrapperCommand()
{
    std::wstring path = g_strModuleFolder;
    if (path.empty())
        return {};
    if (path.back() != L'\\')
        path += L'\\';
    path += L"runwrap.exe";
    std::string ansi = corvel::WideToAnsi(path);
    if (corvel::AnsiToWide(ansi) != path)
        return {};
    return '"' + ansi + '"';
}

// The application as the wrapper gets it: quotes the user typed around it
// are dropped, then a path with a blank is enclosed in quotes (at any length,
// where a MAX_PATH buffer would leave a long path bare).
std::string QuotedIfBlank(const char* pszPath)
{
    std::string path = pszPath ? pszPath : "";
    if (path.size() >= 2 && path.front() == '"' && path.back() == '"')
        path = path.substr(1, path.size() - 2);
    if (path.find_first_of(" \t") != std::string::npos)
        path = '"' + path + '"';
    return path;
}

LONG SetText(HKEY hKey, const char* pszName, const std::string& text)
{
    return ::RegSetValueExA(hKey, pszName, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                            static_cast<DWORD>(text.size() + 1));
}

// The values go to the registry of the computer the service was created on,
// where the wrapper reads them.
LONG WriteParameters(const char* pszComputer, const std::string& keyPath, const std::string& application,
                     const char* pszArgs)
{
    corvel::UniqueKey remote;
    HKEY machine = HKEY_LOCAL_MACHINE;
    if (pszComputer && *pszComputer) {
        if (LONG rc = ::RegConnectRegistryA(pszComputer, HKEY_LOCAL_MACHINE, remote.put()))
            return rc;
        machine = remote.get();
    }
    corvel::UniqueKey key;
    LONG rc = ::RegCreateKeyExA(machine, keyPath.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE,
                                nullptr, key.put(), nullptr);
    if (rc == ERROR_SUCCESS)
        rc = SetText(key.get(), "Application", application);
    if (rc == ERROR_SUCCESS && pszArgs && *pszArgs)
        rc = SetText(key.get(), "AppParameters", pszArgs);
    return rc;
}

} // namespace

DWORD InstallApplicationService(const char* pszServiceName, const char* pszAppPath, const char* pszAppArgs)
{
    const char* name = pszServiceName ? pszServiceName : "";
    const std::string wrapper = WrapperCommand();
    if (wrapper.empty())
        return corvel::ErrorFromWin32(ERROR_BAD_PATHNAME);
    const std::string application = QuotedIfBlank(pszAppPath);
    const std::string keyPath = std::string("SYSTEM\\CurrentControlSet\\Services\\") + name + "\\Parameters";

    CManagerSession session(SC_MANAGER_CREATE_SERVICE);
    if (!session)
        return corvel::LastFailureCode();
    corvel::UniqueScHandle service(::CreateServiceA(session.Handle(), name, name, SERVICE_ALL_ACCESS,
                                                    SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START,
                                                    SERVICE_ERROR_NORMAL, wrapper.c_str(), nullptr, nullptr,
                                                    nullptr, nullptr, nullptr));
    if (!service)
        return corvel::LastFailureCode();

    // Without its application the service could never run: take it back
    // and report why, so that the same name can be used again.
    if (LONG rc = WriteParameters(corvel::AnsiComputerName(g_Config.GetCurrentComputer()).get(), keyPath, application, pszAppArgs)) {
        ::DeleteService(service.get());
        return corvel::FailureFromWin32(static_cast<DWORD>(rc));
    }
    return 0;
}
