// The dependency layer answers as Windows does, from what Wine keeps in the
// registry: the tests of the plugin's dependency handling rest on it.
#include "DependencyBed.h"

#include "platform/Handles.h"
#include "support/WideText.h"

#include <algorithm>
#include <cstring>
#include <cwchar>

using corvel::UniqueScHandle;

namespace {

UniqueScHandle OpenService(const std::string& name, DWORD access)
{
    // Opened on the first call and kept until the program ends, so later calls open just the
    // service itself.
    static UniqueScHandle manager(::OpenSCManagerA(nullptr, nullptr, GENERIC_READ));
    return UniqueScHandle(::OpenServiceW(manager.get(), testbed::W(name).c_str(), access));
}

struct Enumerated {
    BOOL ok = FALSE;
    DWORD error = 0;
    std::vector<std::string> names;
    std::vector<ENUM_SERVICE_STATUSW> entries;
    // The copied entries hold pointers to texts inside this block, so the block has to stay with
    // them for as long as they are read.
    std::vector<BYTE> buffer;
};

// One call with a buffer of `size` bytes.
Enumerated EnumDependents(SC_HANDLE service, DWORD filter, DWORD size, DWORD& needed)
{
    Enumerated e;
    // At least one byte, so that the pointer is real even when the call is told the size is 0.
    e.buffer.resize(size ? size : 1);
    // A planted value: a failed call has to overwrite it with 0, which is checked below. The last
    // error is planted in the same way, so an old one cannot pass for the call's own.
    DWORD count = 0xDEAD;
    auto* entries = reinterpret_cast<ENUM_SERVICE_STATUSW*>(e.buffer.data());
    ::SetLastError(0xDEADBEEF);
    e.ok = ::EnumDependentServicesW(service, filter, entries, size, &needed, &count);
    // Read straight after the call, before another call can change it.
    e.error = ::GetLastError();
    if (!e.ok) {
        EXPECT_EQ(count, 0u);
        return e;
    }
    for (DWORD i = 0; i < count; ++i) {
        e.names.emplace_back(testbed::A(entries[i].lpServiceName));
        e.entries.push_back(entries[i]);
    }
    return e;
}

// Asks for the size first, then reads the answer in a block of that size.
Enumerated EnumDependents(const std::string& name, DWORD filter)
{
    UniqueScHandle service = OpenService(name, SERVICE_ENUMERATE_DEPENDENTS);
    EXPECT_TRUE(service);
    DWORD needed = 0;
    Enumerated first = EnumDependents(service.get(), filter, 0, needed);
    // A call with no room succeeds only when there is nothing to list, so this answer is already
    // complete.
    if (first.ok)
        return first;
    EXPECT_EQ(first.error, static_cast<DWORD>(ERROR_MORE_DATA));
    // The size is passed by value and the same variable receives the new size, so the call still
    // works with the size learned from the first one.
    return EnumDependents(service.get(), filter, needed, needed);
}

TEST_F(DependencyTest, LayerNamesDependentsDeepestFirstFilteredByState)
{
    // E depends on D, D and F on A; E and D run.
    ServiceGraph g(Graph{{"D", {"A"}}, {"E", {"D"}}, {"F", {"A"}}});
    ASSERT_TRUE(g.valid());
    g.StartAll("DE");

    Enumerated active = EnumDependents(g.Name("A"), SERVICE_ACTIVE);
    ASSERT_TRUE(active.ok);
    // F depends on A too but is stopped, so the filter leaves it out. E is reached only through D,
    // which shows that indirect dependents are included.
    EXPECT_EQ(g.LettersOf(active.names), "E,D");
    EXPECT_STREQ(active.entries[0].lpDisplayName, testbed::W(g.DisplayName("E")).c_str());
    EXPECT_EQ(active.entries[0].ServiceStatus.dwCurrentState, static_cast<DWORD>(SERVICE_RUNNING));
    EXPECT_EQ(active.entries[0].ServiceStatus.dwServiceType, static_cast<DWORD>(SERVICE_WIN32_OWN_PROCESS));

    Enumerated inactive = EnumDependents(g.Name("A"), SERVICE_INACTIVE);
    EXPECT_EQ(g.LettersOf(inactive.names), "F");
    // at() throws on an empty list, so a missing entry fails the test instead of being read past
    // the end.
    EXPECT_EQ(inactive.entries.at(0).ServiceStatus.dwCurrentState, static_cast<DWORD>(SERVICE_STOPPED));

    // The order between the branches is the service manager's; within one, E
    // comes before D.
    std::string all = g.LettersOf(EnumDependents(g.Name("A"), SERVICE_STATE_ALL).names);
    EXPECT_TRUE(all == "E,D,F" || all == "F,E,D") << all;
    EXPECT_EQ(g.LettersOf(EnumDependents(g.Name("D"), SERVICE_STATE_ALL).names), "E");
    EXPECT_TRUE(EnumDependents(g.Name("E"), SERVICE_STATE_ALL).names.empty());
}

TEST_F(DependencyTest, LayerEnumerationAsksForMoreAndChecksTheHandle)
{
    ServiceGraph g(Graph{{"D", {"A"}}, {"E", {"A"}}});
    ASSERT_TRUE(g.valid());
    UniqueScHandle service = OpenService(g.Name("A"), SERVICE_ENUMERATE_DEPENDENTS);
    ASSERT_TRUE(service);

    DWORD needed = 0;
    Enumerated none = EnumDependents(service.get(), SERVICE_STATE_ALL, 0, needed);
    EXPECT_FALSE(none.ok);
    EXPECT_EQ(none.error, static_cast<DWORD>(ERROR_MORE_DATA));
    // Two structures, then four texts with a terminator each. With names of 10 characters and
    // display names of 20 in a 64-bit build, that is 2 * 48 + (10 + 20 + 10 + 20 + 4) * 2 = 224
    // bytes. It relies on each character of a name becoming one wide character.
    DWORD exact = 2 * sizeof(ENUM_SERVICE_STATUSW) + (g.Name("D").size() + g.DisplayName("D").size() +
                                                      g.Name("E").size() + g.DisplayName("E").size() + 4) *
                                                         sizeof(wchar_t);
    EXPECT_EQ(needed, exact);

    DWORD again = 0;
    // One byte too few must be refused outright, with the full size reported again, and not
    // answered with a part of the list.
    Enumerated short1 = EnumDependents(service.get(), SERVICE_STATE_ALL, exact - 1, again);
    EXPECT_FALSE(short1.ok);
    EXPECT_EQ(short1.error, static_cast<DWORD>(ERROR_MORE_DATA));
    EXPECT_EQ(again, exact);

    Enumerated fits = EnumDependents(service.get(), SERVICE_STATE_ALL, exact, again);
    EXPECT_TRUE(fits.ok);
    EXPECT_EQ(fits.names.size(), 2u);

    // A lookup at run time gets the same answer.
    using EnumFn = BOOL(WINAPI*)(SC_HANDLE, DWORD, LPENUM_SERVICE_STATUSW, DWORD, LPDWORD, LPDWORD);
    // A caller that finds the function by name at run time does not go through the import table,
    // so this path is checked separately.
    auto lookedUp = reinterpret_cast<EnumFn>(reinterpret_cast<void*>(
        ::GetProcAddress(::GetModuleHandleA("advapi32.dll"), "EnumDependentServicesW")));
    ASSERT_NE(lookedUp, nullptr);
    DWORD count = 0;
    // Reuses the block that was just large enough. The call overwrites what the entries in `fits`
    // point to, so they are not read after this.
    EXPECT_TRUE(lookedUp(service.get(), SERVICE_STATE_ALL, reinterpret_cast<ENUM_SERVICE_STATUSW*>(fits.buffer.data()),
                         exact, &again, &count));
    EXPECT_EQ(count, 2u);

    // The right to enumerate is needed, as on Windows.
    UniqueScHandle statusOnly = OpenService(g.Name("A"), SERVICE_QUERY_STATUS);
    // Room is plentiful here, so a refusal for want of space cannot hide the one for the access
    // right.
    Enumerated denied = EnumDependents(statusOnly.get(), SERVICE_STATE_ALL, 4096, needed);
    EXPECT_FALSE(denied.ok);
    EXPECT_EQ(denied.error, static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

// The dependency list of a configuration block as its entries.
std::vector<std::string> EntriesOf(const wchar_t* list)
{
    std::vector<std::string> entries;
    // The list is a run of terminated texts closed by an empty one. For "B\0C\0\0" the pointer
    // goes from B by 2 to C, then by 2 to the closing terminator, and stops. A null list gives no
    // entries.
    for (const wchar_t* p = list; p && *p; p += std::wcslen(p) + 1)
        entries.emplace_back(testbed::A(p));
    return entries;
}

TEST_F(DependencyTest, LayerConfigurationListsServicesThenGroups)
{
    ServiceGraph g(Graph{{"A", {"B", kGroup}}});
    ASSERT_TRUE(g.valid());
    UniqueScHandle service = OpenService(g.Name("A"), SERVICE_QUERY_CONFIG);
    ASSERT_TRUE(service);

    DWORD needed = 0;
    ::SetLastError(0xDEADBEEF);
    EXPECT_FALSE(::QueryServiceConfigW(service.get(), nullptr, 0, &needed));
    EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    // The texts follow the structure in the same block, so the size must exceed the structure
    // alone.
    ASSERT_GT(needed, sizeof(QUERY_SERVICE_CONFIGW));

    std::vector<BYTE> block(needed);
    auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGW*>(block.data());
    DWORD again = 0;
    EXPECT_FALSE(::QueryServiceConfigW(service.get(), config, needed - 1, &again));
    EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(again, needed);

    ASSERT_TRUE(::QueryServiceConfigW(service.get(), config, needed, &again));
    // The group keeps its "+" here, which is what tells it from a service.
    EXPECT_EQ(EntriesOf(config->lpDependencies), std::vector<std::string>({g.Name("B"), kGroup}));
    EXPECT_EQ(std::wstring(config->lpDisplayName), testbed::W(g.DisplayName("A")));
    EXPECT_NE(std::wstring(config->lpBinaryPathName).find(L"testsvc"), std::wstring::npos);
    EXPECT_EQ(config->dwStartType, static_cast<DWORD>(SERVICE_DEMAND_START));
    // Every text lies inside the block.
    for (const wchar_t* text : {config->lpBinaryPathName, config->lpLoadOrderGroup, config->lpDependencies,
                             config->lpServiceStartName, config->lpDisplayName}) {
        ASSERT_NE(text, nullptr);
        EXPECT_GE(reinterpret_cast<const BYTE*>(text), block.data() + sizeof(QUERY_SERVICE_CONFIGW));
        // Points at the text's terminator, so the whole text, and not just its start, must lie
        // before the end of the block.
        EXPECT_LT(reinterpret_cast<const BYTE*>(text + std::wcslen(text)), block.data() + block.size());
    }

    // No dependencies: an empty list.
    UniqueScHandle plain = OpenService(g.Name("B"), SERVICE_QUERY_CONFIG);
    // Reuses A's block, so from here on `config` describes B and A's texts are gone.
    ASSERT_TRUE(::QueryServiceConfigW(plain.get(), config, needed, &again));
    ASSERT_NE(config->lpDependencies, nullptr);
    EXPECT_EQ(config->lpDependencies[0], L'\0');
}

TEST_F(DependencyTest, LayerRefusesToStopAServiceWithRunningDependents)
{
    ServiceGraph g(Graph{{"D", {"A"}}});
    ASSERT_TRUE(g.valid());
    g.StartAll("AD");

    EXPECT_EQ(g["A"].Control(SERVICE_CONTROL_STOP), static_cast<DWORD>(ERROR_DEPENDENT_SERVICES_RUNNING));
    EXPECT_EQ(g["A"].State(), static_cast<DWORD>(SERVICE_RUNNING));
    EXPECT_EQ(g["D"].Control(SERVICE_CONTROL_STOP), 0u);
    // A stop request returns once it is accepted, not when the service has stopped. Without this
    // wait A could be refused again because D is still stopping.
    ASSERT_TRUE(g["D"].WaitForState(SERVICE_STOPPED));
    EXPECT_EQ(g["A"].Control(SERVICE_CONTROL_STOP), 0u);
    EXPECT_TRUE(g["A"].WaitForState(SERVICE_STOPPED));
}

} // namespace
