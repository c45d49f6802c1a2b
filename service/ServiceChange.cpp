// Changing and deleting one service: each opens the service with exactly the
// access it needs and closes it again. None of them updates the record.
#include "platform/ErrorCode.h"
#include "service/AdvapiFunction.h"
#include "service/ServiceInfo.h"

namespace {

// Opens the service by name and hands it to `change`, which returns the
// platform call's BOOL.
template <class Change>
DWORD WithService(SC_HANDLE hManager, const std::string& name, DWORD dwAccess, Change change)
{
    corvel::UniqueScHandle service(::OpenServiceA(hManager, name.c_str(), dwAccess));
    if (!service)
        return corvel::LastFailureCode();
    return change(service.get()) ? 0 : corvel::LastFailureCode();
}

} // namespace

DWORD CServiceInfo::ChangeConfig(SC_HANDLE hManager, DWORD dwServiceType, DWORD dwStartType, DWORD dwErrorControl,
                                 const char* pszBinaryPath, const char* pszLoadOrderGroup, DWORD* pdwTagId,
                                 const char* pszDependencies, const char* pszStartName, const char* pszPassword,
                                 const char* pszDisplayName)
{
    return WithService(hManager, m_strName, SERVICE_CHANGE_CONFIG, [&](SC_HANDLE service) {
        return ::ChangeServiceConfigA(service, dwServiceType, dwStartType, dwErrorControl, pszBinaryPath,
                                      pszLoadOrderGroup, pdwTagId, pszDependencies, pszStartName, pszPassword,
                                      pszDisplayName);
    });
}

DWORD CServiceInfo::SetStartType(SC_HANDLE hManager, DWORD dwStartType)
{
    return ChangeConfig(hManager, SERVICE_NO_CHANGE, dwStartType, SERVICE_NO_CHANGE, nullptr, nullptr, nullptr,
                        nullptr, nullptr, nullptr, nullptr);
}

DWORD CServiceInfo::SetDisplayNameAndPath(SC_HANDLE hManager, const char* pszDisplayName, const char* pszBinaryPath)
{
    return ChangeConfig(hManager, SERVICE_NO_CHANGE, SERVICE_NO_CHANGE, SERVICE_NO_CHANGE, pszBinaryPath, nullptr,
                        nullptr, nullptr, nullptr, nullptr, pszDisplayName);
}

DWORD CServiceInfo::SetDescription(SC_HANDLE hManager, const char* pszDescription)
{
    corvel::CAdvapiFunction change2("ChangeServiceConfig2A");
    if (!change2.Loaded())
        return corvel::LastFailureCode();
    auto changeConfig2 = change2.Get<corvel::ChangeServiceConfig2AFn>();
    if (!changeConfig2)
        return corvel::ErrorFromWin32(ERROR_PROC_NOT_FOUND);
    return WithService(hManager, m_strName, SERVICE_CHANGE_CONFIG, [&](SC_HANDLE service) {
        SERVICE_DESCRIPTIONA description{const_cast<char*>(pszDescription)};
        return changeConfig2(service, SERVICE_CONFIG_DESCRIPTION, &description);
    });
}

DWORD CServiceInfo::Remove(SC_HANDLE hManager)
{
    return WithService(hManager, m_strName, DELETE, [](SC_HANDLE service) { return ::DeleteService(service); });
}
