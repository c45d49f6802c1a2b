#pragma once
// The report a copy out of the panel writes: the service's whole
// definition (plugin/DefinitionText.h), read afresh from its computer.
#include "plugin/DefinitionText.h"

#include <windows.h>

#include <string>

class CServiceInfo;

// The definition of the listed service, with the state and process of its
// listing: 0 or an error code.
DWORD ReadListedDefinition(const CServiceInfo& service, corvel::ServiceDefinition& definition);
