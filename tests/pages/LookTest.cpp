// How the pages look: every text whole, no control over another, and
// pictures of both pages for a person to look at.
#include "PageBed.h"
#include "PageFixture.h"

#include "ui/DependenciesPage.h"
#include "ui/SettingsPage.h"

namespace {

class PagesLookTest : public PageTest {};

TEST_F(PagesLookTest, BothPagesShowTheirTextsWholeWithoutOverlaps)
{
    ServiceGraph g(Graph{{"A", {"B", "C"}}, {"B", {"D"}}, {"E", {"A"}}});
    ASSERT_TRUE(g.valid());
    g.StartAll("B");
    CServiceInfo record(g.Name("A").c_str());
    record.m_strDisplayName = g.DisplayName("A");
    CDependenciesPage dependencies(&record);
    CSettingsPage settings(&record);
    pagebed::ShownSheet sheet({&dependencies, &settings});
    ASSERT_TRUE(sheet.Sheet());
    HWND hPage = sheet.CurrentPage();
    pagebed::ExpectTidyLayout(hPage);
    pagebed::SaveScreenshot(sheet.Sheet(), "dependencies-page-" + pagebed::LanguageTag());

    HWND hSettings = sheetbed::ShowPage(sheet.Sheet(), 1);
    ASSERT_TRUE(hSettings);
    ::SetDlgItemTextA(hSettings, CSettingsPage::kIdServiceName, "MyService");
    ::SetDlgItemTextA(hSettings, CSettingsPage::kIdAppPath, "C:\\Program Files\\App\\app.exe");
    ::SetDlgItemTextA(hSettings, CSettingsPage::kIdAppArgs, "--quiet");
    pagebed::ExpectTidyLayout(hSettings);
    pagebed::SaveScreenshot(sheet.Sheet(), "settings-page-" + pagebed::LanguageTag());
}

} // namespace
