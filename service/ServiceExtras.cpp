#include "service/ServiceExtras.h"

#include "service/ServiceConfig2W.h"

CServiceExtrasReader::CServiceExtrasReader() noexcept : m_query("QueryServiceConfig2W") {}

void CServiceExtrasReader::Read(SC_HANDLE hService, ServiceExtras& extras, corvel::HeapBuffer& scratch) const
{
    extras.description.clear();
    extras.bDelayedStart = false;
    extras.bRead = true;
    auto pQuery = m_query.Get<corvel::QueryServiceConfig2WFn>();
    if (!pQuery || !hService)
        return;
    auto query = [&](DWORD level) { return corvel::QueryConfig2W(pQuery, hService, level, scratch) == 0; };
    // A service without a description answers with a null text.
    if (query(SERVICE_CONFIG_DESCRIPTION) && scratch.get()) {
        if (const wchar_t* text = scratch.as<SERVICE_DESCRIPTIONW>()->lpDescription)
            extras.description = text;
    }
    if (query(corvel::kConfigDelayedAutoStart) && scratch.size() >= sizeof(corvel::DelayedAutoStartInfo))
        extras.bDelayedStart = scratch.as<corvel::DelayedAutoStartInfo>()->fDelayedAutostart != FALSE;
}
