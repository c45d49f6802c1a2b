#pragma once
// What the listing reads for the columns beside each service's record.
#include "service/ServiceExtras.h"
#include "service/ServiceInfo.h"

// The description and the delay of a listed service, over the listing's
// connection; on any failure they stay empty, and `extras.name` says which
// service they belong to all the same.
void ReadListedExtras(SC_HANDLE hManager, const CServiceInfo& service, const CServiceExtrasReader& reader,
                      ServiceExtras& extras, corvel::HeapBuffer& scratch);
