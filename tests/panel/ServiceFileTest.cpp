// A service as a file, through the host's own calls: its report is its
// whole definition and copies back in; a file that is no definition is
// refused; F6 renames; a move to another computer is refused; compare reads
// the computers' settings side by side.
#include "PanelHarness.h"

#include "support/DependencyLayer.h"
#include "support/ServiceSettingsStore.h"
#include "support/TempFolder.h"
#include "support/TestService.h"

#include <gtest/gtest.h>

using namespace panel;

namespace {

constexpr wchar_t kServer[] = L"CORVEL-SERVER1";

std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// The report's lines but for the volatile ones (the state, the process).
std::string WithoutVolatileLines(const std::string& report)
{
    std::string kept;
    size_t start = 0;
    while (start < report.size()) {
        size_t end = report.find('\n', start);
        std::string line = report.substr(start, end == std::string::npos ? std::string::npos : end - start + 1);
        start = end == std::string::npos ? report.size() : end + 1;
        if (line.rfind("State ", 0) != 0 && line.rfind("Process ID ", 0) != 0)
            kept += line;
    }
    return kept;
}

// The service's report through FsGetFileW into `folder`; empty when none
// was written.
std::string Report(PluginCopy& plugin, testbed::TestService& svc, const testbed::TempFolder& folder,
                   std::wstring& written)
{
    WideListing listing = plugin.ListW(L"\\");
    EXPECT_TRUE(listing.Listed());
    const std::wstring entry = Wide(EntryName(svc.DisplayName(), svc.State(), false));
    wchar_t local[MAX_PATH] = {};
    lstrcpynW(local, (Wide(folder.Path()) + entry).c_str(), MAX_PATH);
    EXPECT_EQ(plugin.GetFileW(L"\\" + entry, local), FS_FILE_OK);
    written = local;
    std::string path(written.begin(), written.end());
    return testbed::ReadFileBytes(path);
}

} // namespace

TEST(PanelServiceFile, ReportDeletedAndCopiedBackInIsTheSameDefinition)
{
    testbed::TestService svc("--refuse-pause", "roundtrip", SERVICE_AUTO_START);
    ASSERT_TRUE(svc.valid());
    ASSERT_TRUE(SetDescription(svc.Name(), "  two lines:\nsecond, with a colon: and %20  "));
    {
        SC_HANDLE manager = ::OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
        SC_HANDLE service = ::OpenServiceA(manager, svc.Name().c_str(), SERVICE_CHANGE_CONFIG);
        ASSERT_TRUE(::ChangeServiceConfigA(service, SERVICE_NO_CHANGE, SERVICE_NO_CHANGE, SERVICE_ERROR_SEVERE,
                                           nullptr, "Corvel Group", nullptr, nullptr, nullptr, nullptr, nullptr));
        DWORD preshutdown = 45000;
        ASSERT_TRUE(::ChangeServiceConfig2A(service, 7, &preshutdown));
        ::CloseServiceHandle(service);
        ::CloseServiceHandle(manager);
    }
    ASSERT_EQ(testbed::SetDependencies(svc.Name(), {"Tcpip", "+NetworkProvider"}), 0u);

    PluginCopy plugin;
    ASSERT_TRUE(plugin.Loaded());
    // Wine keeps none of these: the store answers them as Windows would.
    testbed::DependencyLayer dependencies(plugin.Module());
    testbed::ServiceSettingsStore store(true, plugin.Module());
    ASSERT_TRUE(dependencies.active() && store.active());
    testbed::StoredSettings settings;
    settings.resetPeriod = 3600;
    settings.actions = {{SC_ACTION_RESTART, 5000}, {SC_ACTION_NONE, 0}};
    settings.hasCommand = true;
    settings.command = L"C:\\fix it.cmd";
    settings.hasRebootMessage = true;
    settings.rebootMessage = L"Back soon\r\n";
    settings.actionsOnNonCrash = true;
    settings.delayedAutoStart = true;
    settings.sidType = 1;
    settings.privileges = {L"SeChangeNotifyPrivilege"};
    testbed::StoredTrigger trigger;
    trigger.type = 2;
    trigger.subtype = {0x4F27F2DE, 0x14E2, 0x430B, {0xA5, 0x49, 0x7C, 0xD4, 0x8C, 0xBC, 0x82, 0x45}};
    settings.triggers = {trigger};
    store.Set(svc.Name(), settings);

    testbed::TempFolder folder;
    std::wstring written;
    const std::string before = Report(plugin, svc, folder, written);
    for (const char* line : {"Startup type    : automatic (delayed start)\n", "Error control   : severe\n",
                             "Load order group: Corvel Group\n", "Dependencies    : Tcpip, +NetworkProvider\n",
                             "Failure actions : restart 5000, none 0\n", "Reboot message  :% Back soon%0D%0A\n",
                             "Actions on error: yes\n", "Preshutdown time: 45000\n", "SID type        : unrestricted\n",
                             "Privileges      : SeChangeNotifyPrivilege\n",
                             "Triggers        : start ip {4F27F2DE-14E2-430B-A549-7CD48CBC8245}\n",
                             "Description     :% %20%20two lines:%0Asecond, with a colon: and %2520%20%20\n"})
        EXPECT_NE(before.find(line), std::string::npos) << line << "\n" << before;

    ASSERT_TRUE(testbed::RemoveService(svc.Name()));
    store.Set(svc.Name(), {});
    // Copied in under a name of the user's choosing: the definition names
    // the service.
    EXPECT_EQ(plugin.PutFileW(written, L"\\any name.txt", 0), FS_FILE_OK);
    // There again: the host is told, and asks.
    EXPECT_EQ(plugin.PutFileW(written, L"\\any name.txt", 0), FS_FILE_EXISTS);
    EXPECT_EQ(plugin.PutFileW(written, L"\\any name.txt", FS_COPYFLAGS_OVERWRITE), FS_FILE_OK);

    const std::string after = Report(plugin, svc, folder, written);
    EXPECT_EQ(WithoutVolatileLines(after), WithoutVolatileLines(before));
}

TEST(PanelServiceFile, FileThatIsNoDefinitionIsRefusedWithAnError)
{
    PluginCopy plugin;
    testbed::TempFolder folder;
    const struct {
        const char* file;
        std::string bytes;
    } cases[] = {
        {"notes.txt", "Remember to restart the spooler.\n"},
        {"old.txt", "Name            : x\nDisplay name    : x\n"},
        {"tool.exe", std::string("MZ\x90\0\x03\0\0\0", 8)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_TRUE(testbed::WriteFileBytes(folder.File(c.file), c.bytes));
        int result = FS_FILE_OK;
        std::string box;
        ASSERT_TRUE(RunExpectingBox([&] { result = plugin.PutFileW(Wide(folder.File(c.file)), L"\\x.txt", 0); }, box));
        EXPECT_NE(result, FS_FILE_OK);
        EXPECT_NE(box.find(c.file), std::string::npos) << box;
        EXPECT_NE(box.find("not a service definition"), std::string::npos) << box;
    }
}

TEST(PanelServiceFile, RenameWithinTheFolderAndNoMoveToAnotherComputer)
{
    testbed::TestService svc("", "rename");
    ASSERT_TRUE(svc.valid());
    PluginCopy plugin({.computers = {"CORVEL-SERVER1"}});
    ASSERT_TRUE(plugin.ListW(L"\\").Listed());
    const std::wstring entry = Wide(EntryName(svc.DisplayName(), SERVICE_STOPPED, false));

    // A copy to the same folder would be a second service of that name.
    EXPECT_EQ(plugin.RenMovFileW(L"\\" + entry, L"\\" + entry + L" 2", false, false), FS_FILE_NOTSUPPORTED);

    int result = FS_FILE_OK;
    std::string box;
    ASSERT_TRUE(RunExpectingBox(
        [&] { result = plugin.RenMovFileW(L"\\" + entry, std::wstring(L"\\") + kServer + L"\\" + entry, true, false); },
        box));
    EXPECT_NE(result, FS_FILE_OK);
    EXPECT_NE(box.find("cannot be moved to another computer"), std::string::npos) << box;
    EXPECT_EQ(svc.State(), static_cast<DWORD>(SERVICE_STOPPED)); // still there

    // F6 within the folder: the display name, with the marks the host
    // leaves on the entry's name.
    const std::string renamed = svc.Name() + " renamed";
    EXPECT_EQ(plugin.RenMovFileW(L"\\" + entry, L"\\" + Wide(renamed) + L". ", true, false), FS_FILE_OK);
    std::vector<char> storage;
    bool found = false;
    for (const ENUM_SERVICE_STATUSA& s : EnumerateServices(storage)) {
        if (svc.Name() == s.lpServiceName) {
            found = true;
            EXPECT_EQ(std::string(s.lpDisplayName), renamed);
        }
    }
    EXPECT_TRUE(found);
    // The 8-bit edge renames too.
    ASSERT_TRUE(plugin.List("\\").Listed());
    EXPECT_EQ(plugin.RenMovFile("\\" + renamed + ". ", "\\" + svc.DisplayName(), true, false), FS_FILE_OK);
}

TEST(PanelServiceFile, CopyToAComputerThatHasTheServiceAsksTheHost)
{
    // Wine's one service manager answers for every computer: the target
    // holds the service already.
    testbed::TestService svc("", "exists");
    ASSERT_TRUE(svc.valid());
    PluginCopy plugin({.computers = {"CORVEL-SERVER1"}});
    ASSERT_TRUE(plugin.ListW(L"\\").Listed());
    const std::wstring entry = Wide(EntryName(svc.DisplayName(), SERVICE_STOPPED, false));
    plugin.StatusInfoW(L"\\", FS_STATUS_START, 0);
    EXPECT_EQ(plugin.RenMovFileW(L"\\" + entry, std::wstring(L"\\") + kServer + L"\\" + entry, false, false),
              FS_FILE_EXISTS);
    // Appended piece by piece: GCC 12 misreads the chained form (-Wrestrict).
    std::string from = "\\";
    from.append(entry.begin(), entry.end());
    EXPECT_EQ(plugin.RenMovFile(from, "\\CORVEL-SERVER1\\x", false, false), FS_FILE_EXISTS);
    plugin.StatusInfoW(L"\\", FS_STATUS_END, 0);
    // A name that designates no service of the folder.
    EXPECT_EQ(plugin.RenMovFileW(L"\\no such service", std::wstring(L"\\") + kServer + L"\\x", false, false),
              FS_FILE_NOTFOUND);
}

TEST(PanelServiceFile, CompareOfTheSameServiceSaysItIsTheSame)
{
    testbed::TestService svc("", "compare");
    ASSERT_TRUE(svc.valid());
    PluginCopy plugin({.computers = {"CORVEL-SERVER1"}});
    std::string box;
    ASSERT_TRUE(RunExpectingBox([&] { plugin.ExecuteW(L"\\", L"quote compare " + Wide(svc.Name())); }, box));
    EXPECT_NE(box.find(svc.Name() + " has the same configuration on"), std::string::npos) << box;
    EXPECT_NE(box.find("CORVEL-SERVER1"), std::string::npos) << box;

    ASSERT_TRUE(RunExpectingBox([&] { plugin.ExecuteW(L"\\", L"quote compare corvel-no-such-service"); }, box));
    EXPECT_NE(box.find("corvel-no-such-service"), std::string::npos) << box;
}

TEST(PanelServiceFile, CopyOutOfTheFolderOfEveryComputerTakesTheEntrysOwnComputer)
{
    testbed::TestService svc("", "fleetcopy");
    ASSERT_TRUE(svc.valid());
    PluginCopy plugin({.computers = {"CORVEL-SERVER1"}});
    WideListing fleet = plugin.ListW(L"\\#All computers");
    ASSERT_TRUE(fleet.Listed());
    // The server's entry of the service, found by its display name and the
    // computer its entry names.
    const std::wstring prefix = Wide(svc.DisplayName()) + L" (" + kServer + L")";
    std::wstring entry;
    for (const std::wstring& name : fleet.Names())
        if (name.rfind(prefix, 0) == 0)
            entry = name;
    ASSERT_FALSE(entry.empty());
    plugin.StatusInfoW(L"\\", FS_STATUS_START, 0);
    // Wine's one manager holds the service on every computer: the local
    // target has it already, so the host is asked; a source the folder
    // cannot place stays not found, and the folder itself is no target.
    EXPECT_EQ(plugin.RenMovFileW(L"\\#All computers\\" + entry, L"\\" + Wide(svc.DisplayName()), false, false),
              FS_FILE_EXISTS);
    EXPECT_EQ(plugin.RenMovFileW(L"\\#All computers\\" + Wide(svc.DisplayName()) + L" (NO-SUCH-PC)",
                                 L"\\" + Wide(svc.DisplayName()), false, false),
              FS_FILE_NOTFOUND);
    EXPECT_EQ(plugin.RenMovFileW(L"\\#All computers\\" + entry, L"\\#All computers\\x", true, false),
              FS_FILE_NOTSUPPORTED);
    plugin.StatusInfoW(L"\\", FS_STATUS_END, 0);
}
