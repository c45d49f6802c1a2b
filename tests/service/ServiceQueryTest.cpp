// Reading a service's configuration and description into its record,
// against Wine's real service manager.
#include "ServiceProbe.h"
#include "platform/Text.h"
#include "service/ServiceInfo.h"
#include "support/ImportPatch.h"
#include "support/Paths.h"
#include "support/TestService.h"

#include <gtest/gtest.h>


namespace {

// The test service's command line, quoted; appended piece by piece: GCC 12
// misreads the chained form (-Wrestrict).
std::wstring QuotedTestService(const char* args = "")
{
    // Only the program path is quoted. The arguments follow as given, so the caller supplies the
    // blank before them: " --exit 3" gives the quoted path, then --exit 3.
    std::string line = "\"";
    line += testbed::ProgramPath("testsvc");
    line += "\"";
    line += args;
    return corvel::AnsiToWide(line);
}

// A record whose every configuration field holds a value no query produces,
// so that a query that must leave it alone shows any change.
CServiceInfo Sentinel(const std::wstring& name)
{
    // The name is the one real value in the record, because the queries find their service by it.
    CServiceInfo info(name.c_str());
    info.m_strDisplayName = L"old display";
    info.m_dwServiceType = 0xAA;
    info.m_dwStartType = 0xBB;
    info.m_dwErrorControl = 0xCC;
    info.m_strBinaryPath = L"old path";
    info.m_strStartName = L"old account";
    info.m_strDescription = L"old description";
    info.m_nAccountKind = 7;
    return info;
}

// The counterpart of Sentinel, whose literals must be kept in step with these. The checks are
// EXPECT, not ASSERT, so one run reports every field that a failed query touched.
void ExpectSentinel(const CServiceInfo& info)
{
    EXPECT_EQ(info.m_strDisplayName, L"old display");
    EXPECT_EQ(info.m_dwServiceType, 0xAAu);
    EXPECT_EQ(info.m_dwStartType, 0xBBu);
    EXPECT_EQ(info.m_dwErrorControl, 0xCCu);
    EXPECT_EQ(info.m_strBinaryPath, L"old path");
    EXPECT_EQ(info.m_strStartName, L"old account");
    EXPECT_EQ(info.m_strDescription, L"old description");
    EXPECT_EQ(info.m_nAccountKind, 7);
}

// An account name and the kind it must be given. The name is null only in AccountKinds, which
// tests the classification without a service manager.
struct AccountCase {
    const wchar_t* account;
    LONG kind;
};

} // namespace

TEST(ServiceQuery, ConfigurationFillsTheRecord)
{
    // Disabled differs from the demand start that a TestService gets by default, so the start type
    // read back has to come from this service's own configuration.
    testbed::TestService svc("--exit 3", "cfg", SERVICE_DISABLED);
    ASSERT_TRUE(svc.valid());
    auto manager = svcprobe::OpenManager();
    // Starting from the sentinel shows two things at once: which fields the query overwrites, and
    // that it leaves the description alone.
    CServiceInfo info = Sentinel(svc.WName());

    ASSERT_TRUE(info.QueryConfig(manager.get()));
    EXPECT_EQ(info.m_strDisplayName, svc.WDisplayName());
    EXPECT_EQ(info.m_dwServiceType, static_cast<DWORD>(SERVICE_WIN32_OWN_PROCESS));
    EXPECT_EQ(info.m_dwStartType, static_cast<DWORD>(SERVICE_DISABLED));
    EXPECT_EQ(info.m_dwErrorControl, static_cast<DWORD>(SERVICE_ERROR_NORMAL));
    EXPECT_EQ(info.m_strBinaryPath, QuotedTestService(" --exit 3"));
    EXPECT_EQ(info.m_strStartName, L"LocalSystem");
    EXPECT_EQ(info.m_nAccountKind, kAccountLocalSystem);
    // The description is a query of its own; the status is not configuration.
    EXPECT_EQ(info.m_strDescription, L"old description");
    // Sentinel does not set the state, so zero is what the new record began with.
    EXPECT_EQ(info.m_dwCurrentState, 0u);
}

TEST(ServiceQuery, UnknownServiceLeavesTheRecordAlone)
{
    auto manager = svcprobe::OpenManager();
    CServiceInfo info = Sentinel(corvel::AnsiToWide(testbed::UniqueServiceName("absent")));
    EXPECT_FALSE(info.QueryConfig(manager.get()));
    EXPECT_FALSE(info.QueryDescription(manager.get()));
    ExpectSentinel(info);
    // The raw reader signals failure with a null pointer, so there is no block to free here.
    EXPECT_EQ(QueryRawConfig(manager.get(), info.m_strName.c_str()), nullptr);
}

TEST(ServiceQuery, RawConfigurationIsTheWholeBlock)
{
    testbed::TestService svc("", "raw");
    ASSERT_TRUE(svc.valid());
    auto manager = svcprobe::OpenManager();
    CServiceInfo info(svc.WName().c_str());
    // SERVICE_NO_CHANGE and the null strings leave the other settings as they were. Only the load
    // order group is set, so that the check below has a text to find. ChangeConfig returns an
    // error code, with 0 for success.
    ASSERT_EQ(info.ChangeConfig(manager.get(), SERVICE_NO_CHANGE, SERVICE_NO_CHANGE, SERVICE_NO_CHANGE, nullptr,
                                L"CorvelGroup", nullptr, nullptr, nullptr, nullptr, nullptr),
              0u);

    // The caller owns the returned block and gives it back with FreeRawConfig. The strings are
    // pointers into that same block, so they must be compared before it is freed.
    QUERY_SERVICE_CONFIGW* config = QueryRawConfig(manager.get(), svc.WName().c_str());
    ASSERT_NE(config, nullptr);
    EXPECT_STREQ(config->lpDisplayName, svc.WDisplayName().c_str());
    EXPECT_EQ(std::wstring(config->lpBinaryPathName), QuotedTestService());
    EXPECT_STREQ(config->lpLoadOrderGroup, L"CorvelGroup");
    EXPECT_EQ(config->dwStartType, static_cast<DWORD>(SERVICE_DEMAND_START));
    FreeRawConfig(config);
    // Freeing null has to be harmless, since null is what QueryRawConfig returns on failure.
    FreeRawConfig(nullptr);
}

TEST(ServiceQuery, DescriptionFollowsTheService)
{
    testbed::TestService svc("", "desc");
    ASSERT_TRUE(svc.valid());
    auto manager = svcprobe::OpenManager();
    CServiceInfo info(svc.WName().c_str());

    // A service that never had a description gets the empty one.
    info.m_strDescription = L"left from before";
    // A missing description counts as a successful query with an empty result, so the old text has
    // to be cleared.
    ASSERT_TRUE(info.QueryDescription(manager.get()));
    EXPECT_EQ(info.m_strDescription, L"");

    // Larger than any first guess at the size.
    const std::wstring long_text(3000, L'd');
    // The long text stands between a short one and the empty one, so the query has to cope with an
    // answer that grows and then shrinks on the same record.
    for (const std::wstring& text : {std::wstring(L"Runs the tests"), long_text, std::wstring()}) {
        ASSERT_EQ(info.SetDescription(manager.get(), text.c_str()), 0u);
        // Refilled on each pass, because a query that wrote nothing could otherwise pass with the
        // text of an earlier one.
        info.m_strDescription = L"left from before";
        ASSERT_TRUE(info.QueryDescription(manager.get()));
        EXPECT_EQ(info.m_strDescription, text);
    }
}

TEST(ServiceQuery, AccountKinds)
{
    // The whole name is compared without regard to case. Null means Local System but the empty
    // string does not, and a trailing blank, a ".\" prefix or a missing "NT AUTHORITY\" makes the
    // account an ordinary one.
    const AccountCase cases[] = {
        {nullptr, kAccountLocalSystem},
        {L"LocalSystem", kAccountLocalSystem},
        {L"localsystem", kAccountLocalSystem},
        {L"LOCALSYSTEM", kAccountLocalSystem},
        {L"NT AUTHORITY\\LocalService", kAccountLocalService},
        {L"nt authority\\localservice", kAccountLocalService},
        {L"NT AUTHORITY\\NetworkService", kAccountNetworkService},
        {L"NT AUTHORITY\\NETWORKSERVICE", kAccountNetworkService},
        {L"", kAccountOther},
        {L"LocalService", kAccountOther},
        {L"NT AUTHORITY\\SYSTEM", kAccountOther},
        {L".\\LocalSystem", kAccountOther},
        {L"LocalSystem ", kAccountOther},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AccountKindOf(c.account), c.kind) << (c.account ? corvel::WideToAnsi(c.account) : "(null)");
}

TEST(ServiceQuery, AccountKindComesFromTheConfiguredAccount)
{
    testbed::TestService svc("", "acct");
    ASSERT_TRUE(svc.valid());
    auto manager = svcprobe::OpenManager();
    // The same classification, this time with the name first stored by the service manager and
    // then read back by QueryConfig.
    const AccountCase cases[] = {
        {L".\\corvel_user", kAccountOther},
        {L"localsystem", kAccountLocalSystem},
        {L"NT AUTHORITY\\LocalService", kAccountLocalService},
        {L"nt authority\\networkservice", kAccountNetworkService},
    };
    for (const auto& c : cases) {
        // A new record for each account, so a kind left over from the previous pass cannot satisfy
        // the check.
        CServiceInfo info(svc.WName().c_str());
        ASSERT_EQ(info.ChangeConfig(manager.get(), SERVICE_NO_CHANGE, SERVICE_NO_CHANGE, SERVICE_NO_CHANGE, nullptr,
                                    nullptr, nullptr, nullptr, c.account, L"", nullptr),
                  0u)
            << corvel::WideToAnsi(c.account);
        ASSERT_TRUE(info.QueryConfig(manager.get()));
        // The manager returns the name in the case it was given, "localsystem" for example, which
        // is why the classification cannot rely on the usual spelling.
        EXPECT_EQ(info.m_strStartName, c.account);
        EXPECT_EQ(info.m_nAccountKind, c.kind) << corvel::WideToAnsi(c.account);
    }
}

namespace noadvapi {

// The replacement below reaches the real LoadLibraryA through this pointer, so the test sets it as
// soon as the patch is known to be active.
testbed::ImportPatch* g_pLoadLibrary = nullptr;

// Refuses advapi32.dll in any case of letters and passes every other library on, so the rest of
// the program can still load what it needs.
HMODULE WINAPI LoadLibraryWithoutAdvapi(LPCSTR name)
{
    if (name && ::lstrcmpiA(name, "advapi32.dll") == 0) {
        ::SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    return g_pLoadLibrary->original<HMODULE(WINAPI*)(LPCSTR)>()(name);
}

} // namespace noadvapi

// Windows NT 4.0: advapi32 has no QueryServiceConfig2W or ChangeServiceConfig2W.
TEST(ServiceQuery, SystemWithoutDescriptionsSaysSo)
{
    // Created before the patches, so that setting up the service does not depend on the functions
    // taken away below.
    testbed::TestService svc("", "nt4");
    ASSERT_TRUE(svc.valid());
    auto manager = svcprobe::OpenManager();
    testbed::ProcAddressPatch noQuery2(::GetModuleHandleA(nullptr), "QueryServiceConfig2W", nullptr);
    testbed::ProcAddressPatch noChange2(::GetModuleHandleA(nullptr), "ChangeServiceConfig2W", nullptr);
    ASSERT_TRUE(noQuery2.active() && noChange2.active());

    // Every service, whether the manager knows it or not.
    for (const std::wstring& name : {svc.WName(), corvel::AnsiToWide(testbed::UniqueServiceName("absent"))}) {
        // Both names must succeed here, although UnknownServiceLeavesTheRecordAlone expects
        // failure for an absent service: without the system function the answer no longer depends
        // on the service.
        CServiceInfo info = Sentinel(name);
        ASSERT_TRUE(info.QueryDescription(manager.get())) << corvel::WideToAnsi(name);
        EXPECT_EQ(info.m_strDescription, L"<< Not supported in NT 4.0 >>");
    }
    // Setting one fails with the system's own error instead of keeping the
    // module from loading at all.
    CServiceInfo info(svc.WName().c_str());
    // 0x7F is 127, ERROR_PROC_NOT_FOUND, carried in an HRESULT.
    EXPECT_EQ(info.SetDescription(manager.get(), L"text"), 0x8007007Fu);
}

TEST(ServiceQuery, MissingAdvapiFailsTheDescription)
{
    testbed::TestService svc("", "noadv");
    ASSERT_TRUE(svc.valid());
    auto manager = svcprobe::OpenManager();
    testbed::ImportPatch patch(::GetModuleHandleA(nullptr), "kernel32.dll", "LoadLibraryA",
                               reinterpret_cast<const void*>(&noadvapi::LoadLibraryWithoutAdvapi));
    ASSERT_TRUE(patch.active());
    noadvapi::g_pLoadLibrary = &patch;

    CServiceInfo info = Sentinel(svc.WName());
    // Unlike a missing function, a missing library is a failure, and the old description stays
    // instead of being replaced by the "Not supported" text.
    EXPECT_FALSE(info.QueryDescription(manager.get()));
    ExpectSentinel(info);
    // 0x7E is 126, the ERROR_MOD_NOT_FOUND set by the replacement.
    EXPECT_EQ(info.SetDescription(manager.get(), L"text"), 0x8007007Eu);
}

namespace {

// A manager that reports an answer of 2 GiB less one byte for any block.
BOOL WINAPI HugeConfig(SC_HANDLE, LPQUERY_SERVICE_CONFIGW, DWORD, LPDWORD needed)
{
    *needed = 0x7FFFFFFF;
    ::SetLastError(ERROR_INSUFFICIENT_BUFFER);
    // FALSE with ERROR_INSUFFICIENT_BUFFER is the normal answer to a call that asks for the size,
    // so the reader goes on to consider the 2147483647 bytes reported.
    return FALSE;
}

} // namespace

// Both ways of reading a configuration refuse a size no real manager needs,
// before anything is allocated for it.
TEST(ServiceQuery, AHugeReportedSizeFailsWithOutOfMemory)
{
    testbed::TestService svc("", "huge");
    ASSERT_TRUE(svc.valid());
    auto manager = svcprobe::OpenManager();
    testbed::ImportPatch patch(::GetModuleHandleA(nullptr), "advapi32.dll", "QueryServiceConfigW",
                               reinterpret_cast<const void*>(HugeConfig));
    ASSERT_TRUE(patch.active());

    ::SetLastError(0);
    EXPECT_EQ(QueryRawConfig(manager.get(), svc.WName().c_str()), nullptr);
    // The manager's answer left ERROR_INSUFFICIENT_BUFFER behind, so this code shows that the
    // reader set an error of its own when it refused the size.
    EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));

    CServiceInfo info = Sentinel(svc.WName());
    ::SetLastError(0);
    EXPECT_FALSE(info.QueryConfig(manager.get()));
    EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
    ExpectSentinel(info);
}
