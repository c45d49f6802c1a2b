// The icons that do not depend on a service's state: the pseudo entry, the
// computer folders, the large service icon, and what gets the host's own.
#include "icons/IconTestBed.h"
#include "res/resource.h"

#include <gtest/gtest.h>

namespace {

constexpr char kComputer[] = "ICONTEST-SRV1";
// A value the plugin must leave alone when it hands out no icon.
const HICON kUntouched = reinterpret_cast<HICON>(static_cast<INT_PTR>(0x5A5A));

class FixedIcons : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_Plugin.loaded()); }
    // The module's shared icon, the one LoadIcon hands everybody.
    HICON Shared(WORD id) const { return ::LoadIconA(m_Plugin.Module(), MAKEINTRESOURCEA(id)); }

    icontest::PluginCopy m_Plugin{{kComputer}};
};

TEST_F(FixedIcons, PseudoEntryAndComputerFoldersGetTheirOwnIcons)
{
    const std::string computer = std::string("\\") + kComputer;
    const struct {
        std::string path;
        int flags;
        WORD id;
    } cases[] = {
        {"\\#Remote computer. ", FS_ICONFLAG_SMALL, IDI_REMOTE_SMALL},
        {"\\#Remote computer. ", 0, IDI_REMOTE_BIG},
        // Only bit value 1 asks for the small icon.
        {"\\#Remote computer. ", 2, IDI_REMOTE_BIG},
        {"\\#Remote computer. ", 3, IDI_REMOTE_SMALL},
        {computer, 0, IDI_COMPUTER},
        {computer, FS_ICONFLAG_SMALL, IDI_COMPUTER},
        {computer + "\\", FS_ICONFLAG_SMALL, IDI_COMPUTER},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path + " flags " + std::to_string(c.flags));
        HICON icon = kUntouched;
        EXPECT_EQ(m_Plugin.CustomIcon(c.path, c.flags, icon), FS_ICON_EXTRACTED);
        EXPECT_EQ(icon, Shared(c.id));
        EXPECT_NE(icon, nullptr);
    }
}

TEST_F(FixedIcons, LargeIconOfAnyServiceNameIsTheServiceIcon)
{
    for (const char* path : {"\\Some service. ", "\\Some service . ", "\\ICONTEST-SRV1\\Some service. "}) {
        SCOPED_TRACE(path);
        HICON icon = kUntouched;
        EXPECT_EQ(m_Plugin.CustomIcon(path, 0, icon), FS_ICON_EXTRACTED);
        EXPECT_EQ(icon, Shared(IDI_SERVICE));
    }
}

TEST_F(FixedIcons, RootAndUnlistedServicesGetTheHostsDefault)
{
    const struct {
        const char* path;
        int flags;
    } cases[] = {
        {"\\", 0},
        {"\\", FS_ICONFLAG_SMALL},
        {"", FS_ICONFLAG_SMALL},
        // Nothing listed yet, and a name no listing holds.
        {"\\No such service. ", FS_ICONFLAG_SMALL},
        {"\\No such service.Start pending", FS_ICONFLAG_SMALL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        HICON icon = kUntouched;
        EXPECT_EQ(m_Plugin.CustomIcon(c.path, c.flags, icon), FS_ICON_USEDEFAULT);
        EXPECT_EQ(icon, kUntouched);
    }
}

} // namespace
