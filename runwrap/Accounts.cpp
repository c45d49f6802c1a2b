#include "runwrap/Accounts.h"

#include "runwrap/ValueParsers.h"

#include <windows.h>
#include <cwchar>

namespace corvel::runwrap {

namespace {

bool StartsWith(const std::wstring& text, const wchar_t* prefix) noexcept
{
    const size_t n = std::wcslen(prefix);
    return text.size() >= n && ::CompareStringW(LOCALE_INVARIANT, NORM_IGNORECASE, text.c_str(), static_cast<int>(n),
                                                prefix, static_cast<int>(n)) == CSTR_EQUAL;
}

} // namespace

AccountKind KindOfAccount(const std::wstring& account)
{
    const std::wstring name = TrimBlanks(account);
    if (SameText(name, L"LocalSystem") || SameText(name, L".\\LocalSystem") || StartsWith(name, L"NT AUTHORITY\\"))
        return AccountKind::BuiltIn;
    if (StartsWith(name, L"NT SERVICE\\") && name.size() > std::wcslen(L"NT SERVICE\\"))
        return AccountKind::Managed;
    // DOMAIN\name$: a name after the domain, then the dollar.
    const size_t slash = name.find(L'\\');
    if (slash != std::wstring::npos && slash > 0 && name.size() > slash + 2 && name.back() == L'$')
        return AccountKind::Managed;
    return AccountKind::User;
}

bool PasswordFor(const std::wstring& account, const std::wstring* password, const wchar_t*& passed, std::wstring& why)
{
    switch (KindOfAccount(account)) {
    case AccountKind::Managed:
        if (password && !password->empty()) {
            why = account + L" is a managed service account or a virtual account: it takes no password";
            return false;
        }
        passed = nullptr;
        return true;
    case AccountKind::BuiltIn:
    case AccountKind::User:
        break;
    }
    passed = password ? password->c_str() : L"";
    return true;
}

} // namespace corvel::runwrap
