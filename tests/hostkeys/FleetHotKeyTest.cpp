// A hot key in the folder of every computer's services acts on each marked
// entry's own computer: every service-manager connection is recorded with
// the computer it names (Wine answers for any name with the local services,
// so the second start of the one service finds it running). The panel's
// reread lists every computer again, so that only the computers acted on
// are checked here; tests/columns/FleetTest.cpp shows that a computer not
// named is not connected to.
#include "hostbed/HostBed.h"
#include "support/TestService.h"
#include "support/Ui.h"

#include <gtest/gtest.h>

#include <algorithm>

using testbed::TestService;

namespace {

std::string LocalName()
{
    char name[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD cch = sizeof(name);
    return ::GetComputerNameA(name, &cch) ? name : "";
}

} // namespace

TEST(FleetHotKeys, AStartActsOnEachEntrysOwnComputerAndSummarisesTheFailure)
{
    TestService service("", "fleethk");
    ASSERT_TRUE(service.valid());
    hostbed::HostSettings settings;
    settings.computers = {"SERVER1", "SERVER2"};
    hostbed::HostBed bed(settings, "\\#All computers");
    ASSERT_TRUE(bed.Ready());
    hostbed::ComputerRecorder recorder(bed.Module());
    ASSERT_TRUE(recorder.active());
    // The entries of SERVER1 and this computer, not SERVER2's.
    const std::string base = service.DisplayName() + " (";
    bed.Mark({base + "SERVER1)", base + LocalName() + ")"});
    bed.FocusPanel(bed.Frame().Right());
    hostbed::BoxAnswerer boxes(bed.ThreadId());
    recorder.Clear();
    bed.Type(VK_F5);
    ASSERT_TRUE(bed.Settle());
    ASSERT_TRUE(service.WaitForState(SERVICE_RUNNING)) << "the key did nothing";
    const std::vector<std::string> computers = recorder.Computers();
    EXPECT_NE(std::find(computers.begin(), computers.end(), "SERVER1"), computers.end());
    EXPECT_NE(std::find(computers.begin(), computers.end(), ""), computers.end());
    // The second start (on whichever computer came second) fails: one box
    // that names its computer and service.
    ASSERT_TRUE(testbed::WaitUntil([&] { return boxes.Texts().size() == 1; }, 15000));
    const std::string text = boxes.Texts().front();
    EXPECT_NE(text.find(service.DisplayName()), std::string::npos) << text;
    EXPECT_TRUE(text.find("SERVER1") != std::string::npos || text.find(LocalName()) != std::string::npos) << text;
}
