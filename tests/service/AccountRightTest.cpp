// Granting an account a user right. Account lookups are Wine's own; Wine's
// LSA stores no rights, so what it holds is played by a small stand-in
// patched in at the import boundary.
#include "platform/Text.h"
#include "service/ServiceInfo.h"
#include "support/ImportPatch.h"

#include <gtest/gtest.h>
#include <ntsecapi.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// The grant with the test bed's 8-bit names; null stays null.
DWORD Grant8(const char* pszComputer, const char* pszAccount, const char* pszRight)
{
    // The wide copy has a name so that its buffer outlives the call below, and it is passed only
    // when a name was given: an empty string in place of null would be a different request.
    std::wstring computer = pszComputer ? corvel::AnsiToWide(pszComputer) : std::wstring();
    return GrantAccountRight(pszComputer ? computer.c_str() : nullptr, corvel::AnsiToWide(pszAccount).c_str(),
                             corvel::AnsiToWide(pszRight).c_str());
}

// Enumerate gives this answer while g_held is empty. A grant has to read it as "no rights yet" and
// go on to add, or the first grant to an account could not succeed.
constexpr NTSTATUS kNotFound = static_cast<NTSTATUS>(0xC0000034);     // STATUS_OBJECT_NAME_NOT_FOUND
constexpr NTSTATUS kAccessDenied = static_cast<NTSTATUS>(0xC0000022); // STATUS_ACCESS_DENIED
constexpr NTSTATUS kNoSuchPrivilege = static_cast<NTSTATUS>(0xC0000060);

std::string UserName()
{
    char user[256] = {};
    DWORD size = sizeof(user);
    return ::GetUserNameA(user, &size) ? user : "";
}

std::string ComputerName()
{
    char computer[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD size = sizeof(computer);
    return ::GetComputerNameA(computer, &size) ? computer : "";
}

// Returns the SID that the local lookup gives, or an empty vector when the lookup fails. The
// buffer keeps its full SECURITY_MAX_SID_SIZE; a SID carries its own length, so the unused tail
// does not disturb EqualSid.
std::vector<BYTE> SidOf(const std::string& account)
{
    std::vector<BYTE> sid(SECURITY_MAX_SID_SIZE);
    char domain[256] = {};
    DWORD sidSize = static_cast<DWORD>(sid.size()), domainSize = sizeof(domain);
    SID_NAME_USE use{};
    if (!::LookupAccountNameA(nullptr, account.c_str(), sid.data(), &sidSize, domain, &domainSize, &use))
        sid.clear();
    return sid;
}

} // namespace

TEST(ServiceAccountRight, AccountsAreLookedUpOnTheGivenComputer)
{
    const std::string user = UserName();
    const std::string computer = ComputerName();
    ASSERT_FALSE(user.empty());
    ASSERT_FALSE(computer.empty());
    // These grants reach Wine's own LSA, which keeps nothing, so repeating one for the same user
    // gives 0 each time and not the 1 of a right already held. Failures are Win32 codes in HRESULT
    // form: 1332 is 0x534 and becomes 0x80070534.
    const struct {
        const char* computer;
        std::string account;
        DWORD result;
    } cases[] = {
        {nullptr, user, 0},
        {nullptr, ".\\" + user, 0},
        {computer.c_str(), ".\\" + user, 0},
        {"CORVEL-NOHOST", user, 0x800706BAu}, // RPC_S_SERVER_UNAVAILABLE: the lookup asks that computer
        {nullptr, "corvel_no_such_account", 0x80070534u}, // ERROR_NONE_MAPPED
        {nullptr, ".\\corvel_no_such_account", 0x80070534u},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Grant8(c.computer, c.account.c_str(), "SeServiceLogonRight"), c.result)
            << (c.computer ? c.computer : "(local)") << " " << c.account;
}

// What the stand-in LSA holds and how it answers.
namespace fakelsa {

// The rights the account holds: Add appends to it, Enumerate reports it, and tests also set or
// inspect it directly.
std::vector<std::wstring> g_held;
// The list last handed out by Enumerate. Its entries point into the strings of g_held, so it holds
// good only until g_held changes, and its address is how Free recognises it.
std::vector<LSA_UNICODE_STRING> g_answer;
std::vector<BYTE> g_expectedSid;
// A status other than 0 makes the matching function return it at once; 0 lets the function do its
// work.
NTSTATUS g_openStatus = 0, g_enumStatus = 0, g_addStatus = 0;
// Policies open, lists not yet freed, and calls made with a SID other than the expected one.
// TearDown expects all three to be 0.
int g_open = 0, g_outstanding = 0, g_wrongSid = 0;
std::vector<std::unique_ptr<testbed::ImportPatch>> g_patches;

template <class F> F Original(size_t index) { return g_patches[index]->original<F>(); }
// Indexes into g_patches, so the order here must match the order of the table in SetUp. A mismatch
// would make Original cast one function to another's type.
enum { kOpen, kClose, kEnumerate, kAdd, kFree };

// A mismatch is counted and reported by TearDown, so the call itself still runs its course. The
// validity check comes first because EqualSid has no defined result for a malformed SID.
void CheckSid(PSID sid)
{
    if (!::IsValidSid(sid) || !::EqualSid(sid, g_expectedSid.data()))
        ++g_wrongSid;
}

NTSTATUS NTAPI Open(PLSA_UNICODE_STRING system, PLSA_OBJECT_ATTRIBUTES attributes, ACCESS_MASK access,
                    PLSA_HANDLE policy)
{
    if (g_openStatus)
        return g_openStatus;
    // A real policy is opened so that the handle Close later passes on is a real one. Only a
    // successful open is counted, since a failed one leaves nothing to close.
    NTSTATUS status = Original<decltype(&Open)>(kOpen)(system, attributes, access, policy);
    if (status >= 0)
        ++g_open;
    return status;
}

NTSTATUS NTAPI Close(LSA_HANDLE policy)
{
    --g_open;
    return Original<decltype(&Close)>(kClose)(policy);
}

NTSTATUS NTAPI Enumerate(LSA_HANDLE, PSID sid, PLSA_UNICODE_STRING* rights, PULONG count)
{
    // Both outputs are cleared before any early return, so a failing call leaves no stale list
    // with the caller.
    CheckSid(sid);
    *rights = nullptr;
    *count = 0;
    if (g_enumStatus)
        return g_enumStatus;
    if (g_held.empty())
        return kNotFound;
    g_answer.clear();
    for (std::wstring& right : g_held) {
        // LSA string lengths are in bytes and leave out the terminator: L"SeBatchLogonRight" has
        // 17 characters, so Length is 34 and MaximumLength 36.
        USHORT bytes = static_cast<USHORT>(right.size() * sizeof(wchar_t));
        g_answer.push_back({bytes, static_cast<USHORT>(bytes + sizeof(wchar_t)), right.data()});
    }
    *rights = g_answer.data();
    *count = static_cast<ULONG>(g_answer.size());
    ++g_outstanding;
    return 0;
}

NTSTATUS NTAPI Add(LSA_HANDLE, PSID sid, PLSA_UNICODE_STRING rights, ULONG count)
{
    CheckSid(sid);
    if (g_addStatus)
        return g_addStatus;
    // Duplicates are kept on purpose of the count: a grant that missed a right already held would
    // make g_held grow. Length is in bytes, hence the division.
    for (ULONG i = 0; i < count; ++i)
        g_held.emplace_back(rights[i].Buffer, rights[i].Length / sizeof(wchar_t));
    return 0;
}

NTSTATUS NTAPI Free(PVOID p)
{
    if (p == g_answer.data()) {
        --g_outstanding;
        return 0;
    }
    return Original<decltype(&Free)>(kFree)(p);
}

// Lets the replacement reach the function it displaced. It must be set before the first patched
// lookup and is of use only while that patch exists.
testbed::ImportPatch* g_pLookup = nullptr;

// An account whose domain name is longer than a NetBIOS name.
BOOL WINAPI LookUpInLongDomain(LPCWSTR system, LPCWSTR account, PSID sid, LPDWORD sidSize, LPWSTR domain,
                               LPDWORD domainSize, PSID_NAME_USE use)
{
    static const wchar_t kDomain[] = L"CORVEL-A-LONG-DOMAIN-NAME";
    constexpr DWORD kDomainChars = sizeof(kDomain) / sizeof(wchar_t);
    // The real lookup fills ample buffers of its own, so the sizes the caller passed are judged
    // only against the long domain below.
    BYTE realSid[SECURITY_MAX_SID_SIZE];
    wchar_t realDomain[256];
    DWORD realSidSize = sizeof(realSid), realDomainSize = 256;
    auto original = g_pLookup->original<decltype(&LookUpInLongDomain)>();
    if (!original(system, account, realSid, &realSidSize, realDomain, &realDomainSize, use))
        return FALSE;
    DWORD sidLength = ::GetLengthSid(realSid);
    // If either buffer is short, both needed sizes are reported, as a caller that asks for sizes
    // first expects. The domain has 25 characters, so 26 are asked for here with the terminator,
    // while success reports 25.
    if (*sidSize < sidLength || *domainSize < kDomainChars) {
        *sidSize = sidLength;
        *domainSize = kDomainChars;
        ::SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    ::CopySid(*sidSize, sid, realSid);
    lstrcpyW(domain, kDomain);
    *sidSize = sidLength;
    *domainSize = kDomainChars - 1;
    return TRUE;
}

} // namespace fakelsa

class ServiceAccountRightHeld : public ::testing::Test {
protected:
    void SetUp() override
    {
        using namespace fakelsa;
        m_user = UserName();
        g_expectedSid = SidOf(m_user);
        ASSERT_FALSE(g_expectedSid.empty());
        // These globals outlive a single test, so whatever the previous one left is reset here.
        g_held.clear();
        g_openStatus = g_enumStatus = g_addStatus = 0;
        g_open = g_outstanding = g_wrongSid = 0;
        const struct {
            const char* function;
            const void* replacement;
        } patches[] = {
            {"LsaOpenPolicy", reinterpret_cast<const void*>(&Open)},
            {"LsaClose", reinterpret_cast<const void*>(&Close)},
            {"LsaEnumerateAccountRights", reinterpret_cast<const void*>(&Enumerate)},
            {"LsaAddAccountRights", reinterpret_cast<const void*>(&Add)},
            {"LsaFreeMemory", reinterpret_cast<const void*>(&Free)},
        };
        for (const auto& p : patches) {
            g_patches.push_back(
                std::make_unique<testbed::ImportPatch>(::GetModuleHandleA(nullptr), "advapi32.dll", p.function,
                                                       p.replacement));
            ASSERT_TRUE(g_patches.back()->active()) << p.function;
        }
    }
    void TearDown() override
    {
        // Every policy opened was closed and every list freed.
        EXPECT_EQ(fakelsa::g_open, 0);
        EXPECT_EQ(fakelsa::g_outstanding, 0);
        EXPECT_EQ(fakelsa::g_wrongSid, 0);
        // Emptying the list also lets the next SetUp fill it from index 0, which Original relies
        // on.
        fakelsa::g_patches.clear();
    }

    DWORD Grant(const char* right, const char* account = nullptr)
    {
        return Grant8(nullptr, account ? account : m_user.c_str(), right);
    }

    std::string m_user;
};

TEST_F(ServiceAccountRightHeld, SecondGrantFindsTheRight)
{
    // 0 means the right was added, 1 that it was already there. The second call names the account
    // with ".\" and must arrive at the same SID to find it.
    EXPECT_EQ(Grant("SeServiceLogonRight"), 0u);
    EXPECT_EQ(Grant("SeServiceLogonRight", (".\\" + m_user).c_str()), 1u);
    // Rights are compared exactly: another case or a prefix is another right.
    EXPECT_EQ(Grant("seservicelogonright"), 0u);
    EXPECT_EQ(Grant("SeServiceLogonRigh"), 0u);
    EXPECT_EQ(Grant("SeServiceLogonRight"), 1u);
    EXPECT_EQ(fakelsa::g_held.size(), 3u);

    // Here the held right is a prefix of the one asked for, the reverse of the case above. The
    // next grant matches an entry that is not the first, so the whole list has to be searched.
    fakelsa::g_held = {L"SeBatchLogonRight", L"SeNetworkLogonRight"};
    EXPECT_EQ(Grant("SeBatchLogonRightX"), 0u);
    EXPECT_EQ(Grant("SeNetworkLogonRight"), 1u);
}

TEST_F(ServiceAccountRightHeld, LsaFailuresCarryTheNtFacility)
{
    // An NTSTATUS becomes an HRESULT by setting bit 0x10000000: 0xC0000022 turns into 0xD0000022.
    const struct {
        NTSTATUS* where;
        NTSTATUS status;
        DWORD result;
    } cases[] = {
        {&fakelsa::g_openStatus, kAccessDenied, 0xD0000022u},
        {&fakelsa::g_enumStatus, kAccessDenied, 0xD0000022u},
        {&fakelsa::g_addStatus, kNoSuchPrivilege, 0xD0000060u},
    };
    for (const auto& c : cases) {
        // Starting from an unrelated right lets the enumeration succeed when it is not the failing
        // step. The size of 1 afterwards shows that no failure, not even that of the enumeration,
        // led to an add.
        fakelsa::g_held = {L"SeBatchLogonRight"};
        *c.where = c.status;
        EXPECT_EQ(Grant("SeServiceLogonRight"), c.result);
        *c.where = 0;
        EXPECT_EQ(fakelsa::g_held.size(), 1u);
    }
}

TEST_F(ServiceAccountRightHeld, AccountInALongDomainIsFound)
{
    testbed::ImportPatch lookup(::GetModuleHandleA(nullptr), "advapi32.dll", "LookupAccountNameW",
                                reinterpret_cast<const void*>(&fakelsa::LookUpInLongDomain));
    ASSERT_TRUE(lookup.active());
    fakelsa::g_pLookup = &lookup;
    // The lookup fails if the caller's domain buffer has room for a NetBIOS name only, so the
    // grant must take the reported size into account. The second grant shows that the SID found is
    // the same one.
    EXPECT_EQ(Grant("SeServiceLogonRight"), 0u);
    EXPECT_EQ(Grant("SeServiceLogonRight"), 1u);
}
