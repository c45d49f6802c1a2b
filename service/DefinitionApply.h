#pragma once
// Making a computer's service what a definition says: created where it does
// not exist, changed where it does (only what differs is written).
#include "service/ServiceDefinition.h"

namespace corvel {

// Creates `definition`'s service on the session's computer (`pszComputer`
// null for the local one) with everything the definition holds; a service
// that cannot be given all of it is deleted again. `pszPassword` is the
// account's password (null for an account that needs none). 0 or an error
// code.
DWORD CreateFromDefinition(SC_HANDLE hManager, const wchar_t* pszComputer, const ServiceDefinition& definition,
                           const wchar_t* pszPassword);

// Changes the existing service, read as `before`, into `after`: each setting
// that differs, nothing else. The password is passed only with a change of
// the account. 0 or an error code.
DWORD UpdateToDefinition(SC_HANDLE hManager, const wchar_t* pszComputer, const ServiceDefinition& before,
                         const ServiceDefinition& after, const wchar_t* pszPassword);

// The account changes: a password is needed for it.
bool SameAccount(const std::wstring& a, const std::wstring& b) noexcept;

} // namespace corvel
