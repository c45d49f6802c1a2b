#include "plugin/ListedExtras.h"

#include "plugin/ContentFields.h"
#include "service/ExtendedConfig.h"
#include "service/ServiceSecurity.h"

void ReadListedExtras(SC_HANDLE hService, const QUERY_SERVICE_CONFIGW& config, const CServiceInfo& service,
                      const CServiceExtrasReader& reader, ServiceExtras& extras, corvel::HeapBuffer& scratch,
                      bool bSlowToo)
{
    extras.name = service.m_strName;
    extras.dependencies = JoinDependencies(config.lpDependencies);
    if (bSlowToo)
        reader.Read(hService, extras, scratch);
    std::vector<corvel::ServiceTrigger> triggers;
    extras.bTriggerStart = corvel::ReadServiceTriggers(hService, triggers) == 0 && corvel::AnyStartTrigger(triggers);
}

void ReadListedSecurity(SC_HANDLE hManager, ServiceExtras& extras)
{
    corvel::SecurityBlock block;
    extras.dwSecurityError = corvel::QueryServiceSecurity(hManager, extras.name.c_str(), block);
    extras.bWeakPermissions = extras.dwSecurityError == 0 && !corvel::WeakServiceGrants(block).empty();
}
