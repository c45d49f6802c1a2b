#include "service/ServiceManager.h"

#include "service/GrowingQuery.h"

bool CServiceManager::EnumDependents(const CManagerSession& session, const wchar_t* pszServiceName,
                                     std::vector<CServiceInfo>& list)
{
    if (!EnumDependents(session.Handle(), pszServiceName, list))
        return false;
    for (CServiceInfo& record : list)
        record.m_strComputer = session.Computer();
    return true;
}

bool CServiceManager::EnumDependents(SC_HANDLE hManager, const wchar_t* pszServiceName, std::vector<CServiceInfo>& list)
{
    list.clear();
    corvel::UniqueScHandle service(
        hManager ? ::OpenServiceW(hManager, pszServiceName, SERVICE_ENUMERATE_DEPENDENTS) : nullptr);
    if (!service)
        return false;

    corvel::HeapBuffer buffer;
    DWORD count = 0;
    bool ok = corvel::GrowingQuery(buffer, [&](void* p, DWORD size, DWORD* needed) {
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
