// The hot keys in the plugin's panel of the host program, typed as a user
// types them, against real test services.
#include "hostbed/HostBed.h"
#include "support/Paths.h"
#include "support/TestService.h"
#include "support/WideText.h"

#include <gtest/gtest.h>

#include <memory>

using hostbed::HostBed;
using hostbed::HostSettings;
using testbed::TestService;

namespace {

// The display names of the right panel's services, in panel order, among
// those given.
std::vector<std::string> InPanelOrder(HostBed& bed, const std::vector<const TestService*>& services)
{
    std::vector<std::string> order;
    // The entries belong to the host's thread, so they are read there.
    bed.OnUi([&] {
        for (const PanelEntry& entry : bed.Frame().Right().m_Entries) {
            for (const TestService* service : services) {
                const std::string& name = service->DisplayName();
                const std::string entryName = testbed::A(entry.fd.cFileName);
                // The name must be followed by a space or a dot, so a service X1 matches the
                // entries "X1 ..." and "X1.ext" but not "X10". An entry that is the bare name is
                // not matched.
                if (entryName.compare(0, name.size(), name) == 0 && entryName.size() > name.size() &&
                    (entryName[name.size()] == ' ' || entryName[name.size()] == '.'))
                    order.push_back(name);
            }
        }
    });
    return order;
}

// Builds the expected progress messages, such as "Starting X" for the name X, in the order given.
std::vector<std::string> Prefixed(const char* prefix, const std::vector<std::string>& names)
{
    std::vector<std::string> out;
    for (const std::string& name : names)
        out.push_back(prefix + name);
    return out;
}

} // namespace

TEST(HotKeys, StartKeyStartsTheSelectedServicesInPanelOrderThenRereadsOnce)
{
    TestService a("--start-pending 300", "hka"), b("--start-pending 300", "hkb"), c("--start-pending 300", "hkc");
    ASSERT_TRUE(a.valid() && b.valid() && c.valid());
    HostBed bed;
    ASSERT_TRUE(bed.Ready());
    bed.Mark({a.DisplayName(), b.DisplayName(), c.DisplayName()});
    std::vector<std::string> order = InPanelOrder(bed, {&a, &b, &c});
    ASSERT_EQ(order.size(), 3u);
    bed.FocusPanel(bed.Frame().Right());
    bed.ClearSeen();

    hostbed::ProgressRecorder progress;
    bed.Type(VK_F5);
    ASSERT_TRUE(bed.Settle());
    for (TestService* s : {&a, &b, &c})
        EXPECT_EQ(s->State(), static_cast<DWORD>(SERVICE_RUNNING)) << s->DisplayName();
    EXPECT_EQ(progress.Messages(), Prefixed("Starting ", order));
    // The key's own reread, and at most one of the live panel's when a
    // state settled after it.
    EXPECT_GE(bed.Rereads(), 1);
    EXPECT_LE(bed.Rereads(), 2);
}

namespace {

// Only a press counts. A release alone does not mean that the host was given the key to act on.
bool HostGot(HostBed& bed, WPARAM vk)
{
    for (const hostbed::SeenKey& key : bed.HostKeys()) {
        if (key.vk == vk && !key.bUp)
            return true;
    }
    return false;
}

// Types the key and expects the host, not the plugin, to have handled it.
void ExpectPassedOn(HostBed& bed, WORD vk, BYTE modifiers = 0)
{
    bed.ClearSeen();
    bed.Type(vk, modifiers);
    // A failure here leaves only this helper, and the calling test goes on.
    ASSERT_TRUE(bed.Settle());
    EXPECT_TRUE(HostGot(bed, vk)) << "the host did not get key " << vk;
    EXPECT_EQ(bed.Rereads(), 0) << "the plugin acted on key " << vk;
}

void StartAndWait(TestService& service)
{
    ASSERT_TRUE(service.Start());
    ASSERT_TRUE(service.WaitForState(SERVICE_RUNNING));
}

} // namespace

TEST(HotKeys, StopAndRestart)
{
    struct Case {
        const char* what;
        WORD key;
        std::vector<std::string> progress; // before the display name
    } cases[] = {
        {"stop key", VK_F6, {"Stopping "}},
        {"restart key", VK_F8, {"Stopping ", "Starting "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestService service("--start-pending 200 --stop-pending 200", "hkr");
        ASSERT_TRUE(service.valid());
        StartAndWait(service);
        HostBed bed;
        ASSERT_TRUE(bed.Ready());
        bed.Mark({service.DisplayName()});
        bed.FocusPanel(bed.Frame().Right());
        bed.ClearSeen();
        hostbed::ProgressRecorder progress;
        bed.Type(c.key);
        ASSERT_TRUE(bed.Settle());
        std::vector<std::string> expected;
        for (const std::string& verb : c.progress)
            expected.push_back(verb + service.DisplayName());
        EXPECT_EQ(progress.Messages(), expected);
        EXPECT_EQ(service.State(), static_cast<DWORD>(c.key == VK_F6 ? SERVICE_STOPPED : SERVICE_RUNNING));
        // The key's own reread, and at most one of the live panel's when a
        // state settled after it (the panel then showed a pending one).
        EXPECT_GE(bed.Rereads(), 1);
        EXPECT_LE(bed.Rereads(), 2);
        EXPECT_FALSE(HostGot(bed, c.key)) << "a key the plugin took reached the host";
    }
}

TEST(HotKeys, RestartWhoseStopIsRefusedShowsOneErrorAndNoStart)
{
    TestService service("--refuse-stop", "hkrefuse");
    ASSERT_TRUE(service.valid());
    StartAndWait(service);
    HostBed bed;
    ASSERT_TRUE(bed.Ready());
    bed.Mark({service.DisplayName()});
    bed.FocusPanel(bed.Frame().Right());
    hostbed::ProgressRecorder progress;
    // The error box needs someone to press OK; without that it would stay open and the restart
    // would not return.
    hostbed::BoxAnswerer boxes(bed.ThreadId());
    bed.Type(VK_F8);
    ASSERT_TRUE(bed.Settle());
    EXPECT_EQ(boxes.Texts().size(), 1u);
    // rfind from position 0 finds the prefix only at the very start, so this is a "begins with"
    // test.
    for (const std::string& message : progress.Messages())
        EXPECT_NE(message.rfind("Starting ", 0), 0u) << "a start was tried: " << message;
    EXPECT_EQ(service.State(), static_cast<DWORD>(SERVICE_RUNNING));
}

TEST(HotKeys, SameKeyTogglesRunningAndStoppedLeavesPausedAndPassesTheStopKeyOn)
{
    TestService running("", "hkrun"), stopped("", "hkstop"), paused("", "hkpause");
    ASSERT_TRUE(running.valid() && stopped.valid() && paused.valid());
    StartAndWait(running);
    StartAndWait(paused);
    ASSERT_EQ(paused.Control(SERVICE_CONTROL_PAUSE), 0u);
    ASSERT_TRUE(paused.WaitForState(SERVICE_PAUSED));

    HostSettings settings;
    settings.sameKey = true;
    HostBed bed(settings);
    ASSERT_TRUE(bed.Ready());
    bed.Mark({running.DisplayName(), stopped.DisplayName(), paused.DisplayName()});
    bed.FocusPanel(bed.Frame().Right());
    hostbed::BoxAnswerer boxes(bed.ThreadId());
    bed.ClearSeen();
    bed.Type(VK_F5);
    ASSERT_TRUE(bed.Settle());
    EXPECT_EQ(running.State(), static_cast<DWORD>(SERVICE_STOPPED));
    EXPECT_EQ(stopped.State(), static_cast<DWORD>(SERVICE_RUNNING));
    EXPECT_EQ(paused.State(), static_cast<DWORD>(SERVICE_PAUSED));
    EXPECT_TRUE(boxes.Texts().empty()) << boxes.Texts().front();
    // The key's own reread, and at most one of the live panel's when a
    // state settled after it (the panel then showed a pending one).
    EXPECT_GE(bed.Rereads(), 1);
    EXPECT_LE(bed.Rereads(), 2);

    // The stop key is not the plugin's then: the host gets it.
    ExpectPassedOn(bed, VK_F6);
    EXPECT_EQ(stopped.State(), static_cast<DWORD>(SERVICE_RUNNING));
}

TEST(HotKeys, KeysOutsideThePluginsPanelOrWithOtherModifiersReachTheHost)
{
    TestService service("", "hkpass");
    ASSERT_TRUE(service.valid());
    HostSettings settings;
    settings.hkStart = MAKEWORD('S', hostbed::kCtrl);
    HostBed bed(settings);
    ASSERT_TRUE(bed.Ready());
    bed.Mark({service.DisplayName()});

    struct Case {
        const char* where;
        std::function<void()> focus;
        WORD key;
        BYTE modifiers;
    } cases[] = {
        {"the other panel", [&] { bed.FocusPanel(bed.Frame().Left()); }, 'S', hostbed::kCtrl},
        {"the command line", [&] { bed.FocusCommandLine(); }, 'S', hostbed::kCtrl},
        {"an extra modifier", [&] { bed.FocusPanel(bed.Frame().Right()); }, 'S', hostbed::kCtrl | hostbed::kShift},
        {"no modifier", [&] { bed.FocusPanel(bed.Frame().Right()); }, 'S', 0},
        {"a local folder named as the plugin",
         [&] {
             bed.OnUi([&] { ::SetWindowTextA(bed.Frame().Right().m_hCaption, "C:\\Tools\\Corvel\\*.*"); });
             bed.FocusPanel(bed.Frame().Right());
         },
         'S', hostbed::kCtrl},
        {"a caption in capitals",
         [&] {
             bed.OnUi([&] { ::SetWindowTextA(bed.Frame().Right().m_hCaption, "\\\\\\CORVEL\\*.*"); });
             bed.FocusPanel(bed.Frame().Right());
         },
         'S', hostbed::kCtrl},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        c.focus();
        ExpectPassedOn(bed, c.key, c.modifiers);
        EXPECT_EQ(service.State(), static_cast<DWORD>(SERVICE_STOPPED));
    }
    // The same key in the plugin's own panel is the plugin's.
    bed.Reread();
    bed.Mark({service.DisplayName()});
    bed.FocusPanel(bed.Frame().Right());
    bed.Type('S', hostbed::kCtrl);
    EXPECT_TRUE(service.WaitForState(SERVICE_RUNNING));
}

TEST(HotKeys, NoSecondActionOnReleaseOrAutoRepeat)
{
    TestService service("", "hkrepeat");
    ASSERT_TRUE(service.valid());
    HostBed bed;
    ASSERT_TRUE(bed.Ready());
    bed.Mark({service.DisplayName()});
    bed.FocusPanel(bed.Frame().Right());
    hostbed::BoxAnswerer boxes(bed.ThreadId());
    hostbed::ProgressRecorder progress;
    bed.ClearSeen();
    bed.Type(VK_F5, 0, 3);
    ASSERT_TRUE(bed.Settle());
    EXPECT_EQ(service.State(), static_cast<DWORD>(SERVICE_RUNNING));
    EXPECT_EQ(progress.Messages().size(), 1u);
    EXPECT_TRUE(boxes.Texts().empty()) << "a second start: " << boxes.Texts().front();
    // The key's own reread, and at most one of the live panel's when a
    // state settled after it (the panel then showed a pending one).
    EXPECT_GE(bed.Rereads(), 1);
    EXPECT_LE(bed.Rereads(), 2);
    for (const hostbed::SeenKey& key : bed.HostKeys())
        EXPECT_NE(key.vk, static_cast<WPARAM>(VK_F5)) << "half of a taken keystroke reached the host";
}

TEST(HotKeys, AHookInstalledBeforeThePluginsSeesEveryKeyItPasses)
{
    HostBed bed;
    ASSERT_TRUE(bed.Ready());
    bed.FocusPanel(bed.Frame().Right());
    bed.ClearSeen();
    // The cursor stays on the pseudo entry, which no key acts on.
    bed.Type(VK_HOME);
    bed.Type('Q', hostbed::kCtrl);
    bed.Type(VK_F8); // taken: a restart of no service
    ASSERT_TRUE(bed.Settle());
    std::vector<WPARAM> seen;
    for (const hostbed::SeenKey& key : bed.EarlierHookKeys())
        seen.push_back(key.vk);
    for (WPARAM vk : {WPARAM(VK_HOME), WPARAM('Q'), WPARAM(VK_CONTROL)})
        EXPECT_EQ(std::count(seen.begin(), seen.end(), vk), 2) << "press and release of key " << vk;
    EXPECT_EQ(std::count(seen.begin(), seen.end(), WPARAM(VK_F8)), 0) << "the key the plugin took";
    // Its own reread, and at most one of the live panel's after it.
    EXPECT_GE(bed.Rereads(), 1) << "the restart key after a Ctrl combination is still the restart key";
    EXPECT_LE(bed.Rereads(), 2);
}

TEST(HotKeys, UnloadingRestoresTheWindowProcedureAndRemovesTheHook)
{
    HostBed bed;
    ASSERT_TRUE(bed.Ready());
    HWND hMain = bed.Frame().m_hWnd;
    // The procedure the window class was registered with. A window without a subclass has the same
    // one, so it serves as the mark for "restored".
    const LONG_PTR classProc = ::GetClassLongPtrA(hMain, GCLP_WNDPROC);
    // They must differ while the plugin is loaded, or their being equal after the unload would
    // show nothing.
    EXPECT_NE(::GetWindowLongPtrA(hMain, GWLP_WNDPROC), classProc) << "the plugin did not subclass the host";
    bed.OnUi([&] {
        bed.Frame().Left().ClearEntries();
        bed.Frame().Right().ClearEntries();
        bed.Frame().m_Plugin.Unload();
    });
    EXPECT_EQ(::GetModuleHandleA(bed.Folder().File(testbed::ModulePath().substr(
                  testbed::ModulePath().find_last_of('\\') + 1)).c_str()),
              nullptr);
    EXPECT_EQ(::GetWindowLongPtrA(hMain, GWLP_WNDPROC), classProc);
    // A hook left behind would run code that is gone; the host now gets
    // what was the plugin's key, and its menus and commands still work.
    bed.FocusPanel(bed.Frame().Right());
    // F8 is the restart key in the default settings, so before the unload the plugin would have
    // taken it.
    ExpectPassedOn(bed, VK_F8);
    EXPECT_EQ(::SendMessageA(hMain, WM_COMMAND, MAKEWPARAM(0, 0), 0), 0);
}
