#include "service/ServiceExtras.h"

#include "platform/ErrorCode.h"
#include "platform/Handles.h"
#include "service/GrowingQuery.h"

namespace {

// The levels of QueryServiceConfig2W read here.
constexpr DWORD kConfigDescription = 1;
constexpr DWORD kConfigDelayedAutoStart = 3;

struct DelayedAutoStartInfo {
    BOOL fDelayedAutostart;
};

} // namespace

// m_pQuery's initializer uses m_hAdvapi, so the class must keep declaring the handle first.
CServiceExtrasReader::CServiceExtrasReader() noexcept
    // advapi32 is loaded in every process that talks to a service manager:
    // no reference of our own is needed.
    : m_hAdvapi(::GetModuleHandleA("advapi32.dll")),
      m_pQuery(m_hAdvapi ? reinterpret_cast<QueryConfig2WFn>(::GetProcAddress(m_hAdvapi, "QueryServiceConfig2W"))
                         : nullptr)
{
}

void CServiceExtrasReader::Read(SC_HANDLE hService, ServiceExtras& extras, corvel::HeapBuffer& scratch) const
{
    // Reset first, so that a reused record does not keep an earlier service's values when a query
    // fails. The name and dependencies are not touched.
    extras.description.clear();
    extras.bDelayedStart = false;
    if (!m_pQuery || !hService)
        return;
    auto query = [&](DWORD level) {
        return corvel::GrowingQuery(scratch, [&](void* p, DWORD size, DWORD* needed) {
            return m_pQuery(hService, level, static_cast<BYTE*>(p), size, needed);
        });
    };
    // A service without a description answers with a null text.
    if (query(kConfigDescription) && scratch.get()) {
        // The text lies inside scratch, so it is copied before the next query overwrites the
        // block.
        if (const wchar_t* text = scratch.as<SERVICE_DESCRIPTIONW>()->lpDescription)
            extras.description = text;
    }
    if (query(kConfigDelayedAutoStart) && scratch.size() >= sizeof(DelayedAutoStartInfo))
        extras.bDelayedStart = scratch.as<DelayedAutoStartInfo>()->fDelayedAutostart != FALSE;
}
