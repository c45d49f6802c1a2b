// The panel test and the hot keys against a panel's caption as the file
// manager writes it: three backslashes, the plugin's root, the folder, a
// backslash and the file filter, which is never a computer. Every
// service-manager connection is recorded with the computer it names.
#include "hostbed/HostBed.h"
#include "support/TestService.h"
#include "support/Ui.h"

#include <gtest/gtest.h>

using testbed::TestService;

namespace {

constexpr char kRemote[] = "SERVER1";

bool HostGot(hostbed::HostBed& bed, WPARAM vk)
{
    for (const hostbed::SeenKey& key : bed.HostKeys()) {
        if (key.vk == vk && !key.bUp)
            return true;
    }
    return false;
}

} // namespace

TEST(Captions, TheHotKeysTakeTheComputerFromTheFileManagersCaptionInEitherPanel)
{
    TestService service("", "capkey");
    ASSERT_TRUE(service.valid());
    // The left panel on SERVER1 (listed last), the right one in the root.
    hostbed::TwoComputerBed bed(kRemote);
    ASSERT_TRUE(bed.Ready());
    struct Case {
        const char* caption;
        bool bLeft;
        // The plugin's panel: the keys are the plugin's, on this computer.
        bool bPlugin;
        std::string computer;
    } cases[] = {
        {"\\\\\\Corvel\\*.*", false, true, ""},
        {"\\\\\\Corvel\\SERVER1\\*.*", true, true, kRemote},
        {"\\\\\\Corvel\\*.exe", false, true, ""},
        {"\\\\\\Corvel\\*.txt;*.log", false, true, ""},
        {"\\\\\\Corvel\\SERVER1\\*.exe", true, true, kRemote},
        {"\\\\\\Corvel\\SERVER1\\*.txt;*.log", true, true, kRemote},
        // Not the plugin: a local folder or a share of that name, another
        // plugin whose root begins with ours, the name in other letters.
        {"C:\\Corvel\\*.*", false, false, ""},
        {"C:\\Corvel\\SERVER1\\*.*", true, false, ""},
        {"\\\\Corvel\\SERVER1\\*.*", true, false, ""},
        {"\\\\\\CorvelX\\*.*", false, false, ""},
        {"\\\\\\CorvelX\\SERVER1\\*.*", true, false, ""},
        {"\\\\\\CORVEL\\*.*", false, false, ""},
        {"\\\\\\corvel\\SERVER1\\*.*", true, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        CPanel& panel = c.bLeft ? bed.Frame().Left() : bed.Frame().Right();
        const std::pair<WORD, DWORD> keys[] = {{VK_F5, SERVICE_RUNNING}, {VK_F8, SERVICE_RUNNING},
                                               {VK_F6, SERVICE_STOPPED}};
        for (auto [key, state] : keys) {
            SCOPED_TRACE(testing::Message() << "key " << key);
            // A reread writes the host's own caption again: set after it.
            bed.Mark(panel, {service.DisplayName()});
            bed.OnUi([&] { ::SetWindowTextA(panel.m_hCaption, c.caption); });
            bed.FocusPanel(panel);
            bed.recorder.Clear();
            bed.ClearSeen();
            bed.Type(key);
            ASSERT_TRUE(bed.Settle());
            const std::vector<std::string> computers = bed.recorder.Computers();
            if (!c.bPlugin) {
                EXPECT_TRUE(HostGot(bed, key)) << "the host's key";
                EXPECT_TRUE(computers.empty()) << "a connection for the host's key";
                EXPECT_EQ(service.State(), static_cast<DWORD>(SERVICE_STOPPED));
                break;
            }
            ASSERT_TRUE(service.WaitForState(state)) << "the key did nothing";
            // The live panel rereads once the state has settled, and a
            // reread drops marks whose names changed: let it come before
            // the next key's marks.
            for (DWORD start = ::GetTickCount(); ::GetTickCount() - start < 15000;) {
                const int rereads = bed.Rereads();
                if (!testbed::WaitUntil([&] { return bed.Rereads() != rereads; }, 2500))
                    break;
            }
            EXPECT_FALSE(HostGot(bed, key)) << "the plugin's key reached the host";
            ASSERT_FALSE(computers.empty());
            for (const std::string& computer : computers)
                EXPECT_EQ(computer, c.computer) << "a connection to another computer";
        }
    }
}

TEST(Captions, InTheLocalRootAKeyOnTheComputerFoldersAndThePseudoEntryStartsNothing)
{
    TestService service("", "caproot");
    ASSERT_TRUE(service.valid());
    hostbed::TwoComputerBed bed(kRemote);
    ASSERT_TRUE(bed.Ready());
    CPanel& root = bed.Frame().Right();
    for (WORD key : {VK_F5, VK_F6, VK_F8}) {
        SCOPED_TRACE(testing::Message() << "key " << key);
        bed.Mark(root, {kRemote, "#Remote computer"});
        bed.OnUi([&] { ::SetWindowTextA(root.m_hCaption, "\\\\\\Corvel\\*.*"); });
        bed.FocusPanel(root);
        bed.recorder.Clear();
        bed.Type(key);
        ASSERT_TRUE(bed.Settle());
        for (const std::string& computer : bed.recorder.Computers())
            EXPECT_EQ(computer, "") << "the root's keys connect to the local computer only";
        EXPECT_EQ(service.State(), static_cast<DWORD>(SERVICE_STOPPED));
    }
}
