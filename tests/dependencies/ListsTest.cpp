// The lists of services to start or stop first, collected from Wine's real
// service manager (with the dependency layer).
#include "DependencyBed.h"

#include "platform/ErrorCode.h"
#include "service/ServiceManager.h"
#include "support/ImportPatch.h"
#include "support/Ui.h"
#include "support/WideText.h"
#include "ui/DependencyDlg.h"

namespace {

std::vector<std::string> NamesOf(const std::vector<CServiceInfo>& list)
{
    std::vector<std::string> names;
    for (const CServiceInfo& s : list)
        names.push_back(testbed::A(s.m_strName));
    return names;
}

TEST_F(DependencyTest, EnumDependentsGivesTheManagersAnswerInItsOrder)
{
    ServiceGraph g(Graph{{"D", {"A"}}, {"E", {"D"}}});
    ASSERT_TRUE(g.valid());
    g.StartAll("D");
    ASSERT_TRUE(g_ServiceManager.Open(nullptr, GENERIC_READ));

    std::vector<CServiceInfo> list(3, CServiceInfo(L"stale"));
    ASSERT_TRUE(g_ServiceManager.EnumDependents(testbed::W(g.Name("A")).c_str(), list));
    EXPECT_EQ(g.LettersOf(NamesOf(list)), "E,D");
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].m_strDisplayName, testbed::W(g.DisplayName("E")));
    EXPECT_EQ(list[0].m_dwCurrentState, static_cast<DWORD>(SERVICE_STOPPED));
    EXPECT_EQ(list[1].m_strDisplayName, testbed::W(g.DisplayName("D")));
    EXPECT_EQ(list[1].m_dwCurrentState, static_cast<DWORD>(SERVICE_RUNNING));
    EXPECT_EQ(list[1].m_dwServiceType, static_cast<DWORD>(SERVICE_WIN32_OWN_PROCESS));
    EXPECT_TRUE(list[1].m_dwControlsAccepted & SERVICE_ACCEPT_STOP);

    // A service that cannot be opened has none, and the list is emptied.
    EXPECT_FALSE(g_ServiceManager.EnumDependents(testbed::W(testbed::UniqueServiceName("missing")).c_str(), list));
    EXPECT_TRUE(list.empty());
    EXPECT_TRUE(g_ServiceManager.Close());
    list.emplace_back(L"stale");
    EXPECT_FALSE(g_ServiceManager.EnumDependents(testbed::W(g.Name("A")).c_str(), list));
    EXPECT_TRUE(list.empty());
}

struct ListCase {
    const char* name;
    bool bStart;
    std::vector<Requires> graph;
    const char* running;
    // The list for A, by letters.
    const char* expected;
};

void PrintTo(const ListCase& c, std::ostream* os) { *os << c.name; }

class DependencyListTest : public DependencyTest, public ::testing::WithParamInterface<ListCase> {};

TEST_P(DependencyListTest, ListsWhatToActOnFirstInOrder)
{
    const ListCase& c = GetParam();
    ServiceGraph g(c.graph);
    ASSERT_TRUE(g.valid());
    g.StartAll(c.running);

    CDependencyDlg dlg;
    dlg.m_List.emplace_back(L"stale");
    if (c.bStart)
        dlg.BuildStartList(testbed::W(g.Name("A")).c_str());
    else
        dlg.BuildStopList(testbed::W(g.Name("A")).c_str());

    EXPECT_EQ(g.LettersOf(NamesOf(dlg.m_List)), c.expected);
    EXPECT_EQ(dlg.m_strServiceName, testbed::W(g.Name("A")));
    EXPECT_EQ(dlg.m_bStart, c.bStart);
    for (const CServiceInfo& s : dlg.m_List) {
        if (c.bStart) {
            // Known by name only, so that each gets a start request.
            EXPECT_EQ(s.m_dwCurrentState, 0u) << s.m_strName;
            EXPECT_EQ(s.m_strDisplayName, L"") << s.m_strName;
        } else {
            EXPECT_EQ(s.m_dwCurrentState, static_cast<DWORD>(SERVICE_RUNNING)) << s.m_strName;
            EXPECT_EQ(s.m_strDisplayName, testbed::W(g.DisplayName(g.LettersOf({testbed::A(s.m_strName)})))) << s.m_strName;
        }
    }
    // The slot is closed again.
    EXPECT_EQ(g_ServiceManager.Handle(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Lists, DependencyListTest,
    ::testing::Values(
        // Start: the services required and not running, deepest first.
        ListCase{"StartChain", true, {{"A", {"B"}}, {"B", {"C"}}}, "", "C,B"},
        ListCase{"StartRunningDependency", true, {{"A", {"B"}}}, "B", ""},
        ListCase{"StartRunningHidesItsRequirements", true, {{"A", {"B"}}, {"B", {"C"}}}, "B", ""},
        ListCase{"StartOncePerPath", true, {{"A", {"B", "C"}}, {"B", {"D"}}, {"C", {"D"}}}, "", "D,B,D,C"},
        ListCase{"StartGroup", true, {{"A", {"B", kGroup}}}, "", "B,+CorvelTestGroup"},
        // A cycle a service manager let through ends; a service is not
        // listed to be started before itself.
        ListCase{"StartCycle", true, {{"A", {"B"}}, {"B", {"A"}}}, "", "B"},
        ListCase{"StartCycleBelow", true, {{"A", {"B"}}, {"B", {"C"}}, {"C", {"B"}}}, "", "C,B"},
        // Stop: the dependents not stopped, each followed by its own.
        ListCase{"StopDeepestFirstOncePerPath", false, {{"D", {"A"}}, {"E", {"D"}}}, "ADE", "E,D,E"},
        ListCase{"StopAllStopped", false, {{"D", {"A"}}, {"E", {"D"}}}, "A", ""},
        ListCase{"StopStoppedHidesOnlyItself", false, {{"D", {"A"}}, {"E", {"D"}}}, "AE", "E"},
        ListCase{"StopCycle", false, {{"A", {"B"}}, {"B", {"A"}}}, "AB", "B"}),
    [](const ::testing::TestParamInfo<ListCase>& info) { return std::string(info.param.name); });

SC_HANDLE WINAPI RefusingOpenManager(LPCWSTR, LPCWSTR, DWORD)
{
    ::SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
}

DWORD StartRefused(CServiceInfo& service)
{
    testbed::ImportPatch refuse(::GetModuleHandleA(nullptr), "advapi32.dll", "OpenSCManagerW",
                                reinterpret_cast<const void*>(&RefusingOpenManager));
    EXPECT_TRUE(refuse.active());
    CDependencyDlg dlg;
    return dlg.StartWithRequired(service);
}

TEST_F(DependencyTest, UnreachableManagerGivesItsErrorWithoutAsking)
{
    ServiceGraph g(Graph{{"A", {"B"}}});
    ASSERT_TRUE(g.valid());
    CServiceInfo record(testbed::W(g.Name("A")).c_str());
    DWORD result = 0;
    // On a thread of its own: a dialog shown by mistake is closed, not waited on.
    testbed::UiThread action([&] { result = StartRefused(record); });
    ASSERT_TRUE(action.Wait(10000));
    EXPECT_EQ(result, corvel::ErrorFromWin32(ERROR_ACCESS_DENIED));
    g.ExpectAll("AB", SERVICE_STOPPED);
}

} // namespace
