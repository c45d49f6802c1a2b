// The lookup by display name answers as a scan of the list from its first
// record with lstrcmpW would, however the list changes between lookups.
#include "platform/Text.h"
#include "service/ServiceManager.h"
#include "support/ImportPatch.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <functional>
#include <string>
#include <vector>

namespace {

using List = std::vector<CServiceInfo>;

// All records share one service name, so only the display name can tell them apart.
CServiceInfo Named(const std::wstring& displayName)
{
    CServiceInfo record(L"svc");
    record.m_strDisplayName = displayName;
    return record;
}

// What the lookup must answer.
int FirstEqual(const List& list, const wchar_t* pszName)
{
    for (size_t i = 0; i < list.size(); ++i) {
        if (::lstrcmpW(list[i].m_strDisplayName.c_str(), pszName) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

// Near misses of the listed names: other case, a missing last letter, a trailing space. The
// expected answer still comes from the scan, so nothing depends on these being absent.
const wchar_t* const kAbsent[] = {L"SAME", L"Zet", L"b", L"alpha ", L"Omega", L"\u03A9mega"};

// Every name of the list in list order (as the panel asks), then backwards,
// then names that are not there.
void ExpectScanAnswers(CServiceManager& manager, const char* step)
{
    std::vector<std::wstring> names;
    for (const CServiceInfo& service : manager.m_ServiceList)
        names.push_back(service.m_strDisplayName);
    std::vector<std::wstring> queries = names;
    queries.insert(queries.end(), names.rbegin(), names.rend());
    queries.insert(queries.end(), std::begin(kAbsent), std::end(kAbsent));
    for (const std::wstring& q : queries) {
        int expected = FirstEqual(manager.m_ServiceList, q.c_str());
        EXPECT_EQ(manager.FindIndexByDisplayName(q.c_str()), expected) << step << ": " << corvel::WideToUtf8(q);
        CServiceInfo* found = manager.FindByDisplayName(q.c_str());
        // Compares addresses: the result must point at the record inside the list, not at a copy.
        // The test for a negative index comes first, since -1 cast to size_t would index far
        // outside.
        EXPECT_EQ(found, expected < 0 ? nullptr : &manager.m_ServiceList[static_cast<size_t>(expected)])
            << step << ": " << corvel::WideToUtf8(q);
    }
}

} // namespace

TEST(DisplayNameLookup, FollowsTheListThroughEveryChange)
{
    // Code unit order, lstrcmpW order and list order all differ; the soft
    // hyphen (U+00AD) is ignored by lstrcmpW, so "a\u00ADb" and "ab\u00AD"
    // equal "ab".
    CServiceManager manager;
    // Positions matter to the steps below: "ab" first matches at 1, through the soft hyphen,
    // "Same" is at 3 and 5, "Alpha" at 8 and "Beta" at 10.
    for (const wchar_t* name : {L"Zeta", L"a\u00ADb", L"alpha", L"Same", L"ab", L"Same", L"same", L"", L"Alpha",
                                L"ab\u00AD", L"Beta"})
        manager.m_ServiceList.push_back(Named(name));

    // The steps build on one another. Renaming record 0 to "Beta" puts it ahead of the one at 10,
    // so the answer is 0; erasing that record moves the other "Beta" from 10 to 9. Renaming the
    // new record 0 then takes away the first match for "ab", and the plain "ab" at 3 answers.
    struct Step {
        const char* what;
        std::function<void(List&)> change;
        const wchar_t* probe;
        int expected;
    } steps[] = {
        {"as listed", [](List&) {}, L"ab", 1},
        {"duplicates", [](List&) {}, L"Same", 3},
        {"case", [](List&) {}, L"same", 6},
        {"renamed in place to a later name", [](List& l) { l[0].m_strDisplayName = L"Beta"; }, L"Beta", 0},
        {"duplicate appended", [](List& l) { l.push_back(Named(L"Alpha")); }, L"Alpha", 8},
        {"first record removed", [](List& l) { l.erase(l.begin()); }, L"Beta", 9},
        {"earlier record renamed away", [](List& l) { l[0].m_strDisplayName = L"Gamma"; }, L"ab", 3},
        {"refilled with other names", [](List& l) { l = {Named(L"One"), Named(L"Two"), Named(L"One")}; }, L"One", 0},
        {"emptied", [](List& l) { l.clear(); }, L"One", -1},
    };
    for (const Step& step : steps) {
        // The change goes straight into the list and the manager is not told, so the lookup itself
        // has to notice that names or positions have moved.
        step.change(manager.m_ServiceList);
        // The probe comes before the full sweep so that it is the first lookup after the change,
        // when anything remembered from the previous step is stale.
        EXPECT_EQ(manager.FindIndexByDisplayName(step.probe), step.expected) << step.what;
        ExpectScanAnswers(manager, step.what);
    }
    EXPECT_EQ(manager.FindIndexByDisplayName(nullptr), -1);
}

namespace {

// Global because the replacement for lstrcmpW must be a plain function and cannot carry a lambda's
// captured state.
std::function<int(const wchar_t*, const wchar_t*)> g_Compare;

int WINAPI FakeCompare(LPCWSTR a, LPCWSTR b) { return g_Compare(a, b); }

// The same first-match scan as FirstEqual, but it calls the case's comparison directly and so does
// not rely on the import patch.
int ScanWith(const List& list, const wchar_t* pszName)
{
    for (size_t i = 0; i < list.size(); ++i) {
        if (g_Compare(list[i].m_strDisplayName.c_str(), pszName) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

// Runs of about forty names, so that the sort merges runs of every length.
CServiceManager ManyNames()
{
    CServiceManager manager;
    // 17 and 23 share no factor, so the first 23 names are all different and in mixed order, and
    // the other 18 repeat them: "Service 0" is at 0 and again at 23.
    for (int i = 0; i < 41; ++i)
        manager.m_ServiceList.push_back(Named(L"Service " + std::to_wstring((i * 17) % 23)));
    return manager;
}

} // namespace

TEST(DisplayNameLookup, AComparisonThatIsNoOrderStaysInsideTheList)
{
    // A fixed start value makes the random case give the same sequence on each run.
    unsigned seed = 12345;
    struct Case {
        const char* what;
        std::function<int(const wchar_t*, const wchar_t*)> compare;
        // Whether the answer must still be that of a scan: for the
        // comparisons whose fault the index can see.
        bool bExact;
    } cases[] = {
        {"all equal", [](const wchar_t*, const wchar_t*) { return 0; }, true},
        {"always greater", [](const wchar_t*, const wchar_t*) { return 1; }, true},
        {"always less", [](const wchar_t*, const wchar_t*) { return -1; }, true},
        {"unequal is greater both ways", [](const wchar_t* a, const wchar_t* b) { return std::wcscmp(a, b) == 0 ? 0 : 1; },
         true},
        {"cyclic",
         [](const wchar_t* a, const wchar_t* b) {
             // Index 8 is the first digit after "Service ". Adding 30 keeps the sum positive, so
             // the remainder is 0, 1 or 2. '1' against '2' gives 29 % 3 = 2, less; '2' against '3'
             // is less too; '3' against '1' gives 32 % 3 = 2, less again, which closes the circle.
             int d = (static_cast<int>(a[8]) - static_cast<int>(b[8]) + 30) % 3;
             return d == 0 ? 0 : d == 1 ? 1 : -1;
         },
         false},
        {"random",
         [&seed](const wchar_t*, const wchar_t*) {
             seed = seed * 1103515245u + 12345u;
             return static_cast<int>((seed >> 16) % 3) - 1;
         },
         false},
    };
    for (const Case& c : cases) {
        // A new manager for each case, so nothing sorted under the previous comparison carries
        // over.
        CServiceManager manager = ManyNames();
        // Set before the patch goes in: from then on comparisons arrive at FakeCompare, and
        // calling an empty std::function throws.
        g_Compare = c.compare;
        testbed::ImportPatch patch(::GetModuleHandleA(nullptr), "kernel32.dll", "lstrcmpW",
                                   reinterpret_cast<const void*>(FakeCompare));
        ASSERT_TRUE(patch.active());
        for (int round = 0; round < 2; ++round) {
            for (const CServiceInfo& service : manager.m_ServiceList) {
                const wchar_t* name = service.m_strDisplayName.c_str();
                int found = manager.FindIndexByDisplayName(name);
                // For the cyclic and random cases these bounds are the whole check: -1 or a valid
                // index, whichever record it names.
                EXPECT_GE(found, -1) << c.what;
                EXPECT_LT(found, manager.GetCount()) << c.what;
                if (c.bExact) {
                    // The scan uses the faulty comparison as well, so "all equal" expects 0 for
                    // each name, while "always greater" and "always less" expect -1 even though
                    // the name is in the list.
                    EXPECT_EQ(found, ScanWith(manager.m_ServiceList, name)) << c.what << ": " << corvel::WideToUtf8(name);
                }
            }
        }
    }
}
