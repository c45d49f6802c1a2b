// How the pages look: every text whole, no control over another, and
// pictures of both pages for a person to look at.
#include "plugin/ServicePlugin.h"
#include "PageBed.h"
#include "PageFixture.h"

#include "config/PluginConfig.h"
#include "service/ServiceManager.h"
#include "support/WideText.h"
#include "ui/ServicePropertySheet.h"
#include "ui/SettingsPage.h"

namespace {

class PagesLookTest : public PageTest {};

TEST_F(PagesLookTest, BothPagesShowTheirTextsWholeWithoutOverlaps)
{
    ServiceGraph g(Graph{{"A", {"B", "C"}}, {"B", {"D"}}, {"E", {"A"}}});
    ASSERT_TRUE(g.valid());
    // A, B and D are the services behind the two trees: A needs B, B needs D, and E needs A, so
    // both trees have something to draw when A's sheet is measured.
    g.StartAll("B");
    // The service's own sheet, as opening it in the panel shows it.
    g_Config.SetCurrentComputer(nullptr);
    {
        // The braces close the session before the sheet's thread starts; the enumerated list stays
        // in g_ServiceManager.
        CManagerSession session(nullptr, GENERIC_READ);
        ASSERT_TRUE(session && g_ServiceManager.EnumServices(session));
    }
    const std::string display = g.DisplayName("A");
    testbed::UiThread thread(
        [display] { CServicePropertySheet::ShowServiceSheet(nullptr, testbed::W(display).c_str(), g_Plugin); });
    HWND hSheet = sheetbed::WaitForSheet(
        testbed::A(CServicePropertySheet::ServiceCaption(nullptr, testbed::W(display).c_str())).c_str(),
        thread.ThreadId());
    ASSERT_TRUE(hSheet);
    // Declared after the thread, so it is destroyed first: the sheet is cancelled and the thread
    // joined even when a later ASSERT leaves the test early.
    struct Closer {
        HWND hSheet;
        testbed::UiThread& thread;
        ~Closer()
        {
            testbed::PressButton(hSheet, IDCANCEL);
            EXPECT_TRUE(thread.Join());
        }
    } closer{hSheet, thread};
    // Page numbers count from zero, so 3 is the fourth tab and 4, used below, the fifth.
    HWND hPage = sheetbed::ShowPage(hSheet, 3);
    ASSERT_TRUE(hPage);
    pagebed::ExpectTidyLayout(hPage);
    pagebed::SaveScreenshot(hSheet, "dependencies-page-" + pagebed::LanguageTag());

    HWND hSettings = sheetbed::ShowPage(hSheet, 4);
    ASSERT_TRUE(hSettings);
    ::SetDlgItemTextA(hSettings, CSettingsPage::kIdServiceName, "MyService");
    ::SetDlgItemTextA(hSettings, CSettingsPage::kIdAppPath, "C:\\Program Files\\App\\app.exe");
    ::SetDlgItemTextA(hSettings, CSettingsPage::kIdAppArgs, "--quiet");
    // The fields were filled first so that typed text is measured and pictured too, not just
    // labels.
    pagebed::ExpectTidyLayout(hSettings);
    pagebed::SaveScreenshot(hSheet, "settings-page-" + pagebed::LanguageTag());
}

} // namespace
