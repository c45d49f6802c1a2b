/*
 * Fills one service's column extras from its record, its configuration block and its open handle.
 */
#include "plugin/ListedExtras.h"

#include "plugin/ContentFields.h"

void ReadListedExtras(SC_HANDLE hService, const QUERY_SERVICE_CONFIGW& config, const CServiceInfo& service,
                      const CServiceExtrasReader& reader, ServiceExtras& extras, corvel::HeapBuffer& scratch)
{
    // Set first, so that an exception from the steps below still leaves the extras named.
    extras.name = service.m_strName;
    extras.dependencies = JoinDependencies(config.lpDependencies);
    reader.Read(hService, extras, scratch);
}
