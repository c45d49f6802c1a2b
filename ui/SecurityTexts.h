#pragma once
// The Security page's texts: a service's rights in words, the rows of its
// owner and access list, and why it starts (triggers with their GUIDs
// named, SID type, required privileges, launch protection).
#include "service/ExtendedConfig.h"
#include "service/SecurityRisk.h"

#include <functional>
#include <string>
#include <vector>

// "Start, Stop", or "Full control" for all of a service's rights; generic
// rights are mapped to the service's first.
std::wstring ServiceRightsText(DWORD dwMask);

// One row of the page: the owner, or an entry of the access list.
struct SecurityRow {
    std::wstring account; // the account's name, or its SID where none is found
    std::wstring access;  // "Owner", "Allow" or "Deny"
    std::wstring rights;
};
// The name of an account by its SID, as the service's computer names it:
// empty when it has none.
using AccountNamer = std::function<std::wstring(PSID pSid)>;
// The owner first, then each entry in its order; null and missing access
// lists have no entry rows.
std::vector<SecurityRow> SecurityRows(const corvel::SecurityBlock& block, const AccountNamer& name);

// "Start on IP address availability, first IP address available" ...
std::wstring TriggerText(const corvel::ServiceTrigger& trigger);
// Every line of the Why it starts field.
std::vector<std::wstring> StartReasonLines(const corvel::ExtendedConfig& config);
// {xxxxxxxx-xxxx-...} as the system writes a GUID.
std::wstring GuidText(const GUID& guid);
