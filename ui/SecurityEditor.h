#pragma once
// The system's security editor (aclui's EditSecurity, looked up when it is
// needed: older systems, and some editions, have none) on a service's
// descriptor. The editor's changes are kept, not written: the page writes
// them when the sheet applies.
#include "service/SecurityRisk.h"

#include <string>

// Whether the system has the editor.
bool HasSecurityEditor();

// Shows the editor over `hOwner` on `block`, the descriptor as read (owner
// and access list), for the service `pszObject` of `pszComputer` (null: this
// one). True when it was shown; `bChanged` tells whether the user applied
// a change, then in `block`.
bool EditServiceSecurity(HWND hOwner, const wchar_t* pszComputer, const std::wstring& object,
                         corvel::SecurityBlock& block, bool& bChanged);

// A descriptor with the owner of `pNew` where `parts` names the owner (else
// `current`'s), and likewise its access list: 0 or an error code.
DWORD MergeDescriptor(const corvel::SecurityBlock& current, PSECURITY_DESCRIPTOR pNew, SECURITY_INFORMATION parts,
                      corvel::SecurityBlock& merged);
