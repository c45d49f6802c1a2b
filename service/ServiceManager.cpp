#include "service/ServiceManager.h"

#include "config/AnsiComputerName.h"
#include "config/PluginConfig.h"
#include "service/GrowingQuery.h"

bool CServiceManager::Open(const char* pszComputer, DWORD dwAccess)
{
    // The handle being replaced is never used again. Closing it must not
    // change the error a failed open leaves for the caller.
    SC_HANDLE handle = ::OpenSCManagerA(pszComputer, nullptr, dwAccess);
    DWORD error = ::GetLastError();
    m_hSCManager.reset(handle);
    ::SetLastError(error);
    return handle != nullptr;
}

bool CServiceManager::Close()
{
    if (!m_hSCManager) {
        ::SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    if (!::CloseServiceHandle(m_hSCManager.get()))
        return false;
    m_hSCManager.release();
    return true;
}

bool CServiceManager::EnumServices()
{
    m_ServiceList.clear();
    if (!m_hSCManager)
        return true;

    corvel::HeapBuffer buffer;
    DWORD count = 0;
    bool ok = corvel::GrowingQuery(buffer, [&](void* p, DWORD size, DWORD* needed) {
        count = 0;
        return ::EnumServicesStatusA(m_hSCManager.get(), SERVICE_WIN32, SERVICE_STATE_ALL,
                                     static_cast<ENUM_SERVICE_STATUSA*>(p), size, needed, &count, nullptr);
    });
    if (!ok)
        return true;

    const auto* entries = buffer.as<ENUM_SERVICE_STATUSA>();
    try {
        m_ServiceList.reserve(count);
        for (DWORD i = 0; i < count; ++i) {
            CServiceInfo record(entries[i]);
            m_ServiceList.push_back(static_cast<const CServiceInfo&>(record));
        }
    } catch (...) {
        // Out of memory: no half list.
        m_ServiceList.clear();
    }
    return true;
}

CServiceInfo* CServiceManager::GetAt(int index) noexcept
{
    if (index < 0 || index >= GetCount())
        return nullptr;
    return &m_ServiceList[static_cast<size_t>(index)];
}

int CServiceManager::FindIndexByDisplayName(const char* pszDisplayName) const noexcept
{
    return m_NameIndex.Find(m_ServiceList, pszDisplayName);
}

CServiceInfo* CServiceManager::FindByDisplayName(const char* pszDisplayName) noexcept
{
    return GetAt(FindIndexByDisplayName(pszDisplayName));
}

CManagerSession::CManagerSession(DWORD dwAccess)
    : m_bOpen(g_ServiceManager.Open(corvel::AnsiComputerName(g_Config.GetCurrentComputer()).get(), dwAccess))
{
}

CManagerSession::~CManagerSession()
{
    // The slot may already be empty when an inner action closed it.
    DWORD error = ::GetLastError();
    g_ServiceManager.Close();
    ::SetLastError(error);
}

SC_HANDLE CManagerSession::Handle() const noexcept { return g_ServiceManager.Handle(); }
