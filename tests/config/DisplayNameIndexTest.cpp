// The lookup by display name answers as a scan of the list from its first
// record with lstrcmpA would, however the list changes between lookups.
#include "service/ServiceManager.h"
#include "support/ImportPatch.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using List = std::vector<CServiceInfo>;

CServiceInfo Named(const std::string& displayName)
{
    CServiceInfo record("svc");
    record.m_strDisplayName = displayName;
    return record;
}

// What the lookup must answer.
int FirstEqual(const List& list, const char* pszName)
{
    for (size_t i = 0; i < list.size(); ++i) {
        if (::lstrcmpA(list[i].m_strDisplayName.c_str(), pszName) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

const char* const kAbsent[] = {"SAME", "Zet", "b", "alpha ", "Omega"};

// Every name of the list in list order (as the panel asks), then backwards,
// then names that are not there.
void ExpectScanAnswers(CServiceList& manager, const char* step)
{
    std::vector<std::string> names;
    for (const CServiceInfo& service : manager.m_Services)
        names.push_back(service.m_strDisplayName);
    std::vector<std::string> queries = names;
    queries.insert(queries.end(), names.rbegin(), names.rend());
    queries.insert(queries.end(), std::begin(kAbsent), std::end(kAbsent));
    for (const std::string& q : queries) {
        int expected = FirstEqual(manager.m_Services, q.c_str());
        EXPECT_EQ(manager.FindIndexByDisplayName(q.c_str()), expected) << step << ": " << q;
        CServiceInfo* found = manager.FindByDisplayName(q.c_str());
        EXPECT_EQ(found, expected < 0 ? nullptr : &manager.m_Services[static_cast<size_t>(expected)])
            << step << ": " << q;
    }
}

} // namespace

TEST(DisplayNameLookup, FollowsTheListThroughEveryChange)
{
    // Byte order, lstrcmpA order and list order all differ; the soft hyphen
    // (0xAD) is ignored by lstrcmpA, so "a\xADb" and "ab\xAD" equal "ab".
    CServiceList manager;
    for (const char* name : {"Zeta", "a\xAD" "b", "alpha", "Same", "ab", "Same", "same", "", "Alpha", "ab\xAD", "Beta"})
        manager.m_Services.push_back(Named(name));

    struct Step {
        const char* what;
        std::function<void(List&)> change;
        const char* probe;
        int expected;
    } steps[] = {
        {"as listed", [](List&) {}, "ab", 1},
        {"duplicates", [](List&) {}, "Same", 3},
        {"case", [](List&) {}, "same", 6},
        {"renamed in place to a later name", [](List& l) { l[0].m_strDisplayName = "Beta"; }, "Beta", 0},
        {"duplicate appended", [](List& l) { l.push_back(Named("Alpha")); }, "Alpha", 8},
        {"first record removed", [](List& l) { l.erase(l.begin()); }, "Beta", 9},
        {"earlier record renamed away", [](List& l) { l[0].m_strDisplayName = "Gamma"; }, "ab", 3},
        {"refilled with other names", [](List& l) { l = {Named("One"), Named("Two"), Named("One")}; }, "One", 0},
        {"emptied", [](List& l) { l.clear(); }, "One", -1},
    };
    for (const Step& step : steps) {
        step.change(manager.m_Services);
        EXPECT_EQ(manager.FindIndexByDisplayName(step.probe), step.expected) << step.what;
        ExpectScanAnswers(manager, step.what);
    }
    EXPECT_EQ(manager.FindIndexByDisplayName(nullptr), -1);
}

namespace {

std::function<int(const char*, const char*)> g_Compare;

int WINAPI FakeCompare(LPCSTR a, LPCSTR b) { return g_Compare(a, b); }

int ScanWith(const List& list, const char* pszName)
{
    for (size_t i = 0; i < list.size(); ++i) {
        if (g_Compare(list[i].m_strDisplayName.c_str(), pszName) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

// Runs of about forty names, so that the sort merges runs of every length.
CServiceList ManyNames()
{
    CServiceList manager;
    for (int i = 0; i < 41; ++i)
        manager.m_Services.push_back(Named("Service " + std::to_string((i * 17) % 23)));
    return manager;
}

} // namespace

TEST(DisplayNameLookup, AComparisonThatIsNoOrderStaysInsideTheList)
{
    unsigned seed = 12345;
    struct Case {
        const char* what;
        std::function<int(const char*, const char*)> compare;
        // Whether the answer must still be that of a scan: for the
        // comparisons whose fault the index can see.
        bool bExact;
    } cases[] = {
        {"all equal", [](const char*, const char*) { return 0; }, true},
        {"always greater", [](const char*, const char*) { return 1; }, true},
        {"always less", [](const char*, const char*) { return -1; }, true},
        {"unequal is greater both ways", [](const char* a, const char* b) { return std::strcmp(a, b) == 0 ? 0 : 1; },
         true},
        {"cyclic",
         [](const char* a, const char* b) {
             int d = (static_cast<unsigned char>(a[8]) - static_cast<unsigned char>(b[8]) + 30) % 3;
             return d == 0 ? 0 : d == 1 ? 1 : -1;
         },
         false},
        {"random",
         [&seed](const char*, const char*) {
             seed = seed * 1103515245u + 12345u;
             return static_cast<int>((seed >> 16) % 3) - 1;
         },
         false},
    };
    for (const Case& c : cases) {
        CServiceList manager = ManyNames();
        g_Compare = c.compare;
        testbed::ImportPatch patch(::GetModuleHandleA(nullptr), "kernel32.dll", "lstrcmpA",
                                   reinterpret_cast<const void*>(FakeCompare));
        ASSERT_TRUE(patch.active());
        for (int round = 0; round < 2; ++round) {
            for (const CServiceInfo& service : manager.m_Services) {
                const char* name = service.m_strDisplayName.c_str();
                int found = manager.FindIndexByDisplayName(name);
                EXPECT_GE(found, -1) << c.what;
                EXPECT_LT(found, manager.GetCount()) << c.what;
                if (c.bExact) {
                    EXPECT_EQ(found, ScanWith(manager.m_Services, name)) << c.what << ": " << name;
                }
            }
        }
    }
}
