// The service record and the one service list, against Wine's service
// manager.
#include "platform/Handles.h"
#include "platform/Text.h"
#include "service/ServiceManager.h"
#include "support/ImportPatch.h"
#include "support/Paths.h"
#include "support/TestService.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Names = std::vector<std::string>;

// Builds a record through the constructor that takes an entry of the service manager's
// enumeration, so a test needs no registered service. The casts only satisfy the structure's
// non-const pointers. Status fields that are not set here are zero.
CServiceInfo Entry(const wchar_t* name, const wchar_t* displayName, DWORD state = SERVICE_STOPPED, DWORD pid = 0)
{
    ENUM_SERVICE_STATUS_PROCESSW entry = {};
    entry.lpServiceName = const_cast<wchar_t*>(name);
    entry.lpDisplayName = const_cast<wchar_t*>(displayName);
    entry.ServiceStatusProcess.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    entry.ServiceStatusProcess.dwCurrentState = state;
    entry.ServiceStatusProcess.dwProcessId = pid;
    return CServiceInfo(entry);
}

} // namespace

TEST(ServiceRecord, StateNamesAreFixedEnglishTexts)
{
    // The index is the state number: SERVICE_STOPPED is 1 and SERVICE_PAUSED is 7. The entries for
    // 0 and 8 lie just outside both ends and must read as unknown instead of running past a table.
    const wchar_t* expected[] = {L"Unknown", L"Stopped", L"Start pending", L"Stop pending", L"Running",
                                 L"Continue pending", L"Pause pending", L"Paused", L"Unknown"};
    for (DWORD state = 0; state < 9; ++state)
        EXPECT_STREQ(Entry(L"a", L"A", state).GetStateName(), expected[state]) << state;
    EXPECT_STREQ(CServiceInfo(L"never refreshed").GetStateName(), L"Unknown");
}

TEST(ServiceRecord, ACopyTakesIdentityAndStatusButNoConfiguration)
{
    CServiceInfo original = Entry(L"svc", L"Service", SERVICE_RUNNING, 1234);
    EXPECT_EQ(original.m_dwProcessId, 1234u);
    original.m_dwControlsAccepted = SERVICE_ACCEPT_STOP;
    // From here on come the fields a copy must leave at their defaults. Each gets a value other
    // than its default, since otherwise a copied field and a reset one would look the same.
    original.m_dwStartType = SERVICE_AUTO_START;
    original.m_dwErrorControl = SERVICE_ERROR_SEVERE;
    original.m_dwWin32ExitCode = 5;
    original.m_strBinaryPath = L"C:\\svc.exe";
    original.m_strStartName = L"LocalSystem";
    original.m_strDescription = L"text";
    original.m_nAccountKind = 3;

    CServiceInfo copy(original);
    CServiceInfo assigned;
    assigned = original;
    // Copy construction and assignment are separate operations that must drop the same fields, so
    // both results pass through the same checks.
    for (const CServiceInfo* c : {&copy, &assigned}) {
        EXPECT_EQ(c->m_strName, L"svc");
        EXPECT_EQ(c->m_strDisplayName, L"Service");
        EXPECT_EQ(c->m_dwProcessId, 1234u);
        EXPECT_EQ(c->m_dwServiceType, static_cast<DWORD>(SERVICE_WIN32_OWN_PROCESS));
        EXPECT_EQ(c->m_dwCurrentState, static_cast<DWORD>(SERVICE_RUNNING));
        EXPECT_EQ(c->m_dwControlsAccepted, static_cast<DWORD>(SERVICE_ACCEPT_STOP));
        EXPECT_EQ(c->m_dwStartType, 0u);
        EXPECT_EQ(c->m_dwErrorControl, 0u);
        EXPECT_EQ(c->m_dwWin32ExitCode, 0u);
        EXPECT_EQ(c->m_strBinaryPath, L"");
        EXPECT_EQ(c->m_strStartName, L"");
        EXPECT_EQ(c->m_strDescription, L"");
        EXPECT_EQ(c->m_nAccountKind, 0);
    }
}

TEST(ServiceList, FindByDisplayNameReturnsTheFirstExactMatch)
{
    CServiceList manager;
    manager.m_Services.push_back(Entry(L"first", L"Same"));
    manager.m_Services.push_back(Entry(L"second", L"Same"));
    manager.m_Services.push_back(Entry(L"lower", L"same"));
    manager.m_Services.push_back(Entry(L"greek", L"\u03A9mega \u0414\u0436 \u670D\U0001F600"));

    struct Case {
        const wchar_t* displayName;
        int index;
    } cases[] = {{L"Same", 0},  {L"same", 2}, {L"SAME", -1}, {L"Sam", -1}, {L"Same ", -1}, {L"", -1}, {nullptr, -1},
                 {L"\u03A9mega \u0414\u0436 \u670D\U0001F600", 3}, {L"Omega \u0414\u0436 \u670D\U0001F600", -1},
                 {L"\u03A9mega \u0414\u0436 \u670D?", -1}};
    for (const Case& c : cases) {
        EXPECT_EQ(manager.FindIndexByDisplayName(c.displayName), c.index)
            << (c.displayName ? corvel::WideToUtf8(c.displayName) : "null");
        CServiceInfo* found = manager.FindByDisplayName(c.displayName);
        EXPECT_EQ(found, c.index < 0 ? nullptr : &manager.m_Services[static_cast<size_t>(c.index)]);
    }
}

TEST(ManagerSession, EachSessionClosesItsOwnConnectionOnly)
{
    CManagerSession outer(nullptr, GENERIC_READ);
    ASSERT_TRUE(outer);
    {
        // An inner action, on the same computer, comes and goes.
        CManagerSession inner(nullptr, GENERIC_READ);
        ASSERT_TRUE(inner);
        EXPECT_NE(inner.Handle(), outer.Handle());
    }
    CServiceInfo record(L"eventlog");
    EXPECT_TRUE(record.RefreshStatus(outer.Handle())) << "the inner session closed the outer one's connection";
}

TEST(ServiceList, EachComputerKeepsItsOwnListAndAFailedSessionGivesAnEmptyOne)
{
    CServiceManager manager;
    manager.ListOf(L"SERVER1").m_Services.push_back(Entry(L"remote", L"Remote"));
    manager.ListOf(nullptr).m_Services.push_back(Entry(L"stale", L"Stale"));
    EXPECT_EQ(&manager.ListOf(L""), &manager.ListOf(nullptr)) << "the local computer has one list";
    {
        testbed::ImportPatch open(::GetModuleHandleA(nullptr), "advapi32.dll", "OpenSCManagerW",
                                  reinterpret_cast<const void*>(+[](LPCWSTR, LPCWSTR, DWORD) -> SC_HANDLE {
                                      ::SetLastError(ERROR_ACCESS_DENIED);
                                      return nullptr;
                                  }));
        ASSERT_TRUE(open.active());
        CManagerSession refused(nullptr, SC_MANAGER_ENUMERATE_SERVICE);
        EXPECT_FALSE(refused);
        EXPECT_TRUE(manager.EnumServices(refused));
    }
    EXPECT_EQ(manager.ListOf(nullptr).GetCount(), 0);
    ASSERT_EQ(manager.ListOf(L"SERVER1").GetCount(), 1) << "listing one computer emptied another's list";
    EXPECT_NE(manager.FindByDisplayName(L"SERVER1", L"Remote"), nullptr);
    EXPECT_EQ(manager.FindByDisplayName(nullptr, L"Remote"), nullptr);

    CManagerSession session(L"SERVER1", SC_MANAGER_ENUMERATE_SERVICE);
    ASSERT_TRUE(session) << "Wine answers for any computer";
    EXPECT_TRUE(manager.EnumServices(session));
    ASSERT_GT(manager.ListOf(L"SERVER1").GetCount(), 0);
    EXPECT_EQ(manager.ListOf(L"SERVER1").GetAt(0)->m_strComputer, L"SERVER1") << "a record names its computer";
    EXPECT_EQ(CServiceInfo(*manager.ListOf(L"SERVER1").GetAt(0)).m_strComputer, L"SERVER1") << "lost by a copy";
}

namespace {

// A replaced import is a plain function without room for context, so NoisyClose finds the real
// function through this pointer. It must be set before the first close under the patch and is
// valid only while the test's patch object lives.
testbed::ImportPatch* g_pClosePatch = nullptr;

SC_HANDLE WINAPI RefusedOpen(LPCWSTR, LPCWSTR, DWORD)
{
    ::SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
}

// Success that leaves its own last error, as any platform call may.
BOOL WINAPI NoisyClose(SC_HANDLE handle)
{
    // Goes to the saved original. Calling CloseServiceHandle by name would pass through the
    // patched import and land in this function again.
    BOOL ok = g_pClosePatch->original<decltype(&::CloseServiceHandle)>()(handle);
    ::SetLastError(ERROR_INVALID_PARAMETER);
    return ok;
}

} // namespace

TEST(ManagerSession, AFailedOpenReportsItsOwnError)
{
    HMODULE self = ::GetModuleHandleA(nullptr);
    testbed::ImportPatch open(self, "advapi32.dll", "OpenSCManagerW", reinterpret_cast<const void*>(RefusedOpen));
    testbed::ImportPatch close(self, "advapi32.dll", "CloseServiceHandle", reinterpret_cast<const void*>(NoisyClose));
    g_pClosePatch = &close;
    ASSERT_TRUE(open.active() && close.active());

    {
        CManagerSession previous(nullptr, GENERIC_READ);
        CManagerSession session(nullptr, GENERIC_READ);
        EXPECT_FALSE(session);
        EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
        EXPECT_EQ(session.Handle(), nullptr);
    }
    EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED)) << "closing changed the error";
}

namespace {

testbed::ImportPatch* g_pEnumPatch = nullptr;
// Block sizes in the order they were offered. The length doubles as the call count by which
// StagedEnum knows its first call, so it has to be cleared before each use.
std::vector<DWORD> g_EnumSizes;

using EnumFunction = decltype(&::EnumServicesStatusExW);

// Fails with an error other than ERROR_MORE_DATA, so the caller has to give up instead of retrying
// with a larger block. Both counts are set so that it never reads undefined values.
BOOL WINAPI RefusedEnum(SC_HANDLE, SC_ENUM_TYPE, DWORD, DWORD, LPBYTE, DWORD, LPDWORD needed, LPDWORD returned,
                        LPDWORD, LPCWSTR)
{
    *needed = 0;
    *returned = 0;
    ::SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
}

// Asks for more without handing out a single entry: the first answer
// predates services that appeared since, and later ones count only what did
// not fit, which can be less than the block already offered. A block as
// large as the total (five times the first block) gets the real answer.
DWORD g_dwEnumTotal = 0;

BOOL WINAPI StagedEnum(SC_HANDLE manager, SC_ENUM_TYPE level, DWORD type, DWORD state, LPBYTE services, DWORD size,
                       LPDWORD needed, LPDWORD returned, LPDWORD resume, LPCWSTR group)
{
    g_EnumSizes.push_back(size);
    auto real = g_pEnumPatch->original<EnumFunction>();
    if (g_EnumSizes.size() == 1) {
        // With a first block of 3000 bytes the total becomes 15000 and the first answer asks for
        // 5000. A block of 5000 is then told 10000, and one of 10000 is told 5000, less than it
        // already had. A caller that simply allocated the number asked for would shrink its block
        // and never finish.
        g_dwEnumTotal = 5 * size;
        *needed = g_dwEnumTotal / 3;
    } else if (size >= g_dwEnumTotal) {
        // Only this branch hands out entries, and they are the real ones, so the resulting list
        // can be compared with a direct enumeration.
        return real(manager, level, type, state, services, size, needed, returned, resume, group);
    } else {
        *needed = g_dwEnumTotal - size;
    }
    *returned = 0;
    ::SetLastError(ERROR_MORE_DATA);
    return FALSE;
}

// Enough services registered at once that the enumeration's answer outgrows
// any first guess.
class ManyServicesTest : public ::testing::Test {
protected:
    static constexpr int kCount = 300;

    static void SetUpTestSuite()
    {
        // Listed accepts any service with the test prefix, Registered only the names in s_Names.
        // Services left by an interrupted run would make the two differ.
        testbed::DeleteLeftoverServices();
        corvel::UniqueScHandle manager(::OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
        ASSERT_TRUE(manager);
        // Appended piece by piece: GCC 12 misreads the chained form (-Wrestrict).
        std::string path = "\"";
        // The quotes keep a program path with blanks in one piece when the service manager uses it
        // as a command line.
        path += testbed::ProgramPath("testsvc");
        path += "\"";
        for (int i = 0; i < kCount; ++i) {
            std::string name = testbed::UniqueServiceName("many");
            std::string display = name + " display";
            corvel::UniqueScHandle service(::CreateServiceA(
                manager.get(), name.c_str(), display.c_str(), SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
                SERVICE_DEMAND_START, SERVICE_ERROR_IGNORE, path.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr));
            ASSERT_TRUE(service) << ::GetLastError();
            // Recorded only once the service exists, so the teardown has exactly the services that
            // were created, even if a later one fails.
            s_Names.push_back(name);
        }
    }

    static void TearDownTestSuite()
    {
        corvel::UniqueScHandle manager(::OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
        for (const std::string& name : s_Names) {
            // A service that cannot be opened is skipped, so one failure does not keep the others
            // from being deleted. A deleted service disappears when its last handle closes, here
            // at the end of each turn.
            corvel::UniqueScHandle service(::OpenServiceA(manager.get(), name.c_str(), DELETE));
            if (service)
                ::DeleteService(service.get());
        }
        s_Names.clear();
    }

    // The registered services in the order the list holds them; every
    // record's configuration is still empty.
    static Names Listed(CServiceManager& all)
    {
        CServiceList& manager = all.ListOf(nullptr);
        Names names;
        for (int i = 0; i < manager.GetCount(); ++i) {
            const CServiceInfo& record = *manager.GetAt(i);
            if (record.m_strName.rfind(corvel::AnsiToWide(testbed::kServicePrefix + std::string("many_")), 0) != 0)
                continue;
            EXPECT_EQ(record.m_strDisplayName, record.m_strName + L" display");
            EXPECT_EQ(record.m_dwCurrentState, static_cast<DWORD>(SERVICE_STOPPED));
            EXPECT_EQ(record.m_dwProcessId, 0u);
            EXPECT_EQ(record.m_dwStartType, 0u);
            EXPECT_EQ(record.m_strBinaryPath, L"");
            names.push_back(corvel::WideToAnsi(record.m_strName));
        }
        return names;
    }

    // The registered services in the order a direct enumeration gives them.
    static Names Registered()
    {
        Names names;
        corvel::UniqueScHandle manager(::OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ENUMERATE_SERVICE));
        // One block of 4 MiB, large enough that this reference enumeration needs no growing of its
        // own.
        std::vector<char> buffer(4 << 20);
        DWORD needed = 0;
        DWORD count = 0;
        auto* entries = reinterpret_cast<ENUM_SERVICE_STATUSA*>(buffer.data());
        // A failure gives an empty list, which the callers' comparison with kCount then reports.
        if (!::EnumServicesStatusA(manager.get(), SERVICE_WIN32, SERVICE_STATE_ALL, entries,
                                   static_cast<DWORD>(buffer.size()), &needed, &count, nullptr))
            return names;
        // The outer loop follows the manager's answer and so sets the order; the inner one only
        // picks out the services of this suite.
        for (DWORD i = 0; i < count; ++i) {
            for (const std::string& name : s_Names) {
                if (name == entries[i].lpServiceName)
                    names.push_back(name);
            }
        }
        return names;
    }

    // Static because the services are registered once for the whole suite and shared by its tests,
    // each of which runs on a fixture object of its own.
    static Names s_Names;
};

Names ManyServicesTest::s_Names;

} // namespace

TEST_F(ManyServicesTest, TheWholeListArrivesInOnePassInTheManagersOrder)
{
    Names registered = Registered();
    ASSERT_EQ(registered.size(), static_cast<size_t>(kCount));
    CServiceManager manager;
    {
        CManagerSession session(nullptr, SC_MANAGER_ENUMERATE_SERVICE);
        ASSERT_TRUE(session);
        EXPECT_TRUE(manager.EnumServices(session));
    }
    EXPECT_EQ(Listed(manager), registered);
}

TEST_F(ManyServicesTest, TheBufferGrowsAsOftenAsTheManagerAsks)
{
    Names registered = Registered();
    testbed::ImportPatch patch(::GetModuleHandleA(nullptr), "advapi32.dll", "EnumServicesStatusExW",
                               reinterpret_cast<const void*>(StagedEnum));
    ASSERT_TRUE(patch.active());
    g_pEnumPatch = &patch;
    g_EnumSizes.clear();
    g_dwEnumTotal = 0;

    CServiceManager manager;
    {
        CManagerSession session(nullptr, SC_MANAGER_ENUMERATE_SERVICE);
        ASSERT_TRUE(session);
        EXPECT_TRUE(manager.EnumServices(session));
    }

    EXPECT_EQ(Listed(manager), registered);
    EXPECT_GT(g_dwEnumTotal, 0u);
    EXPECT_EQ(g_EnumSizes.size(), 4u) << "the first block, a third, two thirds, everything";
    for (size_t i = 1; i < g_EnumSizes.size(); ++i)
        EXPECT_GT(g_EnumSizes[i], g_EnumSizes[i - 1]) << "never retried with a block that did not grow";
}

TEST(ServiceList, ARefusedEnumerationIsAnErrorWithAnEmptyList)
{
    testbed::ImportPatch patch(::GetModuleHandleA(nullptr), "advapi32.dll", "EnumServicesStatusExW",
                               reinterpret_cast<const void*>(RefusedEnum));
    ASSERT_TRUE(patch.active());
    CServiceManager manager;
    manager.ListOf(nullptr).m_Services.push_back(Entry(L"stale", L"Stale"));
    {
        CManagerSession session(nullptr, SC_MANAGER_ENUMERATE_SERVICE);
        ASSERT_TRUE(session);
        ::SetLastError(0);
        EXPECT_FALSE(manager.EnumServices(session));
        EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    }
    EXPECT_EQ(manager.ListOf(nullptr).GetCount(), 0);
}

namespace {

// A service manager whose answer claims more entries than the block holds,
// or names that lie outside it.
enum class BadAnswer { CountPastTheBlock, NameOutsideTheBlock };
BadAnswer g_badAnswer = BadAnswer::CountPastTheBlock;
const wchar_t g_outsideName[] = L"outside";
BOOL WINAPI OverstatedEnum(SC_HANDLE, SC_ENUM_TYPE, DWORD, DWORD, LPBYTE buffer, DWORD size, LPDWORD needed,
                           LPDWORD count, LPDWORD, LPCWSTR)
{
    const DWORD fits = size / sizeof(ENUM_SERVICE_STATUS_PROCESSW);
    std::memset(buffer, 0, size);
    auto* entries = reinterpret_cast<ENUM_SERVICE_STATUS_PROCESSW*>(buffer);
    if (g_badAnswer == BadAnswer::NameOutsideTheBlock) {
        entries[0].lpServiceName = const_cast<wchar_t*>(g_outsideName);
        *count = 1;
    } else {
        *count = fits + 1000;
    }
    *needed = 0;
    return TRUE;
}

} // namespace

TEST(ServiceList, AnAnswerThatDoesNotFitItsBlockIsRefusedWhole)
{
    testbed::ImportPatch patch(::GetModuleHandleA(nullptr), "advapi32.dll", "EnumServicesStatusExW",
                               reinterpret_cast<const void*>(OverstatedEnum));
    ASSERT_TRUE(patch.active());
    for (BadAnswer bad : {BadAnswer::CountPastTheBlock, BadAnswer::NameOutsideTheBlock}) {
        SCOPED_TRACE(static_cast<int>(bad));
        g_badAnswer = bad;
        CServiceManager manager;
        CManagerSession session(nullptr, SC_MANAGER_ENUMERATE_SERVICE);
        ASSERT_TRUE(session);
        ::SetLastError(0);
        EXPECT_FALSE(manager.EnumServices(session));
        EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));
        EXPECT_EQ(manager.ListOf(nullptr).GetCount(), 0);
    }
}
