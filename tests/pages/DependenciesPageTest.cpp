// The Dependencies page in a real sheet over real test services, their
// dependencies answered as Windows answers them (the dependency layer).
#include "PageBed.h"
#include "PageFixture.h"

#include "platform/Handles.h"
#include "support/WideText.h"
#include "ui/DependenciesPage.h"

namespace {

using pagebed::ReadTree;
using pagebed::ShownSheet;
using pagebed::Texts;
using pagebed::TreeEntry;

constexpr int kNoDeps = CDependenciesPage::kImageNoDependencies;
constexpr int kPlain = CDependenciesPage::kImageService;
constexpr int kRunning = CDependenciesPage::kImageRunning;
constexpr int kStopped = CDependenciesPage::kImageStopped;
const std::string kNoDependencies = "No dependencies found";

// The sheet's working copy: the service as listed.
CServiceInfo Record(const std::string& name, const std::string& displayName)
{
    CServiceInfo record(testbed::W(name).c_str());
    record.m_strDisplayName = testbed::W(displayName);
    return record;
}

// A test service with a display name of our choosing, so that sorting by
// display name can differ from the order of the service names.
std::unique_ptr<testbed::TestService> Named(const char* tag, const std::string& displayWord)
{
    static int n = 0;
    std::string display = "Corvel " + displayWord + " " + std::to_string(::GetCurrentProcessId()) + "_" +
                          std::to_string(++n);
    return std::make_unique<testbed::TestService>("", tag, SERVICE_DEMAND_START, display.c_str());
}

struct ShownPage {
    CServiceInfo record;
    CDependenciesPage page{&record};
    ShownSheet sheet{{&page}};
    HWND hPage = sheet.CurrentPage();

    explicit ShownPage(CServiceInfo r) : record(std::move(r)) {}
    HWND Upper() const { return ::GetDlgItem(hPage, CDependenciesPage::kIdUpperTree); }
    HWND Lower() const { return ::GetDlgItem(hPage, CDependenciesPage::kIdLowerTree); }
};

void ExpectEntry(const TreeEntry& entry, const std::string& text, int image)
{
    EXPECT_EQ(entry.text, text);
    EXPECT_EQ(entry.image, image) << text;
}

class DependenciesPageTest : public PageTest {};

// The pixels of one image of the list, drawn on white.
std::vector<COLORREF> Pixels(HIMAGELIST hImages, int nIndex)
{
    std::vector<COLORREF> pixels;
    corvel::UniqueDc dc(::CreateCompatibleDC(nullptr));
    BITMAPINFO bi{};
    bi.bmiHeader = {sizeof(bi.bmiHeader), 16, -16, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* pBits = nullptr;
    corvel::UniqueGdiObject bitmap(::CreateDIBSection(dc.get(), &bi, DIB_RGB_COLORS, &pBits, nullptr, 0));
    if (!dc || !bitmap || !pBits)
        return pixels;
    HGDIOBJ hOld = ::SelectObject(dc.get(), bitmap.get());
    RECT rc{0, 0, 16, 16};
    ::FillRect(dc.get(), &rc, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
    ::ImageList_Draw(hImages, nIndex, dc.get(), 0, 0, ILD_NORMAL);
    ::GdiFlush();
    ::SelectObject(dc.get(), hOld);
    const auto* p = static_cast<const COLORREF*>(pBits);
    pixels.assign(p, p + 16 * 16);
    return pixels;
}

TEST_F(DependenciesPageTest, ShowsBothTreesWithStateIconsAndReadsTheLowerOneLevelByLevel)
{
    ServiceGraph g(Graph{{"A", {"B", "C", kGroup}}, {"B", {"D"}}, {"C", {"D"}}});
    ASSERT_TRUE(g.valid());
    g.StartAll("BD");
    ASSERT_EQ(g["D"].Control(SERVICE_CONTROL_PAUSE), 0u);
    ASSERT_TRUE(g["D"].WaitForState(SERVICE_PAUSED));
    // Named so that their service names sort the other way round from their
    // display names; W depends on zulu only.
    auto zulu = Named("depX", "zulu");
    auto alpha = Named("depY", "alpha");
    auto w = Named("depW", "whiskey");
    ASSERT_TRUE(zulu->valid() && alpha->valid() && w->valid());
    ASSERT_EQ(testbed::SetDependencies(zulu->Name(), {g.Name("A")}), 0u);
    ASSERT_EQ(testbed::SetDependencies(alpha->Name(), {g.Name("A")}), 0u);
    ASSERT_EQ(testbed::SetDependencies(w->Name(), {zulu->Name()}), 0u);
    ASSERT_TRUE(alpha->Start() && alpha->WaitForState(SERVICE_RUNNING));

    ShownPage shown(Record(g.Name("A"), g.DisplayName("A")));
    ASSERT_TRUE(shown.hPage);
    // Four different pictures: the information sign, the plain service and
    // the panel's running and stopped icons.
    HIMAGELIST hImages = shown.page.m_hImageList;
    ASSERT_EQ(::ImageList_GetImageCount(hImages), 4);
    for (int i = 0; i < 4; ++i)
        for (int j = i + 1; j < 4; ++j)
            EXPECT_NE(Pixels(hImages, i), Pixels(hImages, j)) << i << " and " << j << " look the same";
    EXPECT_EQ(testbed::ControlText(shown.hPage, CDependenciesPage::kIdDependsOnLabel),
              g.DisplayName("A") + " &depends on following services:");
    EXPECT_EQ(testbed::ControlText(shown.hPage, CDependenciesPage::kIdNeededByLabel),
              g.DisplayName("A") + " is &needed by:");
    EXPECT_EQ(testbed::ControlText(shown.hPage, 1033),
              "Some services depend on other services. If a service is stopped or is not running properly, "
              "dependent services can be affected.");

    // Above: list order, the group left out, D under each path to it.
    std::vector<TreeEntry> upper = ReadTree(shown.Upper());
    ASSERT_EQ(Texts(upper), std::vector<std::string>({g.DisplayName("B"), g.DisplayName("C")}));
    ExpectEntry(upper[0], g.DisplayName("B"), kRunning);
    ExpectEntry(upper[1], g.DisplayName("C"), kStopped);
    for (const TreeEntry& via : upper) {
        ASSERT_EQ(via.children.size(), 1u) << via.text;
        ExpectEntry(via.children[0], g.DisplayName("D"), kPlain);
        EXPECT_TRUE(via.children[0].children.empty());
    }

    // Below: the direct dependents only, sorted by display name, each with a
    // button until its first expansion.
    HWND hLower = shown.Lower();
    std::vector<TreeEntry> lower = ReadTree(hLower);
    ASSERT_EQ(Texts(lower), std::vector<std::string>({alpha->DisplayName(), zulu->DisplayName()}));
    ExpectEntry(lower[0], alpha->DisplayName(), kRunning);
    ExpectEntry(lower[1], zulu->DisplayName(), kStopped);
    for (const TreeEntry& entry : lower) {
        EXPECT_TRUE(entry.bButton) << entry.text;
        EXPECT_TRUE(entry.children.empty()) << entry.text;
    }

    HTREEITEM hZulu = pagebed::FindEntry(hLower, TVI_ROOT, zulu->DisplayName());
    HTREEITEM hAlpha = pagebed::FindEntry(hLower, TVI_ROOT, alpha->DisplayName());
    ASSERT_TRUE(hZulu && hAlpha);
    pagebed::ExpandEntry(hLower, hZulu);
    pagebed::ExpandEntry(hLower, hAlpha);
    // Expanding again reads nothing more.
    pagebed::CollapseEntry(hLower, hZulu);
    pagebed::ExpandEntry(hLower, hZulu);
    lower = ReadTree(hLower);
    ASSERT_EQ(lower.size(), 2u);
    EXPECT_FALSE(lower[0].bButton) << "a dependent without dependents keeps its expand button";
    EXPECT_TRUE(lower[0].children.empty());
    ASSERT_EQ(Texts(lower[1].children), std::vector<std::string>({w->DisplayName()}));
    ExpectEntry(lower[1].children[0], w->DisplayName(), kStopped);
    EXPECT_TRUE(lower[1].children[0].bButton);

    // Read-only: nothing marks the page changed.
    EXPECT_FALSE(testbed::IsControlEnabled(shown.sheet.Sheet(), pagebed::kApplyId));
    EXPECT_TRUE(shown.sheet.Press(IDOK));
}

TEST_F(DependenciesPageTest, EmptyTreesShowTheInformationEntryUnlessTheConfigurationCannotBeRead)
{
    ServiceGraph g(Graph{{"L", {}}, {"G", {kGroup}}});
    ASSERT_TRUE(g.valid());
    struct Case {
        const char* pszName;
        std::string service;
        bool bUpperEntry;
    };
    const Case cases[] = {
        {"no dependencies", g.Name("L"), true},
        {"only a load order group", g.Name("G"), false},
        {"no such service", std::string(testbed::kServicePrefix) + "missing", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        ShownPage shown(Record(c.service, c.service + " display"));
        ASSERT_TRUE(shown.hPage);
        std::vector<TreeEntry> upper = ReadTree(shown.Upper());
        if (c.bUpperEntry) {
            ASSERT_EQ(upper.size(), 1u);
            ExpectEntry(upper[0], kNoDependencies, kNoDeps);
            EXPECT_FALSE(upper[0].bButton);
        } else {
            EXPECT_TRUE(upper.empty()) << upper[0].text;
        }
        std::vector<TreeEntry> lower = ReadTree(shown.Lower());
        ASSERT_EQ(lower.size(), 1u);
        ExpectEntry(lower[0], kNoDependencies, kNoDeps);
        EXPECT_FALSE(lower[0].bButton);
    }
}

// The labels' letters are theirs: an "&" in the service's name shows as an
// ampersand and takes no letter.
TEST_F(DependenciesPageTest, AnAmpersandInTheNameShowsAsItselfInTheLabels)
{
    ServiceGraph g(Graph{{"L", {}}});
    ASSERT_TRUE(g.valid());
    ShownPage shown(Record(g.Name("L"), "AT&T & Co"));
    ASSERT_TRUE(shown.hPage);
    EXPECT_EQ(testbed::ControlText(shown.hPage, CDependenciesPage::kIdDependsOnLabel),
              "AT&&T && Co &depends on following services:");
    EXPECT_EQ(testbed::ControlText(shown.hPage, CDependenciesPage::kIdNeededByLabel), "AT&&T && Co is &needed by:");
}

TEST_F(DependenciesPageTest, ACycleIsShownOnceRoundAndDoesNotHangThePage)
{
    ServiceGraph g(Graph{{"A", {"B"}}, {"B", {"C"}}, {"C", {"A"}}});
    ASSERT_TRUE(g.valid());
    ShownPage shown(Record(g.Name("A"), g.DisplayName("A")));
    ASSERT_TRUE(shown.hPage);
    // A is on the path already: shown under C, not entered again.
    std::vector<TreeEntry> upper = ReadTree(shown.Upper());
    ASSERT_EQ(Texts(upper), std::vector<std::string>({g.DisplayName("B")}));
    ASSERT_EQ(Texts(upper[0].children), std::vector<std::string>({g.DisplayName("C")}));
    ASSERT_EQ(Texts(upper[0].children[0].children), std::vector<std::string>({g.DisplayName("A")}));
    EXPECT_TRUE(upper[0].children[0].children[0].children.empty());
    // Below, each level is read only when asked for.
    HWND hLower = shown.Lower();
    ASSERT_EQ(Texts(ReadTree(hLower)), std::vector<std::string>({g.DisplayName("C")}));
    HTREEITEM hC = pagebed::FindEntry(hLower, TVI_ROOT, g.DisplayName("C"));
    pagebed::ExpandEntry(hLower, hC);
    EXPECT_EQ(Texts(ReadTree(hLower, hC)), std::vector<std::string>({g.DisplayName("B")}));
}

} // namespace
