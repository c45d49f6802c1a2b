#pragma once
// The security descriptor of a service (its owner and access list) and of a
// file, read with every answer bounded, and a service's written back only in
// the parts that changed.
#include "service/SecurityRisk.h"

namespace corvel {

inline constexpr SECURITY_INFORMATION kOwnerAndAccess = OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;

// From a service opened with READ_CONTROL: 0 or an error code.
DWORD ReadServiceSecurity(SC_HANDLE hService, SECURITY_INFORMATION what, SecurityBlock& block);
// Opens the service for READ_CONTROL.
DWORD QueryServiceSecurity(SC_HANDLE hManager, const wchar_t* pszService, SecurityBlock& block);

// Which parts of `after` differ from `before` (as read): a mix of
// OWNER_SECURITY_INFORMATION and DACL_SECURITY_INFORMATION, 0 when none.
SECURITY_INFORMATION ChangedParts(const SecurityBlock& before, const SecurityBlock& after);
// Writes the parts that changed, nothing when none did; the service is
// opened for WRITE_DAC where the access list changed and WRITE_OWNER where
// the owner did, and for nothing more.
DWORD ChangeServiceSecurity(SC_HANDLE hManager, const wchar_t* pszService, const SecurityBlock& before,
                            const SecurityBlock& after);

// The owner and access list of a file or folder, by its name as this
// computer reaches it: 0 or an error code.
DWORD ReadFileSecurity(const std::wstring& path, SecurityBlock& block);

} // namespace corvel
