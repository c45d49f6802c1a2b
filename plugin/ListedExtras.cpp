#include "plugin/ListedExtras.h"

#include "plugin/ContentFields.h"

void ReadListedExtras(SC_HANDLE hService, const QUERY_SERVICE_CONFIGW& config, const CServiceInfo& service,
                      const CServiceExtrasReader& reader, ServiceExtras& extras, corvel::HeapBuffer& scratch,
                      bool bSlowToo)
{
    extras.name = service.m_strName;
    extras.dependencies = JoinDependencies(config.lpDependencies);
    if (bSlowToo)
        reader.Read(hService, extras, scratch);
}
