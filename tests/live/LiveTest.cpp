// The live panel: services changed from outside the plugin (by direct
// service manager calls, as another tool would) make the host reread the
// panel without a keystroke, once per burst and only when something changed;
// a panel that was not active is reread when it becomes active; the watches
// end with their folder and with the module.
#include "hostbed/HostBed.h"
#include "support/ImportPatch.h"
#include "support/Paths.h"
#include "support/TestService.h"
#include "support/Ui.h"
#include "support/WideText.h"

#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

using hostbed::HostBed;
using hostbed::HostSettings;
using testbed::TestService;

namespace {

// Long enough for the periodic path (an enumeration every 2 s) on a loaded
// machine.
constexpr DWORD kChangeBound = 20000;

HostSettings WithExtension()
{
    HostSettings settings;
    settings.addExtension = true;
    settings.computers = {"SERVER1"};
    return settings;
}

std::vector<std::string> Names(HostBed& bed, CPanel& panel)
{
    std::vector<std::string> names;
    bed.OnUi([&] {
        for (const PanelEntry& entry : panel.m_Entries)
            names.emplace_back(testbed::A(entry.fd.cFileName));
    });
    return names;
}

bool Shows(HostBed& bed, CPanel& panel, const std::string& name)
{
    for (const std::string& entry : Names(bed, panel)) {
        if (entry == name)
            return true;
    }
    return false;
}

bool ShowsService(HostBed& bed, CPanel& panel, const std::string& displayName)
{
    for (const std::string& entry : Names(bed, panel)) {
        if (entry.rfind(displayName + ".", 0) == 0)
            return true;
    }
    return false;
}

int ThreadCount()
{
    HANDLE hSnap = ::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (hSnap == INVALID_HANDLE_VALUE)
        return -1;
    int n = 0;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL ok = ::Thread32First(hSnap, &entry); ok; ok = ::Thread32Next(hSnap, &entry)) {
        if (entry.th32OwnerProcessID == ::GetCurrentProcessId())
            ++n;
    }
    ::CloseHandle(hSnap);
    return n;
}

// The right panel away from the plugin (on the bed's own folder), so that
// nothing is watched until a test shows a folder of the plugin again.
void LeavePlugin(HostBed& bed)
{
    bed.OnUi([&] { bed.Frame().Right().ShowLocal(testbed::W(bed.Folder().Path())); });
}

void ShowPlugin(HostBed& bed, CPanel& panel, const char* path)
{
    bed.OnUi([&] { panel.ShowPlugin(testbed::W(path)); });
}

} // namespace

TEST(LivePanel, StatesChangedFromOutsideRereadThePanelOncePerChange)
{
    TestService service("--start-pending 300 --pause-pending 300 --stop-pending 300", "live");
    ASSERT_TRUE(service.valid());
    HostBed bed(WithExtension());
    ASSERT_TRUE(bed.Ready());
    CPanel& right = bed.Frame().Right();
    bed.FocusPanel(right);
    ASSERT_TRUE(Shows(bed, right, service.DisplayName() + ".Stopped"));

    struct Step {
        const char* what;
        std::function<bool()> change;
        const char* extension;
    };
    const Step steps[] = {
        {"start", [&] { return service.Start(); }, ".Running"},
        {"pause", [&] { return service.Control(SERVICE_CONTROL_PAUSE) == 0; }, ".Paused"},
        {"continue", [&] { return service.Control(SERVICE_CONTROL_CONTINUE) == 0; }, ".Running"},
        {"stop", [&] { return service.Control(SERVICE_CONTROL_STOP) == 0; }, ".Stopped"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const int nBefore = bed.Rereads();
        ASSERT_TRUE(step.change());
        // Each reread shows the state of its moment; the last one shows the
        // state the change ends in.
        EXPECT_TRUE(testbed::WaitUntil(
            [&] { return bed.Rereads() > nBefore && Shows(bed, right, service.DisplayName() + step.extension); },
            kChangeBound))
            << "no reread showed the service " << step.extension << " after " << bed.Rereads() - nBefore
            << " rereads";
        // A pending state and the state after it are two changes at most:
        // the rereads are coalesced, never one per poll.
        EXPECT_LE(bed.Rereads() - nBefore, 3);
    }
}

TEST(LivePanel, ServicesCreatedAndDeletedFromOutsideAppearAndGo)
{
    HostBed bed(WithExtension());
    ASSERT_TRUE(bed.Ready());
    CPanel& right = bed.Frame().Right();
    bed.FocusPanel(right);
    std::string displayName;
    {
        const int nBefore = bed.Rereads();
        TestService created("", "livenew");
        ASSERT_TRUE(created.valid());
        displayName = created.DisplayName();
        EXPECT_TRUE(testbed::WaitUntil(
            [&] { return bed.Rereads() > nBefore && ShowsService(bed, right, displayName); }, kChangeBound))
            << "the service created from outside was not listed; after a reread: "
            << [&] { bed.Reread(); return ShowsService(bed, right, displayName); }();
        // Deleted as it goes out of scope, as another tool deletes it.
    }
    EXPECT_TRUE(testbed::WaitUntil([&] { return !ShowsService(bed, right, displayName); }, kChangeBound))
        << "the service deleted from outside is still listed";
}

TEST(LivePanel, NothingChangedNothingReread)
{
    HostBed bed(WithExtension());
    ASSERT_TRUE(bed.Ready());
    bed.FocusPanel(bed.Frame().Right());
    // The watch is up once a change would be seen; several enumerations of
    // the periodic path pass in this time.
    ::Sleep(1000);
    const int nBefore = bed.Rereads();
    const DWORD dwStart = ::GetTickCount();
    while (::GetTickCount() - dwStart < 5000) {
        ::Sleep(250);
        ASSERT_EQ(bed.Rereads(), nBefore) << "reread while no service changed";
    }
}

TEST(LivePanel, APanelThatIsNotActiveIsRereadWhenItBecomesActive)
{
    TestService service("", "liveinactive");
    ASSERT_TRUE(service.valid());
    HostSettings settings = WithExtension();
    settings.leftPluginPath = "\\";
    HostBed bed(settings);
    ASSERT_TRUE(bed.Ready());
    CPanel& left = bed.Frame().Left();
    // The active panel shows a folder of the disk: only the left one shows
    // the services.
    LeavePlugin(bed);
    bed.FocusPanel(bed.Frame().Right());
    ASSERT_TRUE(Shows(bed, left, service.DisplayName() + ".Stopped"));
    ::Sleep(500);
    const int nBefore = bed.Rereads();
    ASSERT_TRUE(service.Start());
    ASSERT_TRUE(service.WaitForState(SERVICE_RUNNING));
    // Past the periodic path's enumeration and the coalescing: still nothing
    // reread, the host would reread the wrong panel.
    ::Sleep(3000);
    EXPECT_EQ(bed.Rereads(), nBefore) << "a reread while the panel that changed was not active";
    EXPECT_TRUE(Shows(bed, left, service.DisplayName() + ".Stopped"));

    bed.FocusPanel(left);
    EXPECT_TRUE(testbed::WaitUntil(
        [&] { return bed.Rereads() > nBefore && Shows(bed, left, service.DisplayName() + ".Running"); }, 5000))
        << "the panel was not reread when it became active";
    EXPECT_EQ(bed.Rereads(), nBefore + 1);
}

TEST(LivePanel, WatchesEndWithTheirFolder)
{
    HostBed bed(WithExtension());
    ASSERT_TRUE(bed.Ready());
    LeavePlugin(bed);
    // Nothing of the plugin shown: the threads the bed has by itself.
    ASSERT_TRUE(testbed::WaitUntil(
        [&] {
            static int nLast = -1;
            int n = ThreadCount();
            bool bSteady = n == nLast;
            nLast = n;
            return bSteady;
        },
        10000));
    const int nAlone = ThreadCount();
    ShowPlugin(bed, bed.Frame().Right(), "\\");
    EXPECT_TRUE(testbed::WaitUntil([&] { return ThreadCount() > nAlone; }, 5000)) << "nothing watched the root";
    // Another folder of the plugin: the local computer's watch ends, the
    // computer's starts.
    ShowPlugin(bed, bed.Frame().Right(), "\\SERVER1");
    ::Sleep(500);
    LeavePlugin(bed);
    EXPECT_TRUE(testbed::WaitUntil([&] { return ThreadCount() <= nAlone; }, 10000))
        << ThreadCount() << " threads, " << nAlone << " before the folder was shown";
}

namespace {

// The watch's connections to SERVER1 (those that enumerate, from a thread
// other than the host's) wait here until released; the listing's own and
// the cells' go through.
std::atomic<DWORD> g_dwHostThread{0};
std::atomic<int> g_nHung{0};
HANDLE g_hRelease = nullptr;
decltype(&::OpenSCManagerW) g_pfnOpen = nullptr;

SC_HANDLE WINAPI HangingOpen(LPCWSTR pszComputer, LPCWSTR pszDatabase, DWORD dwAccess)
{
    if (pszComputer && *pszComputer && ::GetCurrentThreadId() != g_dwHostThread &&
        (dwAccess & SC_MANAGER_ENUMERATE_SERVICE)) {
        ++g_nHung;
        ::WaitForSingleObject(g_hRelease, INFINITE);
    }
    return g_pfnOpen(pszComputer, pszDatabase, dwAccess);
}

std::atomic<int> g_nSubscribed{0};
DWORD WINAPI RecordingSubscribe(SC_HANDLE, int, void*, void*, void** ppSubscription)
{
    ++g_nSubscribed;
    if (ppSubscription)
        *ppSubscription = nullptr;
    return ERROR_CALL_NOT_IMPLEMENTED;
}

} // namespace

TEST(LivePanel, TheModuleUnloadsWhileARemoteComputerHangs)
{
    g_hRelease = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
    g_nHung = 0;
    std::string copy;
    {
        auto bed = std::make_unique<HostBed>(WithExtension());
        ASSERT_TRUE(bed->Ready());
        g_dwHostThread = bed->ThreadId();
        char path[MAX_PATH] = {};
        ASSERT_TRUE(::GetModuleFileNameA(bed->Module(), path, MAX_PATH));
        copy = path;
        auto patch = std::make_unique<testbed::ImportPatch>(bed->Module(), "advapi32.dll", "OpenSCManagerW",
                                                            reinterpret_cast<const void*>(&HangingOpen));
        ASSERT_TRUE(patch->active());
        g_pfnOpen = patch->original<decltype(&::OpenSCManagerW)>();
        ShowPlugin(*bed, bed->Frame().Right(), "\\SERVER1");
        ASSERT_TRUE(testbed::WaitUntil([] { return g_nHung > 0; }, 10000)) << "the watch never called";
        // The host unloads the module as the file manager does: nothing
        // waits for the computer.
        const DWORD dwStart = ::GetTickCount();
        bed.reset();
        EXPECT_LT(::GetTickCount() - dwStart, 10000u) << "the host waited for the hung computer";
        // Still mapped for the thread in the call, which holds it.
        EXPECT_NE(::GetModuleHandleA(copy.c_str()), nullptr);
        patch.reset();
    }
    ::SetEvent(g_hRelease);
    EXPECT_TRUE(testbed::WaitUntil([&] { return ::GetModuleHandleA(copy.c_str()) == nullptr; }, 10000))
        << "the module stayed loaded after the call returned";
    ::CloseHandle(g_hRelease);
    g_hRelease = nullptr;
}

TEST(LivePanel, TheWindows8SubscriptionIsNeverCalledUnderWine)
{
    struct Case {
        const char* what;
        bool pretendWindows;
        int expected;
    };
    for (const Case& c : {Case{"Wine as it is", false, 0}, Case{"without wine_get_version", true, 1}}) {
        SCOPED_TRACE(c.what);
        g_nSubscribed = 0;
        HostBed bed(WithExtension());
        ASSERT_TRUE(bed.Ready());
        LeavePlugin(bed);
        testbed::ProcAddressPatch subscribe(bed.Module(), "SubscribeServiceChangeNotifications",
                                            reinterpret_cast<const void*>(&RecordingSubscribe));
        ASSERT_TRUE(subscribe.active());
        std::unique_ptr<testbed::ProcAddressPatch> windows;
        if (c.pretendWindows)
            windows = std::make_unique<testbed::ProcAddressPatch>(bed.Module(), "wine_get_version", nullptr);
        ShowPlugin(bed, bed.Frame().Right(), "\\");
        if (c.expected) {
            EXPECT_TRUE(testbed::WaitUntil([] { return g_nSubscribed > 0; }, 5000));
        } else {
            // The watch is up once its first enumeration ran.
            ::Sleep(1500);
            EXPECT_EQ(g_nSubscribed, 0) << "the subscription was called under Wine";
        }
        LeavePlugin(bed);
        ::Sleep(300);
    }
}
