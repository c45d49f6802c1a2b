// The folder of every computer's services, with several computers behind
// Wine's one service manager: every connection is recorded at the module's
// import with the computer it names, and a computer is made to refuse or to
// hold every call there. Its entries and Computer column, one dead computer
// among live ones, typed commands across computers (each connection on the
// entry's own computer) and the one summary of their failures.
#include "ColumnsBed.h"

#include "platform/Text.h"
#include "plugin/ContentFields.h"
#include "support/ImportPatch.h"
#include "support/TestService.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>

using namespace columns;
using testbed::TestService;

namespace {

constexpr char kFleet[] = "\\#All computers";

std::mutex g_lock;
std::vector<std::string> g_connections; // every OpenSCManagerW, by computer ("" local)
testbed::ImportPatch* g_pOpen = nullptr;
HANDLE g_release = nullptr; // ends the held calls

std::string Narrow(const wchar_t* text)
{
    std::string out;
    for (; text && *text; ++text)
        out += static_cast<char>(*text);
    return out;
}

// DEAD refuses at once; HOLD holds every call until the test ends; every
// other computer is Wine's own manager.
SC_HANDLE WINAPI Computers(LPCWSTR machine, LPCWSTR database, DWORD access)
{
    const std::string name = Narrow(machine);
    {
        std::lock_guard<std::mutex> lock(g_lock);
        g_connections.push_back(name);
    }
    if (name == "DEAD") {
        ::SetLastError(ERROR_BAD_NETPATH);
        return nullptr;
    }
    if (name == "HOLD") {
        ::WaitForSingleObject(g_release, 60000);
        ::SetLastError(ERROR_BAD_NETPATH);
        return nullptr;
    }
    return g_pOpen->original<decltype(&::OpenSCManagerW)>()(machine, database, access);
}

std::vector<std::string> Connections()
{
    std::lock_guard<std::mutex> lock(g_lock);
    return g_connections;
}

size_t CountOf(const std::vector<std::string>& list, const std::string& item)
{
    return static_cast<size_t>(std::count(list.begin(), list.end(), item));
}

std::string LocalName()
{
    char name[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD cch = sizeof(name);
    return ::GetComputerNameA(name, &cch) ? name : "";
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class FleetTest : public testing::Test {
protected:
    void SetUp() override
    {
        g_release = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
        std::lock_guard<std::mutex> lock(g_lock);
        g_connections.clear();
    }
    void TearDown() override
    {
        ::SetEvent(g_release);
        // The held calls leave this program's code before it is unpatched.
        ::Sleep(100);
    }
};

} // namespace

TEST_F(FleetTest, EveryComputersEntriesAndOneForEachDeadComputer)
{
    TestService svc("", "fleet");
    ASSERT_TRUE(svc.valid());
    panel::PanelSettings settings;
    settings.computers = {"SERVER1", "DEAD", "SERVER2", "HOLD"};
    ColumnsPlugin plugin(settings);
    ASSERT_TRUE(plugin.HasContent());
    testbed::ImportPatch open(plugin.Module(), "advapi32.dll", "OpenSCManagerW",
                              reinterpret_cast<const void*>(&Computers));
    g_pOpen = &open;
    ASSERT_TRUE(open.active());

    const panel::Listing root = plugin.List("\\");
    ASSERT_NE(root.Find("#All computers"), nullptr);
    EXPECT_TRUE(root.Find("#All computers")->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);

    const DWORD start = ::GetTickCount();
    const panel::Listing fleet = plugin.List(kFleet);
    const DWORD elapsed = ::GetTickCount() - start;
    ASSERT_TRUE(fleet.Listed());
    EXPECT_LT(elapsed, 30000u) << "the held computer was waited for";
    const std::string base = svc.DisplayName() + " (";
    for (const std::string& computer : {LocalName(), std::string("SERVER1"), std::string("SERVER2")}) {
        SCOPED_TRACE(computer);
        const std::string entry = panel::EntryName(base + computer + ")", SERVICE_STOPPED, false);
        ASSERT_NE(fleet.Find(entry), nullptr);
        const std::wstring path = corvel::AnsiToWide(std::string(kFleet) + "\\" + entry);
        Cell cell = plugin.CellW(path, kFieldComputer);
        EXPECT_EQ(cell.text, std::wstring(computer.begin(), computer.end()));
        cell = plugin.CellW(path, kFieldServiceName);
        EXPECT_EQ(cell.text, svc.WName());
    }
    int dead = 0, held = 0;
    for (const std::string& name : fleet.Names()) {
        dead += Contains(name, "DEAD") && Contains(name, panel::SystemText(ERROR_BAD_NETPATH).substr(0, 20));
        held += Contains(name, "HOLD") && Contains(name, panel::SystemText(ERROR_TIMEOUT).substr(0, 20));
    }
    EXPECT_EQ(dead, 1);
    EXPECT_EQ(held, 1);
    const std::vector<std::string> connections = Connections();
    for (const char* computer : {"", "SERVER1", "SERVER2", "DEAD", "HOLD"})
        EXPECT_GE(CountOf(connections, computer), 1u) << computer;
}

namespace {

BOOL WINAPI RefuseStartType(SC_HANDLE, DWORD, DWORD, DWORD, LPCWSTR, LPCWSTR, LPDWORD, LPCWSTR, LPCWSTR, LPCWSTR,
                            LPCWSTR)
{
    ::SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
}

} // namespace

TEST_F(FleetTest, TypedCommandsActOnEveryComputerAndSummariseTheFailuresOnce)
{
    TestService svc("", "fleetcmd");
    ASSERT_TRUE(svc.valid());
    panel::PanelSettings settings;
    settings.computers = {"SERVER1", "SERVER2", "DEAD", "HOLD"};
    ColumnsPlugin plugin(settings);
    testbed::ImportPatch open(plugin.Module(), "advapi32.dll", "OpenSCManagerW",
                              reinterpret_cast<const void*>(&Computers));
    g_pOpen = &open;
    ASSERT_TRUE(open.active());

    // A name in the folder of every computer: each computer that has it;
    // the one that holds every call holds none of the others.
    std::vector<std::string> boxes;
    ASSERT_TRUE(plugin.Command(kFleet, "type disabled " + svc.Name(), boxes));
    ASSERT_EQ(boxes.size(), 1u) << "the dead computers' failures, once";
    EXPECT_TRUE(Contains(boxes[0], "DEAD: ")) << boxes[0];
    EXPECT_TRUE(Contains(boxes[0], "HOLD: ")) << boxes[0];
    EXPECT_EQ(ViewOf(svc.Name()).startType, DWORD(SERVICE_DISABLED));
    std::vector<std::string> connections = Connections();
    for (const char* computer : {"", "SERVER1", "SERVER2"})
        EXPECT_GE(CountOf(connections, computer), 2u) << computer << ": a listing and an action each";
    EXPECT_GE(CountOf(connections, "DEAD"), 1u);

    // \COMPUTER\name in a computer's folder; two failures on two computers,
    // one summary naming both.
    testbed::ImportPatch refuse(plugin.Module(), "advapi32.dll", "ChangeServiceConfigW",
                                reinterpret_cast<const void*>(&RefuseStartType));
    ASSERT_TRUE(refuse.active());
    {
        std::lock_guard<std::mutex> lock(g_lock);
        g_connections.clear();
    }
    boxes.clear();
    ASSERT_TRUE(plugin.Command("\\SERVER1", "type manual \\SERVER1\\" + svc.Name() + " \\SERVER2\\" + svc.Name(),
                               boxes));
    ASSERT_EQ(boxes.size(), 1u);
    const std::string denied = panel::SystemText(ERROR_ACCESS_DENIED);
    EXPECT_TRUE(Contains(boxes[0], "SERVER1, " + svc.DisplayName() + ": " + denied)) << boxes[0];
    EXPECT_TRUE(Contains(boxes[0], "SERVER2, " + svc.DisplayName() + ": " + denied)) << boxes[0];
    connections = Connections();
    EXPECT_EQ(CountOf(connections, ""), 0u) << "the local computer was not named";
    EXPECT_EQ(CountOf(connections, "DEAD"), 0u);
    EXPECT_EQ(CountOf(connections, "HOLD"), 0u);
}
