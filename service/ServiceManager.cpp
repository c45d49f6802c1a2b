#include "service/ServiceManager.h"

#include "service/GrowingQuery.h"
#include "service/ComputerLogon.h"

#include <cwchar>

CManagerSession::CManagerSession(const wchar_t* pszComputer, DWORD dwAccess)
{
    try {
        m_strComputer = pszComputer ? pszComputer : L"";
    } catch (...) {
        ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return;
    }
    corvel::BeforeRemoteOpen(ComputerOrNull());
    m_hManager.reset(::OpenSCManagerW(ComputerOrNull(), nullptr, dwAccess));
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

int CServiceList::FindIndexByDisplayName(const wchar_t* pszDisplayName) const noexcept
{
    return m_NameIndex.Find(m_Services, pszDisplayName);
}

CServiceInfo* CServiceList::FindByDisplayName(const wchar_t* pszDisplayName) noexcept
{
    return GetAt(FindIndexByDisplayName(pszDisplayName));
}

CServiceList& CServiceManager::ListOf(const wchar_t* pszComputer)
{
    const wchar_t* pszName = pszComputer ? pszComputer : L"";
    for (auto& entry : m_Lists) {
        if (entry.first == pszName)
            return entry.second;
    }
    m_Lists.emplace_back(pszName, CServiceList());
    return m_Lists.back().second;
}

CServiceInfo* CServiceManager::FindByDisplayName(const wchar_t* pszComputer, const wchar_t* pszDisplayName)
{
    try {
        return ListOf(pszComputer).FindByDisplayName(pszDisplayName);
    } catch (...) {
        return nullptr;
    }
}

namespace {

// The first block of an enumeration; Windows fills at most 256 KiB a call
// whatever the block, and the rest follows on the resume handle.
constexpr DWORD kFirstEnumBlock = 64u << 10;
// A service manager that keeps answering "more" with nothing new is not
// followed forever.
constexpr int kMaxEnumCalls = 4096;

// A name of an entry: null, or a terminated text inside the block.
bool NameInBlock(const wchar_t* name, const BYTE* begin, const BYTE* end) noexcept
{
    if (!name)
        return true;
    const auto* p = reinterpret_cast<const BYTE*>(name);
    if (p < begin || p >= end || (p - begin) % sizeof(wchar_t))
        return false;
    const size_t chars = static_cast<size_t>(end - p) / sizeof(wchar_t);
    return wcsnlen(name, chars) < chars;
}

bool EntriesFit(const corvel::HeapBuffer& buffer, DWORD count) noexcept
{
    if (count > buffer.size() / sizeof(ENUM_SERVICE_STATUS_PROCESSW))
        return false;
    const auto* begin = static_cast<const BYTE*>(buffer.get());
    const BYTE* end = begin + buffer.size();
    const auto* entries = buffer.as<ENUM_SERVICE_STATUS_PROCESSW>();
    for (DWORD i = 0; i < count; ++i) {
        if (!NameInBlock(entries[i].lpServiceName, begin, end) || !NameInBlock(entries[i].lpDisplayName, begin, end))
            return false;
    }
    return true;
}

} // namespace

bool CServiceManager::EnumServices(const CManagerSession& session)
{
    CServiceList* pList = nullptr;
    try {
        pList = &ListOf(session.ComputerOrNull());
    } catch (...) {
        ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    std::vector<CServiceInfo>& services = pList->m_Services;
    services.clear();
    if (!session)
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
            BOOL done = ::EnumServicesStatusExW(session.Handle(), SC_ENUM_PROCESS_INFO, SERVICE_WIN32,
                                                SERVICE_STATE_ALL, static_cast<BYTE*>(buffer.get()), buffer.size(),
                                                &needed, &count, &resume, nullptr);
            DWORD error = done ? NO_ERROR : ::GetLastError();
            if (!done && error != ERROR_MORE_DATA) {
                services.clear();
                ::SetLastError(error);
                return false;
            }
            const auto* entries = buffer.as<ENUM_SERVICE_STATUS_PROCESSW>();
            // The count and every name must lie in the bytes the call
            // filled: a count past them would read past the block.
            if (!EntriesFit(buffer, count)) {
                services.clear();
                ::SetLastError(ERROR_INVALID_DATA);
                return false;
            }
            services.reserve(services.size() + count);
            for (DWORD i = 0; i < count; ++i) {
                CServiceInfo record(entries[i]);
                record.m_strComputer = session.Computer();
                services.push_back(static_cast<const CServiceInfo&>(record));
            }
            if (done)
                return true;
            if (count == 0) {
                // Not even one entry fitted: the block grows to what the
                // manager asks for, within what any real answer needs.
                if (!corvel::GrowForAnswer(buffer, needed)) {
                    services.clear();
                    return false;
                }
            }
        }
    } catch (...) {
        // Out of memory: no half list.
        services.clear();
        ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    services.clear();
    ::SetLastError(ERROR_MORE_DATA);
    return false;
}
