#pragma once
// Who may do what to a service or a file, read from its security
// descriptor: the accounts that are no administrator, the system or a
// service and yet hold a right that lets them take the service over.
// Accounts are recognised by their SIDs, whatever the system's language.
#include <windows.h>

#include <string>
#include <vector>

namespace corvel {

// The words of the Risk field, in this order.
enum : DWORD { kRiskWeakPermissions = 1, kRiskUnquotedPath = 2, kRiskWritableProgram = 4 };

// A self-relative security descriptor, as read or as to be written.
using SecurityBlock = std::vector<BYTE>;

// SDDL to a descriptor and back: 0 or an error code.
DWORD DescriptorFromSddl(const std::wstring& sddl, SecurityBlock& block);
DWORD SddlFromDescriptor(const SecurityBlock& block, SECURITY_INFORMATION what, std::wstring& sddl);
// The same for a descriptor in either form (self-relative or absolute).
DWORD SddlOf(PSECURITY_DESCRIPTOR pSd, SECURITY_INFORMATION what, std::wstring& sddl);

// The SID as text ("S-1-5-32-545"); empty for an invalid SID.
std::wstring SidText(PSID pSid);

// An account trusted with services and files: the system, the
// administrators (of the computer and of the domain), the server operators,
// the service accounts of "NT SERVICE", and the creator placeholders. The
// account this process runs as counts too where it is an administrator.
bool IsTrustedAccount(PSID pSid) noexcept;

// One account that holds rights it should not.
struct WeakGrant {
    std::wstring sid;  // as SidText gives it
    SecurityBlock sidBytes; // the SID itself, for its account's name
    DWORD dwRights = 0; // the risky rights it holds, generic rights mapped
    bool bOwner = false; // it owns the object (and so may change its permissions)
};

// The accounts that may do one of `dwRisky` to the object, each once in the
// order of its first entry. Entries are taken in their order as the system
// takes them: a denial only withholds what no earlier entry granted, and
// counts for an account through Everyone and Authenticated Users too.
// Inherit-only entries do not apply to the object; a missing access list
// grants everything to Everyone.
std::vector<WeakGrant> WeakGrants(const SecurityBlock& block, const GENERIC_MAPPING& mapping, DWORD dwRisky);

// For a service: changing its configuration, its permissions or its owner.
std::vector<WeakGrant> WeakServiceGrants(const SecurityBlock& block);
// For a program file, or the folder holding it: writing or replacing it.
std::vector<WeakGrant> WeakFileGrants(const SecurityBlock& block, bool bFolder);

// `dwMask` with its generic rights replaced by what `mapping` gives them.
DWORD MapGenericRights(DWORD dwMask, const GENERIC_MAPPING& mapping) noexcept;

// The mapping of generic rights to a service's own.
const GENERIC_MAPPING& ServiceMapping() noexcept;

// "weak permissions, unquoted path, writable program": the words for the
// flags set, in their order.
std::wstring RiskWords(DWORD dwFlags);

} // namespace corvel
