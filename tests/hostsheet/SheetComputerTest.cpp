// The property sheet opened from a panel acts on that panel's computer, and a
// sheet opened while a hot key's services are waited for leaves the hot key's
// own connection working. Every service-manager connection is recorded with
// the computer it names (Wine answers for any name with the local services).
#include "hostbed/HostBed.h"
#include "sheet/SheetBed.h"
#include "support/TestService.h"
#include "support/Ui.h"

#include <gtest/gtest.h>

#include <thread>

using hostbed::HostBed;
using testbed::TestService;

namespace {

constexpr char kRemote[] = "SERVER1";

} // namespace

TEST(SheetComputer, TheSheetOfEachPanelActsOnThatPanelsComputer)
{
    TestService service("", "sheetpc");
    ASSERT_TRUE(service.valid());
    hostbed::TwoComputerBed bed(kRemote);
    ASSERT_TRUE(bed.Ready());
    hostbed::ComputerRecorder& recorder = bed.recorder;
    struct Case {
        const char* what;
        bool bLeft;
        std::string computer;
        std::string captionComputer;
    } cases[] = {
        // The left panel was listed last.
        {"the local panel", false, "", "local computer"},
        {"the remote panel", true, kRemote, kRemote},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CPanel& panel = c.bLeft ? bed.Frame().Left() : bed.Frame().Right();
        bed.Mark(panel, {service.DisplayName()});
        bed.FocusPanel(panel);
        recorder.Clear();
        bed.Type(VK_RETURN, hostbed::kAlt);
        const std::string caption = service.DisplayName() + " properties (" + c.captionComputer + ")";
        HWND hSheet = sheetbed::WaitForSheet(caption.c_str(), bed.ThreadId());
        ASSERT_TRUE(hSheet) << "no sheet captioned \"" << caption << "\"";
        // Every page asks its computer.
        for (int page = 1; page < 3; ++page)
            sheetbed::ShowPage(hSheet, page);
        testbed::PressButton(hSheet, IDCANCEL);
        ASSERT_TRUE(testbed::WaitForWindowGone(hSheet));
        ASSERT_TRUE(bed.Settle());
        std::vector<std::string> computers = recorder.Computers();
        EXPECT_FALSE(computers.empty());
        for (const std::string& computer : computers)
            EXPECT_EQ(computer, c.computer) << "a connection to another computer";
    }
}

TEST(SheetComputer, ASheetOpenedWhileAHotKeyWaitsLeavesTheHotKeysConnectionWorking)
{
    TestService first("--start-pending 1500", "loopa"), second("--start-pending 1500", "loopb");
    ASSERT_TRUE(first.valid() && second.valid());
    HostBed bed;
    ASSERT_TRUE(bed.Ready());
    bed.Mark({first.DisplayName(), second.DisplayName()});
    bed.FocusPanel(bed.Frame().Right());
    hostbed::BoxAnswerer boxes(bed.ThreadId());
    bed.Type(VK_F5);
    ASSERT_TRUE(testbed::WaitUntil([] { return hostbed::FindProgressWindow() != nullptr; }, 10000))
        << "no progress window";

    // While the first service is waited for, the host opens a sheet (as
    // another program's message could make it), which connects and
    // disconnects on its own.
    std::thread opener([&] { bed.OnUi([&] { bed.Frame().Right().Open(true); }); });
    HWND hSheet = nullptr;
    auto sheetUp = [&] {
        HWND h = testbed::FindTopWindow(testbed::kDialogClass, nullptr, bed.ThreadId());
        hSheet = h && testbed::WindowText(h).find(" properties (") != std::string::npos ? h : nullptr;
        return hSheet != nullptr;
    };
    EXPECT_TRUE(testbed::WaitUntil(sheetUp, 10000)) << "no sheet";
    if (hSheet) {
        sheetbed::ShowPage(hSheet, 1);
        testbed::PressButton(hSheet, IDCANCEL);
    }
    opener.join();

    ASSERT_TRUE(bed.Settle(60000));
    EXPECT_TRUE(first.WaitForState(SERVICE_RUNNING));
    EXPECT_TRUE(second.WaitForState(SERVICE_RUNNING)) << "the hot key lost its connection";
    EXPECT_TRUE(boxes.Texts().empty()) << boxes.Texts().front();
}
