#pragma once
// What the listing reads for the columns beside each service's record.
#include "service/ServiceExtras.h"
#include "service/ServiceInfo.h"

// The dependencies from the configuration just read, and the description
// and the delay from the service still open for it; what cannot be read
// stays empty, and `extras.name` says which service they belong to all the
// same. `scratch` is not the block that holds `config`.
// `bSlowToo` false: the description and the delay are left for the cells
// (two more round trips to a remote computer per service).
void ReadListedExtras(SC_HANDLE hService, const QUERY_SERVICE_CONFIGW& config, const CServiceInfo& service,
                      const CServiceExtrasReader& reader, ServiceExtras& extras, corvel::HeapBuffer& scratch,
                      bool bSlowToo = true);

// The service's descriptor, read through its own open for READ_CONTROL.
void ReadListedSecurity(SC_HANDLE hManager, ServiceExtras& extras);
