// Changing and deleting services, against Wine's real service manager.
#include "ServiceProbe.h"
#include "platform/Text.h"
#include "service/ServiceInfo.h"
#include "support/ImportPatch.h"
#include "support/TestService.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// One operation of CServiceInfo under a common signature, so the failure tests can run them all in
// a loop. The name only labels a failed expectation.
struct Change {
    const char* name;
    std::function<DWORD(CServiceInfo&, SC_HANDLE)> run;
};

// The values differ from those a test service starts with, so a change that went through in spite
// of an error would show in the configuration read afterwards.
const Change kChanges[] = {
    {"ChangeConfig",
     [](CServiceInfo& s, SC_HANDLE m) {
         return s.ChangeConfig(m, SERVICE_NO_CHANGE, SERVICE_DISABLED, SERVICE_NO_CHANGE, nullptr, nullptr, nullptr,
                               nullptr, nullptr, nullptr, nullptr);
     }},
    {"SetStartType", [](CServiceInfo& s, SC_HANDLE m) { return s.SetStartType(m, SERVICE_DISABLED); }},
    {"SetDisplayNameAndPath",
     [](CServiceInfo& s, SC_HANDLE m) { return s.SetDisplayNameAndPath(m, L"changed display", L"C:\\changed.exe"); }},
    {"SetDescription", [](CServiceInfo& s, SC_HANDLE m) { return s.SetDescription(m, L"changed"); }},
    {"Remove", [](CServiceInfo& s, SC_HANDLE m) { return s.Remove(m); }},
};

// Stands in for OpenServiceW and fails the way a refused open does, with a null handle and the
// last error set.
SC_HANDLE WINAPI DenyOpenService(SC_HANDLE, LPCWSTR, DWORD)
{
    ::SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
}

} // namespace

TEST(ServiceChange, UnknownServiceFailsWithTheOpensError)
{
    auto manager = svcprobe::OpenManager();
    for (const Change& change : kChanges) {
        // The name is new and no service is created under it, so the error must come from opening
        // the service. 0x424 is 1060 in HRESULT form.
        CServiceInfo info(corvel::AnsiToWide(testbed::UniqueServiceName("absent")).c_str());
        EXPECT_EQ(change.run(info, manager.get()), 0x80070424u) << change.name; // ERROR_SERVICE_DOES_NOT_EXIST
    }
}

TEST(ServiceChange, AccessDeniedReachesTheCaller)
{
    testbed::TestService svc("", "deny");
    ASSERT_TRUE(svc.valid());
    auto manager = svcprobe::OpenManager();
    {
        testbed::ImportPatch patch(::GetModuleHandleA(nullptr), "advapi32.dll", "OpenServiceW",
                                   reinterpret_cast<const void*>(&DenyOpenService));
        ASSERT_TRUE(patch.active());
        for (const Change& change : kChanges) {
            // A new record for each operation, so nothing one of them might leave in it reaches
            // the next.
            CServiceInfo info(svc.WName().c_str());
            EXPECT_EQ(change.run(info, manager.get()), 0x80070005u) << change.name;
        }
        CServiceInfo info(svc.WName().c_str());
        // The fields are filled beforehand to show that a failed query leaves the record as it was
        // and does not empty it.
        info.m_strBinaryPath = L"kept";
        info.m_strDescription = L"kept";
        EXPECT_FALSE(info.QueryConfig(manager.get()));
        EXPECT_FALSE(info.QueryDescription(manager.get()));
        EXPECT_EQ(info.m_strBinaryPath, L"kept");
        EXPECT_EQ(info.m_strDescription, L"kept");
        EXPECT_EQ(QueryRawConfig(manager.get(), svc.WName().c_str()), nullptr);
    }
    // Read after the patch is gone. The start type and display name still being the original ones
    // shows that no operation got past the refused open.
    svcprobe::Config config = svcprobe::ReadConfig(svc.Name());
    ASSERT_TRUE(config.found);
    EXPECT_EQ(config.start, static_cast<DWORD>(SERVICE_DEMAND_START));
    EXPECT_EQ(config.display, svc.DisplayName());
}

TEST(ServiceChange, StartTypeChangesTheServiceNotTheRecord)
{
    testbed::TestService svc("", "start");
    ASSERT_TRUE(svc.valid());
    auto manager = svcprobe::OpenManager();
    CServiceInfo info(svc.WName().c_str());
    ASSERT_TRUE(info.QueryConfig(manager.get()));

    ASSERT_EQ(info.SetStartType(manager.get(), SERVICE_DISABLED), 0u);
    // The setter writes to the service alone. The record keeps the old value until QueryConfig is
    // called again, as it is below.
    EXPECT_EQ(info.m_dwStartType, static_cast<DWORD>(SERVICE_DEMAND_START));
    // Starting the service is the real proof: the manager itself now refuses it, beyond what the
    // stored number says.
    EXPECT_EQ(svc.StartError(), static_cast<DWORD>(ERROR_SERVICE_DISABLED));
    svcprobe::Config config = svcprobe::ReadConfig(svc.Name());
    EXPECT_EQ(config.display, svc.DisplayName());
    EXPECT_EQ(config.error, static_cast<DWORD>(SERVICE_ERROR_NORMAL));
    EXPECT_EQ(config.account, "LocalSystem");

    // The second query brings the record up to date before the start type is set back.
    ASSERT_TRUE(info.QueryConfig(manager.get()));
    EXPECT_EQ(info.m_dwStartType, static_cast<DWORD>(SERVICE_DISABLED));
    ASSERT_EQ(info.SetStartType(manager.get(), SERVICE_DEMAND_START), 0u);
    EXPECT_EQ(svcprobe::ReadConfig(svc.Name()).start, static_cast<DWORD>(SERVICE_DEMAND_START));
}

TEST(ServiceChange, DisplayNameAndPathAreStoredAsGiven)
{
    testbed::TestService svc("", "disp");
    testbed::TestService other("", "disp2");
    ASSERT_TRUE(svc.valid() && other.valid());
    auto manager = svcprobe::OpenManager();
    CServiceInfo info(svc.WName().c_str());
    const std::string display = svc.Name() + " renamed";
    // The quotes and the arguments are part of the path and must come back character for
    // character, with nothing added or stripped.
    const char* path = "\"C:\\Some Folder\\app.exe\" -x \"a b\"";

    ASSERT_EQ(info.SetDisplayNameAndPath(manager.get(), corvel::AnsiToWide(display).c_str(),
                                         corvel::AnsiToWide(path).c_str()),
              0u);
    svcprobe::Config config = svcprobe::ReadConfig(svc.Name());
    EXPECT_EQ(config.display, display);
    EXPECT_EQ(config.path, path);
    // The call sets two fields; the start type and the service type must be passed as unchanged.
    EXPECT_EQ(config.start, static_cast<DWORD>(SERVICE_DEMAND_START));
    EXPECT_EQ(config.type, static_cast<DWORD>(SERVICE_WIN32_OWN_PROCESS));
    EXPECT_EQ(info.m_strDisplayName, L""); // the record is queried again by its owner

    // Another service's display name is refused and changes nothing.
    EXPECT_EQ(info.SetDisplayNameAndPath(manager.get(), other.WDisplayName().c_str(), L"C:\\x.exe"), 0x80070436u);
    config = svcprobe::ReadConfig(svc.Name());
    EXPECT_EQ(config.display, display);
    EXPECT_EQ(config.path, path);
}

TEST(ServiceChange, ChangeConfigPassesEveryArgument)
{
    testbed::TestService svc("", "chg");
    ASSERT_TRUE(svc.valid());
    auto manager = svcprobe::OpenManager();
    CServiceInfo info(svc.WName().c_str());
    const std::string display = svc.Name() + " changed";
    // A list of strings ends with an empty one. Each name brings its own terminator and the
    // literal adds the last, so the array has 11 + 11 + 1 = 23 bytes. The wide list is what gets
    // passed; this 8-bit one is what the registry should give back.
    const char dependencies[] = "CorvelDepA\0CorvelDepB\0";
    const wchar_t wideDependencies[] = L"CorvelDepA\0CorvelDepB\0";

    // An interactive service has to run as LocalSystem, so the account is left null and stays what
    // it was.
    ASSERT_EQ(info.ChangeConfig(manager.get(), SERVICE_WIN32_OWN_PROCESS | SERVICE_INTERACTIVE_PROCESS,
                                SERVICE_DISABLED, SERVICE_ERROR_IGNORE, L"C:\\Tools\\svc.exe -a", L"CorvelGroup",
                                nullptr, wideDependencies, nullptr, nullptr, corvel::AnsiToWide(display).c_str()),
              0u);
    svcprobe::Config config = svcprobe::ReadConfig(svc.Name());
    EXPECT_EQ(config.type, static_cast<DWORD>(SERVICE_WIN32_OWN_PROCESS | SERVICE_INTERACTIVE_PROCESS));
    EXPECT_EQ(config.start, static_cast<DWORD>(SERVICE_DISABLED));
    EXPECT_EQ(config.error, static_cast<DWORD>(SERVICE_ERROR_IGNORE));
    EXPECT_EQ(config.path, "C:\\Tools\\svc.exe -a");
    EXPECT_EQ(config.group, "CorvelGroup");
    EXPECT_EQ(config.display, display);
    // The service manager answers no dependencies here; its registry keeps them.
    corvel::UniqueKey key;
    ASSERT_EQ(::RegOpenKeyExA(HKEY_LOCAL_MACHINE, svcprobe::ServiceKey(svc.Name()).c_str(), 0, KEY_QUERY_VALUE,
                              key.put()),
              ERROR_SUCCESS);
    char stored[256] = {};
    DWORD size = sizeof(stored), type = 0;
    ASSERT_EQ(::RegQueryValueExA(key.get(), "DependOnService", nullptr, &type, reinterpret_cast<BYTE*>(stored), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_MULTI_SZ));
    // Both strings are built with explicit lengths because the data has zeros inside it; a plain
    // comparison would stop after the first name.
    EXPECT_EQ(std::string(stored, size), std::string(dependencies, sizeof(dependencies)));

    // SERVICE_NO_CHANGE and null leave everything as it was.
    ASSERT_EQ(info.ChangeConfig(manager.get(), SERVICE_NO_CHANGE, SERVICE_NO_CHANGE, SERVICE_NO_CHANGE, nullptr,
                                nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
              0u);
    // Compared with the values read after the first change and not with the defaults, so a call
    // that reset a field would be noticed.
    svcprobe::Config same = svcprobe::ReadConfig(svc.Name());
    EXPECT_EQ(same.type, config.type);
    EXPECT_EQ(same.start, config.start);
    EXPECT_EQ(same.error, config.error);
    EXPECT_EQ(same.path, config.path);
    EXPECT_EQ(same.display, config.display);
}

TEST(ServiceChange, RemoveDeletesTheService)
{
    testbed::TestService svc("", "del");
    ASSERT_TRUE(svc.valid());
    auto manager = svcprobe::OpenManager();
    CServiceInfo info(svc.WName().c_str());

    ASSERT_EQ(info.Remove(manager.get()), 0u);
    EXPECT_EQ(svcprobe::OpenError(svc.Name()), static_cast<DWORD>(ERROR_SERVICE_DOES_NOT_EXIST));
    // A second removal fails at opening the service, with the same code as for a name that never
    // existed, so callers can tell it from a success.
    EXPECT_EQ(info.Remove(manager.get()), 0x80070424u);
}
