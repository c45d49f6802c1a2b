// Registering an application as a service: the wrapper runwrap.exe beside
// the module is the service's program, and it finds the application in the
// service's Parameters key.
#include "platform/ErrorCode.h"
#include "platform/Handles.h"
#include "platform/ModuleFolder.h"
#include "service/ComputerLogon.h"
#include "service/ServiceInfo.h"
#include "service/ServiceManager.h"
#include "service/WrapperOnComputer.h"

namespace {

// The wrapper's full path as the service's computer holds it, always quoted
// so that a folder with blanks is never read as a shorter program followed
// by arguments. This computer's wrapper lies beside the module (its folder
// unknown: nothing, since a relative path would make the service manager run
// some other program); another computer's lies in the folder the user named
// for it, and is looked for there, through its administrative share, for
// that computer's bitness.
DWORD WrapperCommand(const wchar_t* pszComputer, const wchar_t* pszFolder, std::wstring& command)
{
    if (corvel::IsThisComputer(pszComputer) && !(pszFolder && *pszFolder)) {
        if (g_strModuleFolder.empty())
            return corvel::ErrorFromWin32(ERROR_BAD_PATHNAME);
        command = L'"' + corvel::WrapperPathIn(g_strModuleFolder) + L'"';
        return 0;
    }
    if (!pszFolder || !*pszFolder)
        return corvel::ErrorFromWin32(ERROR_BAD_PATHNAME);
    std::wstring path;
    if (DWORD rc = corvel::WrapperPathOnComputer(pszComputer, pszFolder, path))
        return rc;
    command = L'"' + path + L'"';
    return 0;
}

// The application as the wrapper gets it: quotes the user typed around it
// are dropped, then a path with a blank is enclosed in quotes (at any length,
// where a MAX_PATH buffer would leave a long path bare).
std::wstring QuotedIfBlank(const wchar_t* pszPath)
{
    std::wstring path = pszPath ? pszPath : L"";
    if (path.size() >= 2 && path.front() == L'"' && path.back() == L'"')
        path = path.substr(1, path.size() - 2);
    if (path.find_first_of(L" \t") != std::wstring::npos)
        path = L'"' + path + L'"';
    return path;
}

LONG SetText(HKEY hKey, const wchar_t* pszName, const std::wstring& text)
{
    return ::RegSetValueExW(hKey, pszName, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                            static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

// The values go to the registry of the computer the service was created on,
// where the wrapper reads them.
LONG WriteParameters(const wchar_t* pszComputer, const std::wstring& keyPath, const std::wstring& application,
                     const wchar_t* pszArgs)
{
    corvel::UniqueKey remote;
    HKEY machine = HKEY_LOCAL_MACHINE;
    if (pszComputer && *pszComputer) {
        corvel::BeforeRemoteOpen(pszComputer);
        if (LONG rc = ::RegConnectRegistryW(pszComputer, HKEY_LOCAL_MACHINE, remote.put()))
            return rc;
        machine = remote.get();
    }
    corvel::UniqueKey key;
    LONG rc = ::RegCreateKeyExW(machine, keyPath.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE,
                                nullptr, key.put(), nullptr);
    if (rc == ERROR_SUCCESS)
        rc = SetText(key.get(), L"Application", application);
    if (rc == ERROR_SUCCESS && pszArgs && *pszArgs)
        rc = SetText(key.get(), L"AppParameters", pszArgs);
    return rc;
}

} // namespace

DWORD InstallApplicationService(const wchar_t* pszServiceName, const wchar_t* pszAppPath, const wchar_t* pszAppArgs,
                                const wchar_t* pszComputer, const wchar_t* pszWrapperFolder)
{
    const wchar_t* name = pszServiceName ? pszServiceName : L"";
    std::wstring wrapper;
    if (DWORD rc = WrapperCommand(pszComputer, pszWrapperFolder, wrapper))
        return rc;
    const std::wstring application = QuotedIfBlank(pszAppPath);
    const std::wstring keyPath = std::wstring(L"SYSTEM\\CurrentControlSet\\Services\\") + name + L"\\Parameters";

    CManagerSession session(pszComputer, SC_MANAGER_CREATE_SERVICE);
    if (!session)
        return corvel::LastFailureCode();
    corvel::UniqueScHandle service(::CreateServiceW(session.Handle(), name, name, SERVICE_ALL_ACCESS,
                                                    SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START,
                                                    SERVICE_ERROR_NORMAL, wrapper.c_str(), nullptr, nullptr,
                                                    nullptr, nullptr, nullptr));
    if (!service)
        return corvel::LastFailureCode();

    // Without its application the service could never run: take it back
    // and report why, so that the same name can be used again.
    if (LONG rc = WriteParameters(session.ComputerOrNull(), keyPath, application, pszAppArgs)) {
        ::DeleteService(service.get());
        return corvel::FailureFromWin32(static_cast<DWORD>(rc));
    }
    return 0;
}
