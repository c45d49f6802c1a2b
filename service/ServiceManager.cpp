#include "service/ServiceManager.h"

#include "service/GrowingQuery.h"

CManagerSession::CManagerSession(const char* pszComputer, DWORD dwAccess)
{
    try {
        m_strComputer = pszComputer ? pszComputer : "";
    } catch (...) {
        ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return;
    }
    m_hManager.reset(::OpenSCManagerA(ComputerOrNull(), nullptr, dwAccess));
}

CManagerSession::CManagerSession(const CServiceInfo& service, DWORD dwAccess)
    : CManagerSession(service.m_strComputer.c_str(), dwAccess)
{
}

CManagerSession::~CManagerSession()
{
    // Closing must not change the error a caller reads after the action.
    DWORD error = ::GetLastError();
    m_hManager.reset();
    ::SetLastError(error);
}

CServiceInfo* CServiceList::GetAt(int index) noexcept
{
    if (index < 0 || index >= GetCount())
        return nullptr;
    return &m_Services[static_cast<size_t>(index)];
}

int CServiceList::FindIndexByDisplayName(const char* pszDisplayName) const noexcept
{
    return m_NameIndex.Find(m_Services, pszDisplayName);
}

CServiceInfo* CServiceList::FindByDisplayName(const char* pszDisplayName) noexcept
{
    return GetAt(FindIndexByDisplayName(pszDisplayName));
}

CServiceList& CServiceManager::ListOf(const char* pszComputer)
{
    const char* pszName = pszComputer ? pszComputer : "";
    for (auto& entry : m_Lists) {
        if (entry.first == pszName)
            return entry.second;
    }
    m_Lists.emplace_back(pszName, CServiceList());
    return m_Lists.back().second;
}

CServiceInfo* CServiceManager::FindByDisplayName(const char* pszComputer, const char* pszDisplayName)
{
    try {
        return ListOf(pszComputer).FindByDisplayName(pszDisplayName);
    } catch (...) {
        return nullptr;
    }
}

bool CServiceManager::EnumServices(const CManagerSession& session)
{
    CServiceList* pList = nullptr;
    try {
        pList = &ListOf(session.ComputerOrNull());
    } catch (...) {
        return true;
    }
    std::vector<CServiceInfo>& services = pList->m_Services;
    services.clear();
    if (!session)
        return true;

    corvel::HeapBuffer buffer;
    DWORD count = 0;
    bool ok = corvel::GrowingQuery(buffer, [&](void* p, DWORD size, DWORD* needed) {
        count = 0;
        return ::EnumServicesStatusA(session.Handle(), SERVICE_WIN32, SERVICE_STATE_ALL,
                                     static_cast<ENUM_SERVICE_STATUSA*>(p), size, needed, &count, nullptr);
    });
    if (!ok)
        return true;

    const auto* entries = buffer.as<ENUM_SERVICE_STATUSA>();
    try {
        services.reserve(count);
        for (DWORD i = 0; i < count; ++i) {
            CServiceInfo record(entries[i]);
            record.m_strComputer = session.Computer();
            services.push_back(static_cast<const CServiceInfo&>(record));
        }
    } catch (...) {
        // Out of memory: no half list.
        services.clear();
    }
    return true;
}
