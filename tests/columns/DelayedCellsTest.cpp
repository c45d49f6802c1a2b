// The cells that need more calls to a remote computer (the description, the
// delay of an automatic start) come later: the host is told ft_delayed and
// asks again on its own thread, where they are read then. A listing never
// waits for such a cell, and the host's stop ends the cells being read.
#include "ColumnsBed.h"
#include "PanelHarness.h"

#include "plugin/ContentApi.h"
#include "plugin/ContentFields.h"
#include "support/ImportPatch.h"
#include "support/TestService.h"
#include "support/Ui.h"
#include "support/WideText.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

using columns::Cell;
using columns::ColumnsPlugin;
using testbed::W;

namespace {

std::wstring PathOf(const std::string& folder, const testbed::TestService& service, DWORD state)
{
    return W(folder + "\\" + panel::EntryName(service.DisplayName(), state, false));
}

// The cell reads' connections (on a thread other than the listing's) wait
// here until released.
std::atomic<DWORD> g_dwListingThread{0};
std::atomic<int> g_nHeld{0};
HANDLE g_hRelease = nullptr;
decltype(&::OpenSCManagerW) g_pfnOpen = nullptr;

SC_HANDLE WINAPI HeldOpen(LPCWSTR pszComputer, LPCWSTR pszDatabase, DWORD dwAccess)
{
    if (::GetCurrentThreadId() != g_dwListingThread && pszComputer && *pszComputer) {
        ++g_nHeld;
        ::WaitForSingleObject(g_hRelease, 30000);
    }
    return g_pfnOpen(pszComputer, pszDatabase, dwAccess);
}

} // namespace

TEST(DelayedCells, ARemoteComputersDescriptionAndDelayComeWhenAskedAgain)
{
    testbed::TestService manual;
    testbed::TestService automatic("", "auto", SERVICE_AUTO_START);
    ASSERT_TRUE(manual.valid() && automatic.valid());
    ASSERT_TRUE(panel::SetDescription(manual.Name(), "What it does"));
    ColumnsPlugin plugin({.computers = {"SERVER1"}});
    ASSERT_TRUE(plugin.HasContent());

    // The local computer's are read by the listing: never delayed.
    ASSERT_TRUE(plugin.List("\\").Listed());
    EXPECT_EQ(plugin.CellW(PathOf("", manual, SERVICE_STOPPED), kFieldDescription).text, L"What it does");

    ASSERT_TRUE(plugin.List("\\SERVER1").Listed());
    const std::wstring manualPath = PathOf("\\SERVER1", manual, SERVICE_STOPPED);
    const std::wstring autoPath = PathOf("\\SERVER1", automatic, SERVICE_STOPPED);
    struct Case {
        const char* what;
        std::wstring path;
        int field;
        bool delayed;
    };
    const Case cases[] = {
        {"description", manualPath, kFieldDescription, true},
        {"automatic start (its delay)", autoPath, kFieldStartupType, true},
        {"manual start", manualPath, kFieldStartupType, false},
        {"service name", manualPath, kFieldServiceName, false},
        {"status", manualPath, kFieldStatus, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Cell first = plugin.CellW(c.path, c.field);
        if (!c.delayed) {
            EXPECT_NE(first.type, ft_delayed);
            continue;
        }
        EXPECT_EQ(first.type, ft_delayed);
        EXPECT_EQ(plugin.CellW(c.path, c.field, 0).type, ft_stringw);
        // Read once: the next time it is there at once.
        EXPECT_EQ(plugin.CellW(c.path, c.field).type, ft_stringw);
    }
    EXPECT_EQ(plugin.CellW(manualPath, kFieldDescription).text, L"What it does");
}

TEST(DelayedCells, AListingNeverWaitsForACellAndTheStopEndsIt)
{
    testbed::TestService service;
    ASSERT_TRUE(service.valid());
    ASSERT_TRUE(panel::SetDescription(service.Name(), "Slow to tell"));
    ColumnsPlugin plugin({.computers = {"SERVER1"}});
    ASSERT_TRUE(plugin.HasContent());
    ASSERT_TRUE(plugin.List("\\SERVER1").Listed());
    const std::wstring path = PathOf("\\SERVER1", service, SERVICE_STOPPED);
    ASSERT_EQ(plugin.CellW(path, kFieldDescription).type, ft_delayed);

    g_dwListingThread = ::GetCurrentThreadId();
    g_nHeld = 0;
    g_hRelease = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
    testbed::ImportPatch patch(plugin.Module(), "advapi32.dll", "OpenSCManagerW",
                               reinterpret_cast<const void*>(&HeldOpen));
    ASSERT_TRUE(patch.active());
    g_pfnOpen = patch.original<decltype(&::OpenSCManagerW)>();
    auto askHeld = [&](const std::function<void()>& meanwhile) {
        ::ResetEvent(g_hRelease);
        g_nHeld = 0;
        std::atomic<int> type{-100};
        // The host's other thread asks again and the computer takes its time.
        std::thread asker([&] { type = plugin.CellW(path, kFieldDescription, 0).type; });
        EXPECT_TRUE(testbed::WaitUntil([] { return g_nHeld > 0; }, 10000));
        meanwhile();
        ::SetEvent(g_hRelease);
        asker.join();
        return type.load();
    };
    // A listing meanwhile goes through; the answer still fits the service
    // at that place of the new listing.
    EXPECT_EQ(askHeld([&] {
                  const DWORD dwStart = ::GetTickCount();
                  EXPECT_TRUE(plugin.List("\\SERVER1").Listed());
                  EXPECT_LT(::GetTickCount() - dwStart, 10000u) << "the listing waited for the cell";
              }),
              ft_stringw);
    // The user leaves the folder: the cell being read ends empty.
    ASSERT_TRUE(plugin.List("\\SERVER1").Listed());
    EXPECT_EQ(askHeld([&] { plugin.StopCells(path); }), ft_fieldempty);
    ASSERT_TRUE(plugin.List("\\SERVER1").Listed());
    // Asked again afterwards, it is read.
    EXPECT_EQ(askHeld([] {}), ft_stringw);
    ::CloseHandle(g_hRelease);
    g_hRelease = nullptr;
}
