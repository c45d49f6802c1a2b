// The service record and the one service list, against Wine's service
// manager.
#include "platform/Handles.h"
#include "service/ServiceManager.h"
#include "support/ImportPatch.h"
#include "support/Paths.h"
#include "support/TestService.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Names = std::vector<std::string>;

CServiceInfo Entry(const char* name, const char* displayName, DWORD state = SERVICE_STOPPED)
{
    ENUM_SERVICE_STATUSA entry = {};
    entry.lpServiceName = const_cast<char*>(name);
    entry.lpDisplayName = const_cast<char*>(displayName);
    entry.ServiceStatus.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    entry.ServiceStatus.dwCurrentState = state;
    return CServiceInfo(entry);
}

} // namespace

TEST(ServiceRecord, StateNamesAreFixedEnglishTexts)
{
    const char* expected[] = {"Unknown", "Stopped", "Start pending", "Stop pending", "Running",
                              "Continue pending", "Pause pending", "Paused", "Unknown"};
    for (DWORD state = 0; state < 9; ++state)
        EXPECT_STREQ(Entry("a", "A", state).GetStateName(), expected[state]) << state;
    EXPECT_STREQ(CServiceInfo("never refreshed").GetStateName(), "Unknown");
}

TEST(ServiceRecord, ACopyTakesIdentityAndStatusButNoConfiguration)
{
    CServiceInfo original = Entry("svc", "Service", SERVICE_RUNNING);
    original.m_dwControlsAccepted = SERVICE_ACCEPT_STOP;
    original.m_dwStartType = SERVICE_AUTO_START;
    original.m_dwErrorControl = SERVICE_ERROR_SEVERE;
    original.m_dwWin32ExitCode = 5;
    original.m_strBinaryPath = "C:\\svc.exe";
    original.m_strStartName = "LocalSystem";
    original.m_strDescription = "text";
    original.m_nAccountKind = 3;

    CServiceInfo copy(original);
    CServiceInfo assigned;
    assigned = original;
    for (const CServiceInfo* c : {&copy, &assigned}) {
        EXPECT_EQ(c->m_strName, "svc");
        EXPECT_EQ(c->m_strDisplayName, "Service");
        EXPECT_EQ(c->m_dwServiceType, static_cast<DWORD>(SERVICE_WIN32_OWN_PROCESS));
        EXPECT_EQ(c->m_dwCurrentState, static_cast<DWORD>(SERVICE_RUNNING));
        EXPECT_EQ(c->m_dwControlsAccepted, static_cast<DWORD>(SERVICE_ACCEPT_STOP));
        EXPECT_EQ(c->m_dwStartType, 0u);
        EXPECT_EQ(c->m_dwErrorControl, 0u);
        EXPECT_EQ(c->m_dwWin32ExitCode, 0u);
        EXPECT_EQ(c->m_strBinaryPath, "");
        EXPECT_EQ(c->m_strStartName, "");
        EXPECT_EQ(c->m_strDescription, "");
        EXPECT_EQ(c->m_nAccountKind, 0);
    }
}

TEST(ServiceList, FindByDisplayNameReturnsTheFirstExactMatch)
{
    CServiceList manager;
    manager.m_Services.push_back(Entry("first", "Same"));
    manager.m_Services.push_back(Entry("second", "Same"));
    manager.m_Services.push_back(Entry("lower", "same"));

    struct Case {
        const char* displayName;
        int index;
    } cases[] = {{"Same", 0}, {"same", 2}, {"SAME", -1}, {"Sam", -1}, {"Same ", -1}, {"", -1}, {nullptr, -1}};
    for (const Case& c : cases) {
        EXPECT_EQ(manager.FindIndexByDisplayName(c.displayName), c.index) << (c.displayName ? c.displayName : "null");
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
    CServiceInfo record("eventlog");
    EXPECT_TRUE(record.RefreshStatus(outer.Handle())) << "the inner session closed the outer one's connection";
}

TEST(ServiceList, EachComputerKeepsItsOwnListAndAFailedSessionGivesAnEmptyOne)
{
    CServiceManager manager;
    manager.ListOf("SERVER1").m_Services.push_back(Entry("remote", "Remote"));
    manager.ListOf(nullptr).m_Services.push_back(Entry("stale", "Stale"));
    EXPECT_EQ(&manager.ListOf(""), &manager.ListOf(nullptr)) << "the local computer has one list";
    {
        testbed::ImportPatch open(::GetModuleHandleA(nullptr), "advapi32.dll", "OpenSCManagerA",
                                  reinterpret_cast<const void*>(+[](LPCSTR, LPCSTR, DWORD) -> SC_HANDLE {
                                      ::SetLastError(ERROR_ACCESS_DENIED);
                                      return nullptr;
                                  }));
        ASSERT_TRUE(open.active());
        CManagerSession refused(nullptr, SC_MANAGER_ENUMERATE_SERVICE);
        EXPECT_FALSE(refused);
        EXPECT_TRUE(manager.EnumServices(refused));
    }
    EXPECT_EQ(manager.ListOf(nullptr).GetCount(), 0);
    ASSERT_EQ(manager.ListOf("SERVER1").GetCount(), 1) << "listing one computer emptied another's list";
    EXPECT_NE(manager.FindByDisplayName("SERVER1", "Remote"), nullptr);
    EXPECT_EQ(manager.FindByDisplayName(nullptr, "Remote"), nullptr);

    CManagerSession session("SERVER1", SC_MANAGER_ENUMERATE_SERVICE);
    ASSERT_TRUE(session) << "Wine answers for any computer";
    EXPECT_TRUE(manager.EnumServices(session));
    ASSERT_GT(manager.ListOf("SERVER1").GetCount(), 0);
    EXPECT_EQ(manager.ListOf("SERVER1").GetAt(0)->m_strComputer, "SERVER1") << "a record names its computer";
    EXPECT_EQ(CServiceInfo(*manager.ListOf("SERVER1").GetAt(0)).m_strComputer, "SERVER1") << "lost by a copy";
}

namespace {

testbed::ImportPatch* g_pClosePatch = nullptr;

SC_HANDLE WINAPI RefusedOpen(LPCSTR, LPCSTR, DWORD)
{
    ::SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
}

// Success that leaves its own last error, as any platform call may.
BOOL WINAPI NoisyClose(SC_HANDLE handle)
{
    BOOL ok = g_pClosePatch->original<decltype(&::CloseServiceHandle)>()(handle);
    ::SetLastError(ERROR_INVALID_PARAMETER);
    return ok;
}

} // namespace

TEST(ManagerSession, AFailedOpenReportsItsOwnError)
{
    HMODULE self = ::GetModuleHandleA(nullptr);
    testbed::ImportPatch open(self, "advapi32.dll", "OpenSCManagerA", reinterpret_cast<const void*>(RefusedOpen));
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
std::vector<DWORD> g_EnumSizes;

using EnumFunction = decltype(&::EnumServicesStatusA);

BOOL WINAPI RefusedEnum(SC_HANDLE, DWORD, DWORD, LPENUM_SERVICE_STATUSA, DWORD, LPDWORD needed, LPDWORD returned,
                        LPDWORD)
{
    *needed = 0;
    *returned = 0;
    ::SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
}

// Asks for more the way Windows does: the first answer predates services
// that appeared since, and later ones count only the entries that did not
// fit, which can be less than the block already offered. A block as large
// as the manager first asked for gets the real answer.
DWORD g_dwEnumTotal = 0;

BOOL WINAPI StagedEnum(SC_HANDLE manager, DWORD type, DWORD state, LPENUM_SERVICE_STATUSA services, DWORD size,
                       LPDWORD needed, LPDWORD returned, LPDWORD resume)
{
    g_EnumSizes.push_back(size);
    auto real = g_pEnumPatch->original<EnumFunction>();
    if (g_EnumSizes.size() == 1) {
        if (real(manager, type, state, services, size, needed, returned, resume))
            return TRUE;
        g_dwEnumTotal = *needed;
        *needed = g_dwEnumTotal / 3;
        return FALSE;
    }
    if (size >= g_dwEnumTotal)
        return real(manager, type, state, services, size, needed, returned, resume);
    *needed = g_dwEnumTotal - size;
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
        testbed::DeleteLeftoverServices();
        corvel::UniqueScHandle manager(::OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
        ASSERT_TRUE(manager);
        std::string path = "\"" + testbed::ProgramPath("testsvc") + "\"";
        for (int i = 0; i < kCount; ++i) {
            std::string name = testbed::UniqueServiceName("many");
            std::string display = name + " display";
            corvel::UniqueScHandle service(::CreateServiceA(
                manager.get(), name.c_str(), display.c_str(), SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
                SERVICE_DEMAND_START, SERVICE_ERROR_IGNORE, path.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr));
            ASSERT_TRUE(service) << ::GetLastError();
            s_Names.push_back(name);
        }
    }

    static void TearDownTestSuite()
    {
        corvel::UniqueScHandle manager(::OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
        for (const std::string& name : s_Names) {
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
            if (record.m_strName.rfind(testbed::kServicePrefix + std::string("many_"), 0) != 0)
                continue;
            EXPECT_EQ(record.m_strDisplayName, record.m_strName + " display");
            EXPECT_EQ(record.m_dwCurrentState, static_cast<DWORD>(SERVICE_STOPPED));
            EXPECT_EQ(record.m_dwStartType, 0u);
            EXPECT_EQ(record.m_strBinaryPath, "");
            names.push_back(record.m_strName);
        }
        return names;
    }

    // The registered services in the order a direct enumeration gives them.
    static Names Registered()
    {
        Names names;
        corvel::UniqueScHandle manager(::OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ENUMERATE_SERVICE));
        std::vector<char> buffer(4 << 20);
        DWORD needed = 0;
        DWORD count = 0;
        auto* entries = reinterpret_cast<ENUM_SERVICE_STATUSA*>(buffer.data());
        if (!::EnumServicesStatusA(manager.get(), SERVICE_WIN32, SERVICE_STATE_ALL, entries,
                                   static_cast<DWORD>(buffer.size()), &needed, &count, nullptr))
            return names;
        for (DWORD i = 0; i < count; ++i) {
            for (const std::string& name : s_Names) {
                if (name == entries[i].lpServiceName)
                    names.push_back(name);
            }
        }
        return names;
    }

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
    testbed::ImportPatch patch(::GetModuleHandleA(nullptr), "advapi32.dll", "EnumServicesStatusA",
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
    EXPECT_EQ(g_EnumSizes.size(), 4u) << "asked with nothing, a third, two thirds, everything";
    for (size_t i = 1; i < g_EnumSizes.size(); ++i)
        EXPECT_GT(g_EnumSizes[i], g_EnumSizes[i - 1]) << "never retried with a block that did not grow";
}

TEST(ServiceList, ARefusedEnumerationGivesAnEmptyList)
{
    testbed::ImportPatch patch(::GetModuleHandleA(nullptr), "advapi32.dll", "EnumServicesStatusA",
                               reinterpret_cast<const void*>(RefusedEnum));
    ASSERT_TRUE(patch.active());
    CServiceManager manager;
    manager.ListOf(nullptr).m_Services.push_back(Entry("stale", "Stale"));
    {
        CManagerSession session(nullptr, SC_MANAGER_ENUMERATE_SERVICE);
        ASSERT_TRUE(session);
        EXPECT_TRUE(manager.EnumServices(session));
    }
    EXPECT_EQ(manager.ListOf(nullptr).GetCount(), 0);
}
