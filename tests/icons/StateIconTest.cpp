// Small service icons show the state: the service icon with a badge in its
// lower right quarter, one icon per state group, composed once and destroyed
// with the module.
#include "icons/IconTestBed.h"
#include "res/resource.h"
#include "support/TestService.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>

namespace {

using testbed::TestService;

// Creates test services, brings them into known states, lists them through a loaded copy of the
// plugin and compares the icon handles and pixels it hands back. The settled services are made
// once and shared by the fixture's tests, while each of those tests loads its own plugin copy.
// Entry paths come from the last listing, so a service has to exist before List runs, and List has
// to run before an icon is asked for. The last test does without the fixture and unloads the
// module itself.
const HICON kUntouched = reinterpret_cast<HICON>(static_cast<INT_PTR>(0x5A5A));

// One test service per state group, brought into its settled state.
struct StateCase {
    const char* tag;
    const char* args;
    DWORD state;
    WORD badge;
};
// The order matters: s_Services is filled in the same order, and the pending cases refer to these
// rows by index.
const StateCase kStates[] = {
    {"icorun", "", SERVICE_RUNNING, IDI_BADGE_RUNNING},
    {"icopause", "", SERVICE_PAUSED, IDI_BADGE_PAUSED},
    {"icostop", "", SERVICE_STOPPED, IDI_BADGE_STOPPED},
};

// Pausing and stopping both start from a running service, so those targets wait for
// SERVICE_RUNNING before the control is sent. SERVICE_START_PENDING has to be waited for before
// that step, as such a service is not running yet. A stopped target is not started at all.
bool BringInto(TestService& service, DWORD state)
{
    if (state == SERVICE_STOPPED)
        return service.WaitForState(SERVICE_STOPPED);
    if (!service.Start())
        return false;
    if (state == SERVICE_START_PENDING)
        return service.WaitForState(state);
    if (!service.WaitForState(SERVICE_RUNNING))
        return false;
    if (state == SERVICE_RUNNING)
        return true;
    DWORD control = state == SERVICE_STOP_PENDING ? SERVICE_CONTROL_STOP : SERVICE_CONTROL_PAUSE;
    return service.Control(control) == 0 && service.WaitForState(state);
}

// A service whose process is ended in a pending state takes Wine's service
// manager seconds to notice: those that accept it are stopped first.
void StopBeforeRemoval(TestService& service)
{
    // Only an accepted control is worth waiting for; a service that refuses it is left as it is,
    // without the five second wait.
    if (service.Control(testbed::kControlQuit) == 0)
        service.WaitForState(SERVICE_STOPPED, 5000);
}

class StateIcons : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_bReady = true;
        for (const StateCase& c : kStates) {
            s_Services.push_back(std::make_unique<TestService>(c.args, c.tag));
            // After one failure the remaining services are still created but no longer started, so
            // the indexes keep matching kStates. The flag carries the result to SetUp, where it
            // fails each test.
            s_bReady = s_bReady && s_Services.back()->valid() && BringInto(*s_Services.back(), c.state);
        }
    }
    static void TearDownTestSuite()
    {
        for (const auto& service : s_Services)
            StopBeforeRemoval(*service);
        s_Services.clear();
    }

    void SetUp() override
    {
        ASSERT_TRUE(s_bReady) << "the test services did not reach their states";
        ASSERT_TRUE(m_Plugin.loaded());
        m_Plugin.List();
    }

    // The small icon of the i-th service of kStates, null when none.
    HICON SmallIcon(size_t i) { return SmallIcon(*s_Services[i]); }
    // Uses the plugin's last listing. A missing entry is reported with EXPECT because ASSERT needs
    // a function returning void; the request is still made then, with an empty path.
    HICON SmallIcon(const TestService& service)
    {
        std::string path = m_Plugin.EntryPath(service.DisplayName());
        EXPECT_FALSE(path.empty()) << service.DisplayName() << " is not listed";
        HICON icon = kUntouched;
        if (m_Plugin.CustomIcon(path, FS_ICONFLAG_SMALL, icon) != FS_ICON_EXTRACTED)
            return nullptr;
        return icon;
    }

    static inline std::vector<std::unique_ptr<TestService>> s_Services;
    static inline bool s_bReady = false;
    // A new fixture object is built for each test, so no test sees icons another one's module has
    // composed.
    icontest::PluginCopy m_Plugin;
};

// Makes 3 rounds of 20 asks for 3 services, 180 requests in all, which must yield just three
// handles.
TEST_F(StateIcons, OneIconPerStateGroupHoweverOftenAsked)
{
    std::map<WORD, HICON> byBadge;
    std::set<HICON> seen;
    for (int round = 0; round < 3; ++round) {
        // The first round uses the listing made in SetUp; the later ones list again, so the
        // handles must also stay the same across listings.
        if (round)
            m_Plugin.List();
        for (int ask = 0; ask < 20; ++ask) {
            for (size_t i = 0; i < std::size(kStates); ++i) {
                SCOPED_TRACE(kStates[i].tag);
                HICON icon = SmallIcon(i);
                ASSERT_NE(icon, nullptr);
                // emplace keeps an entry that is already there and returns it, so every later
                // handle is compared with the first one for that badge.
                auto known = byBadge.emplace(kStates[i].badge, icon);
                EXPECT_EQ(known.first->second, icon);
                seen.insert(icon);
            }
        }
    }
    EXPECT_EQ(byBadge.size(), 3u);
    // The map would also hold three entries if all badges shared one handle; the set shows that
    // the handles differ.
    EXPECT_EQ(seen.size(), 3u);
    for (HICON icon : seen) {
        ICONINFO info = {};
        // Succeeds only while the handle is a live icon. The two bitmaps it returns are copies
        // that the caller has to delete.
        ASSERT_TRUE(::GetIconInfo(icon, &info));
        ::DeleteObject(info.hbmColor);
        ::DeleteObject(info.hbmMask);
    }
}

// The pending times of 600000 ms far outlast the test. Equal handles prove that a pending state
// uses the very icon of its settled group, not a second one that looks alike.
TEST_F(StateIcons, PendingStatesShowTheBadgeOfTheirGroup)
{
    const struct {
        const char* tag;
        const char* args;
        DWORD state;
        size_t group; // index into kStates
    } cases[] = {
        {"icostartp", "--start-pending 600000", SERVICE_START_PENDING, 0},
        {"icopausep", "--pause-pending 600000", SERVICE_PAUSE_PENDING, 1},
        {"icostopp", "--stuck-stop", SERVICE_STOP_PENDING, 2},
    };
    std::vector<std::unique_ptr<TestService>> pending;
    for (const auto& c : cases) {
        pending.push_back(std::make_unique<TestService>(c.args, c.tag));
        ASSERT_TRUE(pending.back()->valid() && BringInto(*pending.back(), c.state)) << c.tag;
    }
    // The listing from SetUp is older than these services, so they have no entry path until this
    // one.
    m_Plugin.List();
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].tag);
        HICON settled = SmallIcon(cases[i].group);
        EXPECT_NE(settled, nullptr);
        EXPECT_EQ(SmallIcon(*pending[i]), settled);
    }
    for (const auto& service : pending)
        StopBeforeRemoval(*service);
}

TEST_F(StateIcons, LargeIconDoesNotShowTheState)
{
    // LoadIcon returns the same shared handle for the same module and resource, so comparing
    // handles is enough and the icon must not be destroyed here.
    HICON service = ::LoadIconA(m_Plugin.Module(), MAKEINTRESOURCEA(IDI_SERVICE));
    for (const auto& s : s_Services) {
        HICON icon = kUntouched;
        EXPECT_EQ(m_Plugin.CustomIcon(m_Plugin.EntryPath(s->DisplayName()), 0, icon), FS_ICON_EXTRACTED);
        EXPECT_EQ(icon, service) << s->DisplayName();
    }
}

TEST_F(StateIcons, BadgeCoversTheLowerRightQuarterOfTheServiceIcon)
{
    HICON base = icontest::LoadOwnSizeIcon(m_Plugin.Module(), IDI_SERVICE_BASE);
    icontest::IconPixels basePixels;
    ASSERT_TRUE(icontest::ReadIconPixels(base, basePixels));
    ::DestroyIcon(base);
    ASSERT_EQ(basePixels.width, 16);
    ASSERT_EQ(basePixels.height, 16);

    for (size_t i = 0; i < std::size(kStates); ++i) {
        SCOPED_TRACE(kStates[i].tag);
        HICON badge = icontest::LoadOwnSizeIcon(m_Plugin.Module(), kStates[i].badge);
        icontest::IconPixels badgePixels, composed;
        ASSERT_TRUE(icontest::ReadIconPixels(badge, badgePixels));
        ::DestroyIcon(badge);
        ASSERT_EQ(badgePixels.width, 8);
        // This handle belongs to the plugin, unlike the base and badge icons loaded above, so it
        // is not destroyed here.
        ASSERT_TRUE(icontest::ReadIconPixels(SmallIcon(i), composed));
        ASSERT_EQ(composed.width, 16);
        ASSERT_EQ(composed.height, 16);

        int badgePixelsShown = 0, wrong = 0;
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x) {
                // Pixel (10,12) takes badge pixel (2,4), while (7,12) stays with the base. The
                // range tests come first so that no negative badge coordinate is read. Where the
                // badge is transparent, the base pixel and its own transparency must show through.
                bool fromBadge = x >= 8 && y >= 8 && !badgePixels.TransparentAt(x - 8, y - 8);
                DWORD want = fromBadge ? badgePixels.ColourAt(x - 8, y - 8) : basePixels.ColourAt(x, y);
                bool wantClear = fromBadge ? false : basePixels.TransparentAt(x, y);
                if (composed.ColourAt(x, y) != want || composed.TransparentAt(x, y) != wantClear) {
                    // Every mismatch is counted, but only the first three are printed.
                    if (++wrong <= 3)
                        ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << composed.ColourAt(x, y)
                                      << " instead of " << want;
                }
                badgePixelsShown += fromBadge;
            }
        }
        EXPECT_EQ(wrong, 0);
        // The badge fills most of its quarter.
        EXPECT_GE(badgePixelsShown, 40);
    }
}

TEST_F(StateIcons, ContinuePendingGetsTheHostsDefault)
{
    TestService service("--pause-pending 2000", "icocont");
    ASSERT_TRUE(service.valid());
    ASSERT_TRUE(service.Start());
    // The pending state lasts two seconds: a round whose listing may have
    // seen the service after it is tried again.
    bool bSeen = false;
    for (int attempt = 0; attempt < 3 && !bSeen; ++attempt) {
        // On a retry the service may still be continuing from the previous attempt, and it has to
        // be running again before it is paused.
        ASSERT_TRUE(service.WaitForState(SERVICE_RUNNING));
        ASSERT_EQ(service.Control(SERVICE_CONTROL_PAUSE), 0u);
        ASSERT_TRUE(service.WaitForState(SERVICE_PAUSED));
        ASSERT_EQ(service.Control(SERVICE_CONTROL_CONTINUE), 0u);
        if (!service.WaitForState(SERVICE_CONTINUE_PENDING, 1000))
            continue;
        m_Plugin.List();
        std::string path = m_Plugin.EntryPath(service.DisplayName());
        HICON icon = kUntouched;
        int result = m_Plugin.CustomIcon(path, FS_ICONFLAG_SMALL, icon);
        // Checked after the listing and the request: if the service is still pending now, it was
        // pending during both, and the result can be judged.
        if (service.State() != SERVICE_CONTINUE_PENDING)
            continue;
        bSeen = true;
        EXPECT_FALSE(path.empty());
        EXPECT_EQ(result, FS_ICON_USEDEFAULT);
        // The default is the host's to draw, so the handle passed in must come back unchanged.
        EXPECT_EQ(icon, kUntouched);
    }
    EXPECT_TRUE(bSeen) << "the service never stayed in continue pending through a listing";
    service.WaitForState(SERVICE_RUNNING);
    StopBeforeRemoval(service);
}

TEST(StateIconLifetime, ComposedIconsAreDestroyedWithTheModule)
{
    TestService service("", "icogone");
    ASSERT_TRUE(service.valid());
    icontest::PluginCopy plugin;
    ASSERT_TRUE(plugin.loaded());
    plugin.List();
    HICON icon = nullptr;
    ASSERT_EQ(plugin.CustomIcon(plugin.EntryPath(service.DisplayName()), FS_ICONFLAG_SMALL, icon),
              FS_ICON_EXTRACTED);
    // Shows that the handle is alive before the unload, so the failure afterwards can only come
    // from the module's going.
    ICONINFO info = {};
    ASSERT_TRUE(::GetIconInfo(icon, &info));
    ::DeleteObject(info.hbmColor);
    ::DeleteObject(info.hbmMask);

    plugin.Unload();
    EXPECT_FALSE(::GetIconInfo(icon, &info));
}

} // namespace
