// The property sheet opened from the host program as the user opens it: Enter
// and Alt+Enter on a service in the plugin's panel, the plugin loaded as the
// file manager loads it.
#include "hostbed/HostBed.h"
#include "sheet/SheetBed.h"
#include "support/TestService.h"
#include "support/Ui.h"
#include "support/WideText.h"

#include <gtest/gtest.h>

using hostbed::HostBed;
using testbed::TestService;

namespace {

// Puts the right panel's cursor on the entry whose name starts with `prefix`.
bool PutCursorOn(HostBed& bed, const std::string& prefix)
{
    bool found = false;
    bed.OnUi([&] {
        CPanel& panel = bed.Frame().Right();
        for (size_t i = 0; i < panel.m_Entries.size() && !found; ++i) {
            if (testbed::A(panel.m_Entries[i].fd.cFileName).compare(0, prefix.size(), prefix) == 0) {
                panel.SetCursor(static_cast<int>(i));
                found = true;
            }
        }
    });
    return found;
}

TEST(HostSheet, EnterAndAltEnterOnAServiceOpenItsSheet)
{
    TestService service("", "hostsheet");
    ASSERT_TRUE(service.valid());
    HostBed bed;
    ASSERT_TRUE(bed.Ready());
    bed.Reread();
    const std::string caption = service.DisplayName() + " properties (local computer)";
    struct Case {
        const char* what;
        BYTE modifiers;
    } cases[] = {{"Enter", 0}, {"Alt+Enter", hostbed::kAlt}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(PutCursorOn(bed, service.DisplayName()));
        bed.FocusPanel(bed.Frame().Right());
        int rereads = bed.Rereads();
        bed.Type(VK_RETURN, c.modifiers);
        HWND hSheet = sheetbed::WaitForSheet(caption.c_str(), bed.ThreadId());
        ASSERT_TRUE(hSheet) << "no sheet captioned \"" << caption << "\"";
        EXPECT_EQ(sheetbed::TabTitles(hSheet),
                  std::vector<std::string>({"General", "Advanced", "Recovery", "Dependencies", "Settings", "Security"}));
        // Modal on the host's main window.
        EXPECT_EQ(::GetWindow(hSheet, GW_OWNER), bed.Frame().m_hWnd);
        EXPECT_FALSE(::IsWindowEnabled(bed.Frame().m_hWnd));
        testbed::PressButton(hSheet, IDCANCEL);
        ASSERT_TRUE(testbed::WaitForWindowGone(hSheet));
        EXPECT_TRUE(bed.Settle());
        EXPECT_EQ(bed.Rereads(), rereads + 1) << "the panel was not reread once after the sheet";
        EXPECT_TRUE(::IsWindowEnabled(bed.Frame().m_hWnd));
    }
}

} // namespace
