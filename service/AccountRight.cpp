// Granting an account a user right (the services' log-on right) through the
// local security authority of the service's computer.
#include "platform/ErrorCode.h"
#include "platform/Handles.h"
#include "platform/ScopeExit.h"
#include "service/ServiceInfo.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr LONG kStatusObjectNameNotFound = static_cast<LONG>(0xC0000034);

// The SID of an account. The buffers grow to the sizes the lookup reports,
// so an account whose domain has a long name is found too.
DWORD LookUpAccount(const wchar_t* pszComputer, const wchar_t* pszAccount, std::vector<BYTE>& sid)
{
    sid.assign(SECURITY_MAX_SID_SIZE, 0);
    std::vector<wchar_t> domain(16);
    for (int tries = 0; tries < 4; ++tries) {
        DWORD sidSize = static_cast<DWORD>(sid.size());
        DWORD domainSize = static_cast<DWORD>(domain.size());
        SID_NAME_USE use{};
        if (::LookupAccountNameW(pszComputer, pszAccount, sid.data(), &sidSize, domain.data(), &domainSize, &use))
            return 0;
        DWORD error = ::GetLastError();
        bool grows = sidSize > sid.size() || domainSize > domain.size();
        if (error != ERROR_INSUFFICIENT_BUFFER || !grows)
            return corvel::FailureFromWin32(error);
        if (sidSize > sid.size())
            sid.resize(sidSize);
        if (domainSize > domain.size())
            domain.resize(domainSize);
    }
    return corvel::ErrorFromWin32(ERROR_INSUFFICIENT_BUFFER);
}

// An LSA string over `text`, which must outlive it. False when the text is
// longer than an LSA string can count.
bool ToLsaString(const std::wstring& text, LSA_UNICODE_STRING& lsa) noexcept
{
    size_t bytes = text.size() * sizeof(wchar_t);
    if (bytes + sizeof(wchar_t) > 0xFFFF)
        return false;
    lsa.Buffer = const_cast<wchar_t*>(text.c_str());
    lsa.Length = static_cast<USHORT>(bytes);
    lsa.MaximumLength = static_cast<USHORT>(bytes + sizeof(wchar_t));
    return true;
}

bool SameRight(const LSA_UNICODE_STRING& a, const LSA_UNICODE_STRING& b) noexcept
{
    return a.Length == b.Length && (a.Length == 0 || std::memcmp(a.Buffer, b.Buffer, a.Length) == 0);
}

} // namespace

DWORD GrantAccountRight(const wchar_t* pszComputer, const wchar_t* pszAccount, const wchar_t* pszRight)
{
    const wchar_t* account = pszAccount ? pszAccount : L"";
    if (account[0] == L'.' && account[1] == L'\\')
        account += 2;
    const bool remote = pszComputer && *pszComputer;
    std::vector<BYTE> sid;
    if (DWORD code = LookUpAccount(remote ? pszComputer : nullptr, account, sid))
        return code;

    const std::wstring computer = remote ? pszComputer : L"";
    const std::wstring rightText = pszRight ? pszRight : L"";
    LSA_UNICODE_STRING computerName{}, right{};
    if (!ToLsaString(computer, computerName) || !ToLsaString(rightText, right))
        return corvel::ErrorFromWin32(ERROR_INVALID_PARAMETER);

    LSA_OBJECT_ATTRIBUTES attributes{};
    corvel::UniqueLsaHandle policy;
    NTSTATUS status = ::LsaOpenPolicy(remote ? &computerName : nullptr, &attributes,
                                      POLICY_LOOKUP_NAMES | POLICY_CREATE_ACCOUNT, policy.put());
    if (status < 0)
        return corvel::ErrorFromNt(status);

    LSA_UNICODE_STRING* rights = nullptr;
    corvel::ScopeExit freeRights([&] {
        if (rights)
            ::LsaFreeMemory(rights);
    });
    ULONG count = 0;
    status = ::LsaEnumerateAccountRights(policy.get(), sid.data(), &rights, &count);
    if (status == kStatusObjectNameNotFound)
        count = 0; // the account holds no rights at all
    else if (status < 0)
        return corvel::ErrorFromNt(status);
    for (ULONG i = 0; rights && i < count; ++i) {
        if (SameRight(rights[i], right))
            return 1;
    }

    status = ::LsaAddAccountRights(policy.get(), sid.data(), &right, 1);
    return status < 0 ? corvel::ErrorFromNt(status) : 0;
}
