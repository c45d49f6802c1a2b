/*
 * Lists the services that depend on one service, in any state, by letting GrowingQuery size the
 * buffer and then building one record per entry. The list is left empty on every failure.
 */
#include "service/ServiceManager.h"

#include "service/GrowingQuery.h"

bool CServiceManager::EnumDependents(const wchar_t* pszServiceName, std::vector<CServiceInfo>& list)
{
    list.clear();
    corvel::UniqueScHandle service(
        m_hSCManager ? ::OpenServiceW(m_hSCManager.get(), pszServiceName, SERVICE_ENUMERATE_DEPENDENTS) : nullptr);
    if (!service)
        return false;

    corvel::HeapBuffer buffer;
    DWORD count = 0;
    bool ok = corvel::GrowingQuery(buffer, [&](void* p, DWORD size, DWORD* needed) {
        // Reset for each attempt, because a call that finds the buffer too small may already have
        // counted some entries.
        count = 0;
        return ::EnumDependentServicesW(service.get(), SERVICE_STATE_ALL, static_cast<ENUM_SERVICE_STATUSW*>(p),
                                        size, needed, &count);
    });
    if (!ok)
        return false;

    const auto* entries = buffer.as<ENUM_SERVICE_STATUSW>();
    try {
        list.reserve(count);
        for (DWORD i = 0; i < count; ++i)
            list.emplace_back(entries[i]);
    } catch (...) {
        // Out of memory: no half list.
        list.clear();
        return false;
    }
    return true;
}
