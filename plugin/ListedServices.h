#pragma once
// What a listing reads for its services before the first entry.
#include "plugin/ExecutableInfo.h"
#include "service/ServiceExtras.h"
#include "service/ServiceManager.h"

#include <vector>

// The configuration of every listed service, what the columns show beside
// it, and the times and size of its executable, read over the open
// connection on a few threads (at most `mostThreads` when it is above 0:
// a listing of many computers at once shares the machine among them).
void ReadListedServices(const CManagerSession& session, std::vector<CServiceInfo>& services,
                        std::vector<ExecutableFields>& fields, std::vector<ServiceExtras>& extras,
                        LONG mostThreads = 0);
