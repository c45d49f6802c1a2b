#include "service/ServiceManager.h"

#include "config/PluginConfig.h"
#include "service/GrowingQuery.h"

bool CServiceManager::Open(const wchar_t* pszComputer, DWORD dwAccess)
{
    // The handle being replaced is never used again. Closing it must not
    // change the error a failed open leaves for the caller.
    SC_HANDLE handle = ::OpenSCManagerW(pszComputer, nullptr, dwAccess);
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

namespace {

// The first block of an enumeration; Windows fills at most 256 KiB a call
// whatever the block, and the rest follows on the resume handle.
constexpr DWORD kFirstEnumBlock = 64u << 10;
// A service manager that keeps answering "more" with nothing new is not
// followed forever.
constexpr int kMaxEnumCalls = 4096;

} // namespace

bool CServiceManager::EnumServices()
{
    m_ServiceList.clear();
    if (!m_hSCManager)
        return true;

    corvel::HeapBuffer buffer;
    if (!buffer.grow(kFirstEnumBlock)) {
        ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    DWORD resume = 0;
    try {
        for (int calls = 0; calls < kMaxEnumCalls; ++calls) {
            DWORD needed = 0, count = 0;
            BOOL done = ::EnumServicesStatusExW(m_hSCManager.get(), SC_ENUM_PROCESS_INFO, SERVICE_WIN32,
                                                SERVICE_STATE_ALL, static_cast<BYTE*>(buffer.get()), buffer.size(),
                                                &needed, &count, &resume, nullptr);
            DWORD error = done ? NO_ERROR : ::GetLastError();
            if (!done && error != ERROR_MORE_DATA) {
                m_ServiceList.clear();
                ::SetLastError(error);
                return false;
            }
            const auto* entries = buffer.as<ENUM_SERVICE_STATUS_PROCESSW>();
            m_ServiceList.reserve(m_ServiceList.size() + count);
            for (DWORD i = 0; i < count; ++i) {
                CServiceInfo record(entries[i]);
                m_ServiceList.push_back(static_cast<const CServiceInfo&>(record));
            }
            if (done)
                return true;
            if (count == 0) {
                // Not even one entry fitted: the block grows to what the
                // manager asks for (some report only what did not fit, then
                // past the current size), within what any real answer needs.
                ULONGLONG target = needed > buffer.size() ? needed : ULONGLONG(buffer.size()) + needed;
                if (needed == 0) {
                    m_ServiceList.clear();
                    ::SetLastError(ERROR_MORE_DATA);
                    return false;
                }
                if (target > corvel::kMaxAnswerSize || !buffer.grow(static_cast<DWORD>(target))) {
                    m_ServiceList.clear();
                    ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
                    return false;
                }
            }
        }
    } catch (...) {
        // Out of memory: no half list.
        m_ServiceList.clear();
        ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    m_ServiceList.clear();
    ::SetLastError(ERROR_MORE_DATA);
    return false;
}

CServiceInfo* CServiceManager::GetAt(int index) noexcept
{
    if (index < 0 || index >= GetCount())
        return nullptr;
    return &m_ServiceList[static_cast<size_t>(index)];
}

int CServiceManager::FindIndexByDisplayName(const wchar_t* pszDisplayName) const noexcept
{
    return m_NameIndex.Find(m_ServiceList, pszDisplayName);
}

CServiceInfo* CServiceManager::FindByDisplayName(const wchar_t* pszDisplayName) noexcept
{
    return GetAt(FindIndexByDisplayName(pszDisplayName));
}

CManagerSession::CManagerSession(DWORD dwAccess)
    : m_bOpen(g_ServiceManager.Open(g_Config.GetCurrentComputer(), dwAccess))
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
