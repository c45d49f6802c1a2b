// Two panels of the plugin on two computers: each hot key acts on the
// computer of the panel it was typed in, whichever was listed last. Every
// service-manager connection the plugin makes is recorded with the computer
// it names (Wine answers for any name with the local services).
#include "hostbed/HostBed.h"
#include "support/TestService.h"
#include "support/Ui.h"

#include <gtest/gtest.h>

using hostbed::HostBed;
using testbed::TestService;

namespace {

constexpr char kRemote[] = "SERVER1";

// The computers named other than `expected`, for the failure message.
std::string Others(const std::vector<std::string>& computers, const std::string& expected)
{
    std::string others;
    for (const std::string& computer : computers) {
        if (computer != expected)
            others += "\"" + computer + "\" ";
    }
    return others;
}

} // namespace

TEST(TwoPanels, EachHotKeyActsOnThePanelsComputer)
{
    TestService service("", "twohk");
    ASSERT_TRUE(service.valid());
    hostbed::TwoComputerBed bed(kRemote);
    ASSERT_TRUE(bed.Ready());
    hostbed::ComputerRecorder& recorder = bed.recorder;
    struct Case {
        const char* what;
        bool bLeft;
        std::string computer;
    } cases[] = {
        // The left panel was listed last: the right one must not act on it.
        {"the local panel", false, ""},
        {"the remote panel", true, kRemote},
        {"the local panel again", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CPanel& panel = c.bLeft ? bed.Frame().Left() : bed.Frame().Right();
        for (auto [key, state] : {std::pair<WORD, DWORD>{VK_F5, SERVICE_RUNNING}, {VK_F6, SERVICE_STOPPED}}) {
            SCOPED_TRACE(testing::Message() << "key " << key);
            // Marked again each time: a reread renames the entry (its state
            // marks), and the marks go with the old name.
            bed.Mark(panel, {service.DisplayName()});
            bed.FocusPanel(panel);
            recorder.Clear();
            bed.Type(key);
            ASSERT_TRUE(bed.Settle());
            ASSERT_TRUE(service.WaitForState(state)) << "the key did nothing";
            std::vector<std::string> computers = recorder.Computers();
            EXPECT_FALSE(computers.empty());
            EXPECT_EQ(Others(computers, c.computer), "") << "connections to another computer";
        }
    }
}
