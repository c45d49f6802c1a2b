// Reading a service's configuration and description into its record.
#include "service/GrowingQuery.h"
#include "service/ServiceConfig2W.h"
#include "service/ServiceInfo.h"

#include <utility>

namespace {

// A null pointer cannot be given to a std::wstring constructor, so a text the manager leaves out
// becomes the empty string here.
std::wstring TextOf(const wchar_t* text) { return text ? text : L""; }

} // namespace

LONG AccountKindOf(const wchar_t* pszStartName) noexcept
{
    if (!pszStartName || ::lstrcmpiW(pszStartName, L"LocalSystem") == 0)
        return kAccountLocalSystem;
    if (::lstrcmpiW(pszStartName, L"NT AUTHORITY\\LocalService") == 0)
        return kAccountLocalService;
    if (::lstrcmpiW(pszStartName, L"NT AUTHORITY\\NetworkService") == 0)
        return kAccountNetworkService;
    return kAccountOther;
}

// The block lives for this one call. A caller that reads many services can use the overload below
// and keep one block for all of them.
bool CServiceInfo::QueryConfig(SC_HANDLE hManager)
{
    corvel::HeapBuffer buffer;
    return QueryConfig(hManager, buffer);
}

bool CServiceInfo::QueryConfig(SC_HANDLE hManager, corvel::HeapBuffer& buffer)
{
    return QueryConfig(hManager, buffer, nullptr);
}

// Fills the record first and then calls `also`, if there is one, with the service handle still
// open. Both arguments are only lent: the handle closes on return and the configuration lies in
// `buffer`, so the callback must copy what it wants to keep. The handle carries
// SERVICE_QUERY_CONFIG access and nothing more.
bool CServiceInfo::QueryConfig(SC_HANDLE hManager, corvel::HeapBuffer& buffer,
                               const std::function<void(SC_HANDLE, const QUERY_SERVICE_CONFIGW&)>& also)
{
    corvel::UniqueScHandle service(::OpenServiceW(hManager, m_strName.c_str(), SERVICE_QUERY_CONFIG));
    if (!service)
        return false;
    bool ok = corvel::GrowingQuery(buffer, [&](void* p, DWORD size, DWORD* needed) {
        return ::QueryServiceConfigW(service.get(), static_cast<QUERY_SERVICE_CONFIGW*>(p), size, needed);
    });
    if (!ok || !buffer.get())
        return false;

    // The texts are built first so that a failure leaves the record whole.
    const auto& config = *buffer.as<QUERY_SERVICE_CONFIGW>();
    std::wstring path = TextOf(config.lpBinaryPathName);
    std::wstring account = TextOf(config.lpServiceStartName);
    std::wstring displayName = TextOf(config.lpDisplayName);
    // Nothing from here to the callback can throw, as the strings are moved and not copied, so the
    // fields change together.
    m_dwServiceType = config.dwServiceType;
    m_dwStartType = config.dwStartType;
    m_dwErrorControl = config.dwErrorControl;
    m_strBinaryPath = std::move(path);
    m_strStartName = std::move(account);
    m_strDisplayName = std::move(displayName);
    // Takes the raw pointer and not m_strStartName, because null and empty differ here: null means
    // LocalSystem, but the empty text it was turned into would give kAccountOther.
    m_nAccountKind = AccountKindOf(config.lpServiceStartName);
    if (also)
        also(service.get(), config);
    return true;
}

bool CServiceInfo::QueryDescription(SC_HANDLE hManager)
{
    corvel::CAdvapiFunction query2("QueryServiceConfig2W");
    if (!query2.Loaded())
        return false;
    auto queryConfig2 = query2.Get<corvel::QueryServiceConfig2WFn>();
    if (!queryConfig2) {
        m_strDescription = L"<< Not supported in NT 4.0 >>";
        return true;
    }

    corvel::UniqueScHandle service(::OpenServiceW(hManager, m_strName.c_str(), SERVICE_QUERY_CONFIG));
    if (!service)
        return false;
    corvel::HeapBuffer buffer;
    const bool ok = corvel::QueryConfig2W(queryConfig2, service.get(), SERVICE_CONFIG_DESCRIPTION, buffer) == 0;
    // A service without a description answers with a null text: it has the
    // empty description, not the one the record held before.
    if (ok && buffer.get())
        m_strDescription = TextOf(buffer.as<SERVICE_DESCRIPTIONW>()->lpDescription);
    return true;
}

QUERY_SERVICE_CONFIGW* QueryRawConfig(SC_HANDLE hManager, const wchar_t* pszServiceName)
{
    corvel::UniqueScHandle service(::OpenServiceW(hManager, pszServiceName, SERVICE_QUERY_CONFIG));
    if (!service)
        return nullptr;
    corvel::HeapBuffer buffer;
    bool ok = corvel::GrowingQuery(buffer, [&](void* p, DWORD size, DWORD* needed) {
        return ::QueryServiceConfigW(service.get(), static_cast<QUERY_SERVICE_CONFIGW*>(p), size, needed);
    });
    if (!ok || buffer.size() < sizeof(QUERY_SERVICE_CONFIGW))
        return nullptr;
    return static_cast<QUERY_SERVICE_CONFIGW*>(buffer.release());
}

void FreeRawConfig(QUERY_SERVICE_CONFIGW* pConfig) noexcept
{
    if (pConfig)
        ::HeapFree(::GetProcessHeap(), 0, pConfig);
}
