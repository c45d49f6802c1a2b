// The required privileges and the SID type of a service.
#include "platform/ErrorCode.h"
#include "service/GrowingQuery.h"
#include "service/ServiceConfig2W.h"
#include "service/ServiceDefinition.h"

namespace corvel {

namespace {

constexpr DWORD kConfigSidType = 5;
constexpr DWORD kConfigRequiredPrivileges = 6;

struct SidTypeInfo {
    DWORD dwServiceSidType;
};

} // namespace

DWORD ReadSecuritySettings(SC_HANDLE hManager, const wchar_t* pszService, ServiceDefinition& d)
{
    return WithServiceW(hManager, pszService, SERVICE_QUERY_CONFIG, [&](SC_HANDLE hService) {
        SidTypeInfo sid{};
        if (QueryFixedConfig2W(hService, kConfigSidType, sid) == 0)
            d.sidType = sid.dwServiceSidType;
        CAdvapiFunction query("QueryServiceConfig2W");
        auto pQuery = query.Get<QueryServiceConfig2WFn>();
        HeapBuffer buffer;
        if (pQuery && GrowingQuery(buffer, [&](void* p, DWORD size, DWORD* needed) {
                return pQuery(hService, kConfigRequiredPrivileges, static_cast<BYTE*>(p), size, needed);
            }) && buffer.get() && buffer.size() >= sizeof(wchar_t*)) {
            const wchar_t* p = *static_cast<wchar_t* const*>(buffer.get());
            const wchar_t* end = reinterpret_cast<const wchar_t*>(static_cast<const BYTE*>(buffer.get()) + buffer.size());
            while (p && p < end && *p) {
                const wchar_t* q = p;
                while (q < end && *q)
                    ++q;
                d.requiredPrivileges.emplace_back(p, q);
                p = q + 1;
            }
        }
        return TRUE;
    });
}

DWORD WriteTriggers(SC_HANDLE, const wchar_t*, const std::vector<std::wstring>& triggers)
{
    return triggers.empty() ? 0 : ErrorFromWin32(ERROR_NOT_SUPPORTED);
}

} // namespace corvel
