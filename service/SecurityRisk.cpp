// Reading an access list the way the system checks one, for the accounts
// that should hold no say over a service or its program.
#include "service/SecurityRisk.h"

#include "platform/ErrorCode.h"
#include "platform/Handles.h"
#include "service/AdvapiFunction.h"

#include <algorithm>

namespace corvel {

namespace {

// SDDL's functions are Windows 2000's: looked up, so that the module still
// loads where they are missing.
using ToDescriptorFn = BOOL(WINAPI*)(LPCWSTR, DWORD, PSECURITY_DESCRIPTOR*, PULONG);
using ToSddlFn = BOOL(WINAPI*)(PSECURITY_DESCRIPTOR, DWORD, SECURITY_INFORMATION, LPWSTR*, PULONG);

constexpr DWORD kSddlRevision1 = 1;

const SID* AsSid(PSID pSid) { return static_cast<const SID*>(pSid); }

// The SID's authority as one number (the well-known ones fit in 48 bits).
ULONGLONG Authority(const SID* sid)
{
    ULONGLONG value = 0;
    for (BYTE b : sid->IdentifierAuthority.Value)
        value = (value << 8) | b;
    return value;
}

bool Is(const SID* sid, ULONGLONG authority, std::initializer_list<DWORD> subs)
{
    if (Authority(sid) != authority || sid->SubAuthorityCount != subs.size())
        return false;
    return std::equal(subs.begin(), subs.end(), sid->SubAuthority);
}

constexpr ULONGLONG kWorldAuthority = 1;
constexpr ULONGLONG kCreatorAuthority = 3;
constexpr ULONGLONG kNtAuthority = 5;

bool IsEveryone(const SID* sid) { return Is(sid, kWorldAuthority, {0}); }
bool IsAnonymous(const SID* sid) { return Is(sid, kNtAuthority, {7}); }
bool IsAuthenticatedUsers(const SID* sid) { return Is(sid, kNtAuthority, {11}); }

// A domain's or a computer's own account with the relative id `rid`
// (S-1-5-21-a-b-c-rid).
bool IsDomainAccount(const SID* sid, DWORD rid)
{
    return Authority(sid) == kNtAuthority && sid->SubAuthorityCount == 5 && sid->SubAuthority[0] == 21 &&
           sid->SubAuthority[4] == rid;
}

bool IsGuest(const SID* sid)
{
    return Is(sid, kNtAuthority, {32, 546}) || IsDomainAccount(sid, 501) || IsDomainAccount(sid, 514);
}

// Whether an entry for `entry` counts for the account `account`: its own,
// and Everyone's and Authenticated Users' for every account that has them.
bool Covers(const SID* entry, const SID* account)
{
    if (::EqualSid(const_cast<SID*>(entry), const_cast<SID*>(account)))
        return true;
    if (IsAnonymous(account))
        return false;
    if (IsEveryone(entry))
        return true;
    return IsAuthenticatedUsers(entry) && !IsEveryone(account) && !IsGuest(account);
}

struct Entry {
    bool bDeny;
    DWORD dwMask;
    const SID* sid;
};

// The entries that apply to the object itself, in order; false for an
// access list the descriptor does not hold (everything granted).
bool EntriesOf(PSECURITY_DESCRIPTOR pSd, std::vector<Entry>& entries, bool& bValid)
{
    BOOL present = FALSE, defaulted = FALSE;
    PACL acl = nullptr;
    bValid = ::GetSecurityDescriptorDacl(pSd, &present, &acl, &defaulted) != FALSE;
    if (!bValid || !present || !acl)
        return false;
    for (DWORD i = 0; i < acl->AceCount; ++i) {
        void* pAce = nullptr;
        if (!::GetAce(acl, i, &pAce))
            break;
        const auto* header = static_cast<const ACE_HEADER*>(pAce);
        if (header->AceFlags & INHERIT_ONLY_ACE)
            continue;
        // Object and callback entries carry conditions this reading does
        // not weigh; the allowed and denied entries are what services and
        // files hold.
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE && header->AceType != ACCESS_DENIED_ACE_TYPE)
            continue;
        const auto* ace = static_cast<const ACCESS_ALLOWED_ACE*>(pAce);
        const auto* sid = reinterpret_cast<const SID*>(&ace->SidStart);
        if (!::IsValidSid(const_cast<SID*>(sid)))
            continue;
        entries.push_back({header->AceType == ACCESS_DENIED_ACE_TYPE, ace->Mask, sid});
    }
    return true;
}

} // namespace

DWORD DescriptorFromSddl(const std::wstring& sddl, SecurityBlock& block)
{
    CAdvapiFunction convert("ConvertStringSecurityDescriptorToSecurityDescriptorW");
    auto pConvert = convert.Get<ToDescriptorFn>();
    if (!pConvert)
        return ErrorFromWin32(ERROR_PROC_NOT_FOUND);
    PSECURITY_DESCRIPTOR pSd = nullptr;
    ULONG size = 0;
    if (!pConvert(sddl.c_str(), kSddlRevision1, &pSd, &size))
        return LastFailureCode();
    UniqueLocalMemory owner(pSd);
    // The conversion gives a self-relative descriptor of `size` bytes.
    const auto* p = static_cast<const BYTE*>(pSd);
    block.assign(p, p + size);
    return 0;
}

DWORD SddlFromDescriptor(const SecurityBlock& block, SECURITY_INFORMATION what, std::wstring& sddl)
{
    if (block.empty())
        return ErrorFromWin32(ERROR_INVALID_SECURITY_DESCR);
    return SddlOf(const_cast<BYTE*>(block.data()), what, sddl);
}

DWORD SddlOf(PSECURITY_DESCRIPTOR pSd, SECURITY_INFORMATION what, std::wstring& sddl)
{
    if (!pSd)
        return ErrorFromWin32(ERROR_INVALID_SECURITY_DESCR);
    CAdvapiFunction convert("ConvertSecurityDescriptorToStringSecurityDescriptorW");
    auto pConvert = convert.Get<ToSddlFn>();
    if (!pConvert)
        return ErrorFromWin32(ERROR_PROC_NOT_FOUND);
    LPWSTR text = nullptr;
    ULONG length = 0;
    if (!pConvert(pSd, kSddlRevision1, what, &text, &length))
        return LastFailureCode();
    UniqueLocalMemory owner(text);
    sddl = text ? text : L"";
    return 0;
}

std::wstring SidText(PSID pSid)
{
    if (!pSid || !::IsValidSid(pSid))
        return {};
    const SID* sid = AsSid(pSid);
    std::wstring text = L"S-" + std::to_wstring(sid->Revision) + L"-" + std::to_wstring(Authority(sid));
    for (BYTE i = 0; i < sid->SubAuthorityCount; ++i)
        text += L"-" + std::to_wstring(sid->SubAuthority[i]);
    return text;
}

bool IsTrustedAccount(PSID pSid) noexcept
{
    if (!pSid || !::IsValidSid(pSid))
        return false;
    const SID* sid = AsSid(pSid);
    if (Is(sid, kNtAuthority, {18}))                                    // the system
        return true;
    if (Is(sid, kNtAuthority, {32, 544}) || Is(sid, kNtAuthority, {32, 549})) // administrators, server operators
        return true;
    if (IsDomainAccount(sid, 500) || IsDomainAccount(sid, 512) || IsDomainAccount(sid, 519))
        return true;
    // NT SERVICE\...: a service's own account (S-1-5-80-...).
    if (Authority(sid) == kNtAuthority && sid->SubAuthorityCount >= 1 && sid->SubAuthority[0] == 80)
        return true;
    // Creator owner and creator group only stand in for the creator.
    return Authority(sid) == kCreatorAuthority && sid->SubAuthorityCount == 1 && sid->SubAuthority[0] <= 1;
}

namespace {

// The account this process runs as, when it is an administrator (its token
// holds the administrators, enabled or for denial only as a filtered token
// of the same account has them): what it owns or may write is an
// administrator's.
SecurityBlock AdministratorRunningThis()
{
    SecurityBlock user;
    HANDLE token = nullptr;
    if (!::OpenThreadToken(::GetCurrentThread(), TOKEN_QUERY, TRUE, &token) &&
        !::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token))
        return user;
    UniqueKernelHandle owner(token);
    DWORD size = 0;
    ::GetTokenInformation(token, TokenGroups, nullptr, 0, &size);
    if (size == 0 || size > (1u << 20))
        return user;
    std::vector<BYTE> groups(size);
    if (!::GetTokenInformation(token, TokenGroups, groups.data(), size, &size))
        return user;
    const auto* list = reinterpret_cast<const TOKEN_GROUPS*>(groups.data());
    bool admin = false;
    for (DWORD i = 0; i < list->GroupCount && !admin; ++i)
        admin = ::IsValidSid(list->Groups[i].Sid) && Is(AsSid(list->Groups[i].Sid), kNtAuthority, {32, 544});
    if (!admin)
        return user;
    BYTE block[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
    if (!::GetTokenInformation(token, TokenUser, block, sizeof(block), &size))
        return user;
    PSID sid = reinterpret_cast<const TOKEN_USER*>(block)->User.Sid;
    const auto* p = static_cast<const BYTE*>(sid);
    user.assign(p, p + ::GetLengthSid(sid));
    return user;
}

} // namespace

std::vector<WeakGrant> WeakGrants(const SecurityBlock& block, const GENERIC_MAPPING& mapping, DWORD dwRisky)
{
    std::vector<WeakGrant> grants;
    if (block.empty())
        return grants;
    const SecurityBlock self = AdministratorRunningThis();
    auto trusted = [&](PSID sid) {
        return IsTrustedAccount(sid) || (!self.empty() && ::EqualSid(sid, const_cast<BYTE*>(self.data())));
    };
    auto* pSd = const_cast<BYTE*>(block.data());
    std::vector<Entry> entries;
    bool bValid = false;
    if (!EntriesOf(pSd, entries, bValid)) {
        if (bValid)
            grants.push_back({L"S-1-1-0", {1, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0}, dwRisky, false});
        return grants;
    }
    auto add = [&](const SID* sid, DWORD rights, bool owner) {
        std::wstring text = SidText(const_cast<SID*>(sid));
        for (WeakGrant& g : grants) {
            if (g.sid == text) {
                g.dwRights |= rights;
                g.bOwner = g.bOwner || owner;
                return;
            }
        }
        const auto* p = reinterpret_cast<const BYTE*>(sid);
        grants.push_back({std::move(text), SecurityBlock(p, p + ::GetLengthSid(const_cast<SID*>(sid))), rights, owner});
    };
    // The owner may always change the permissions.
    PSID owner = nullptr;
    BOOL defaulted = FALSE;
    if (::GetSecurityDescriptorOwner(pSd, &owner, &defaulted) && owner && !trusted(owner) &&
        (dwRisky & WRITE_DAC))
        add(AsSid(owner), WRITE_DAC, true);
    for (const Entry& candidate : entries) {
        if (candidate.bDeny || trusted(const_cast<SID*>(candidate.sid)))
            continue;
        // Rights that reach the account only through a group are that
        // group's risk, named with it.
        DWORD own = 0;
        for (const Entry& e : entries)
            if (!e.bDeny && ::EqualSid(const_cast<SID*>(e.sid), const_cast<SID*>(candidate.sid)))
                own |= MapGenericRights(e.dwMask, mapping);
        DWORD granted = 0, denied = 0;
        for (const Entry& e : entries) {
            if (!Covers(e.sid, candidate.sid))
                continue;
            DWORD mask = MapGenericRights(e.dwMask, mapping);
            if (e.bDeny)
                denied |= mask & ~granted;
            else
                granted |= mask & ~denied;
        }
        if (granted & own & dwRisky)
            add(candidate.sid, granted & own & dwRisky, false);
    }
    return grants;
}

DWORD MapGenericRights(DWORD mask, const GENERIC_MAPPING& mapping) noexcept
{
    DWORD mapped = mask & ~(GENERIC_READ | GENERIC_WRITE | GENERIC_EXECUTE | GENERIC_ALL);
    if (mask & GENERIC_READ)
        mapped |= mapping.GenericRead;
    if (mask & GENERIC_WRITE)
        mapped |= mapping.GenericWrite;
    if (mask & GENERIC_EXECUTE)
        mapped |= mapping.GenericExecute;
    if (mask & GENERIC_ALL)
        mapped |= mapping.GenericAll;
    return mapped;
}

const GENERIC_MAPPING& ServiceMapping() noexcept
{
    static const GENERIC_MAPPING mapping = {
        STANDARD_RIGHTS_READ | SERVICE_QUERY_CONFIG | SERVICE_QUERY_STATUS | SERVICE_INTERROGATE |
            SERVICE_ENUMERATE_DEPENDENTS,
        STANDARD_RIGHTS_WRITE | SERVICE_CHANGE_CONFIG,
        STANDARD_RIGHTS_EXECUTE | SERVICE_START | SERVICE_STOP | SERVICE_PAUSE_CONTINUE |
            SERVICE_USER_DEFINED_CONTROL,
        SERVICE_ALL_ACCESS};
    return mapping;
}

std::vector<WeakGrant> WeakServiceGrants(const SecurityBlock& block)
{
    return WeakGrants(block, ServiceMapping(), SERVICE_CHANGE_CONFIG | WRITE_DAC | WRITE_OWNER);
}

std::vector<WeakGrant> WeakFileGrants(const SecurityBlock& block, bool bFolder)
{
    static const GENERIC_MAPPING files = {FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE,
                                          FILE_ALL_ACCESS};
    // A file is replaced by writing or deleting it; a folder takes a
    // planted file, or gives up the one it holds.
    DWORD risky = WRITE_DAC | WRITE_OWNER |
                  (bFolder ? FILE_ADD_FILE | FILE_DELETE_CHILD : FILE_WRITE_DATA | FILE_APPEND_DATA | DELETE);
    return WeakGrants(block, files, risky);
}

std::wstring RiskWords(DWORD dwFlags)
{
    static const wchar_t* const words[] = {L"weak permissions", L"unquoted path", L"writable program"};
    std::wstring text;
    for (DWORD i = 0; i < 3; ++i) {
        if (!(dwFlags & (1u << i)))
            continue;
        if (!text.empty())
            text += L", ";
        text += words[i];
    }
    return text;
}

} // namespace corvel
