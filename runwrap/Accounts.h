#pragma once
// The accounts a service runs under and what the service manager wants as
// their password: the built-in accounts take an empty one; a group managed
// service account (DOMAIN\name$) and a virtual account (NT SERVICE\name)
// take none at all (a null password), their passwords being the system's.
#include <string>

namespace corvel::runwrap {

enum class AccountKind {
    BuiltIn,  // LocalSystem, NT AUTHORITY\LocalService, NT AUTHORITY\NetworkService
    Managed,  // DOMAIN\name$, or NT SERVICE\name
    User,     // needs its password
};

AccountKind KindOfAccount(const std::wstring& account);

// The password ChangeServiceConfigW or CreateServiceW is to be given: null
// for a managed or virtual account, the one given (empty when none) for the
// others; false with `why` when `password`
// does not suit the account.
bool PasswordFor(const std::wstring& account, const std::wstring* password, const wchar_t*& passed,
                 std::wstring& why);

} // namespace corvel::runwrap
