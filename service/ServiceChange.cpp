// Changing and deleting one service: each opens the service with exactly the
// access it needs and closes it again. None of them updates the record.
#include "platform/ErrorCode.h"
#include "service/AdvapiFunction.h"
#include "service/ServiceConfig2W.h"
#include "service/ServiceInfo.h"

// Opens the service named by m_strName through WithServiceW and passes the arguments on unchanged.
// SERVICE_NO_CHANGE for a number and null for a text keep the present setting, which the two
// setters below rely on. An empty text is a value: empty dependencies clear the list.
DWORD CServiceInfo::ChangeConfig(SC_HANDLE hManager, DWORD dwServiceType, DWORD dwStartType, DWORD dwErrorControl,
                                 const wchar_t* pszBinaryPath, const wchar_t* pszLoadOrderGroup, DWORD* pdwTagId,
                                 const wchar_t* pszDependencies, const wchar_t* pszStartName, const wchar_t* pszPassword,
                                 const wchar_t* pszDisplayName)
{
    return corvel::WithServiceW(hManager, m_strName.c_str(), SERVICE_CHANGE_CONFIG, [&](SC_HANDLE service) {
        return ::ChangeServiceConfigW(service, dwServiceType, dwStartType, dwErrorControl, pszBinaryPath,
                                      pszLoadOrderGroup, pdwTagId, pszDependencies, pszStartName, pszPassword,
                                      pszDisplayName);
    });
}

DWORD CServiceInfo::SetStartType(SC_HANDLE hManager, DWORD dwStartType)
{
    return ChangeConfig(hManager, SERVICE_NO_CHANGE, dwStartType, SERVICE_NO_CHANGE, nullptr, nullptr, nullptr,
                        nullptr, nullptr, nullptr, nullptr);
}

DWORD CServiceInfo::SetDisplayNameAndPath(SC_HANDLE hManager, const wchar_t* pszDisplayName, const wchar_t* pszBinaryPath)
{
    // Either text may be null to leave that setting alone, so one can be changed without the
    // other.
    return ChangeConfig(hManager, SERVICE_NO_CHANGE, SERVICE_NO_CHANGE, SERVICE_NO_CHANGE, pszBinaryPath, nullptr,
                        nullptr, nullptr, nullptr, nullptr, pszDisplayName);
}

DWORD CServiceInfo::SetDescription(SC_HANDLE hManager, const wchar_t* pszDescription)
{
    // Looked up before the service is opened, so a system that lacks the function gets
    // ERROR_PROC_NOT_FOUND's code and no service handle is opened.
    corvel::CAdvapiFunction change2("ChangeServiceConfig2W");
    if (!change2.Loaded())
        return corvel::LastFailureCode();
    auto changeConfig2 = change2.Get<corvel::ChangeServiceConfig2WFn>();
    if (!changeConfig2)
        return corvel::ErrorFromWin32(ERROR_PROC_NOT_FOUND);
    return corvel::WithServiceW(hManager, m_strName.c_str(), SERVICE_CHANGE_CONFIG, [&](SC_HANDLE service) {
        // The structure wants a non-const pointer, but the call only reads the text. Null leaves
        // the description as it is; an empty text deletes it.
        SERVICE_DESCRIPTIONW description{const_cast<wchar_t*>(pszDescription)};
        return changeConfig2(service, SERVICE_CONFIG_DESCRIPTION, &description);
    });
}

DWORD CServiceInfo::Remove(SC_HANDLE hManager)
{
    // DeleteService only marks the service: it disappears once it is stopped and the last open
    // handle to it is closed, so its name can stay taken for a while.
    return corvel::WithServiceW(hManager, m_strName.c_str(), DELETE,
                                [](SC_HANDLE service) { return ::DeleteService(service); });
}
