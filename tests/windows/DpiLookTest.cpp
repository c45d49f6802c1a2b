// Every page and dialog at 144 DPI (150 %), in the language of the test's
// locale: every text whole, no control over another, the lists' icons in the
// size the system asks for, and a picture of each beside the others
// (bin\screenshots\general-page-en-144.png, ...). The look runs in a second
// run of this program at that DPI (support/DpiRun.h).
#include "WindowBed.h"

#include "support/WideText.h"

#include "config/PluginConfig.h"
#include "pages/PageBed.h"
#include "platform/Handles.h"
#include "service/ServiceManager.h"
#include "sheet/SheetBed.h"
#include "support/DpiRun.h"
#include "support/ServiceSettingsStore.h"
#include "ui/DependenciesPage.h"
#include "ui/DependencyDlg.h"

#include <commctrl.h>

using namespace windowbed;

namespace {

constexpr DWORD kDpi = 144;

// "general-page" for "general page".
std::string FileName(std::string name)
{
    for (char& ch : name)
        if (ch == ' ')
            ch = '-';
    return name;
}

int ImageSize(HIMAGELIST hImages)
{
    int cx = 0, cy = 0;
    return hImages && ::ImageList_GetIconSize(hImages, &cx, &cy) ? cx : 0;
}

class DpiLookTest : public PageTest {
protected:
    // The look itself, in the second run at 144 DPI.
    void ShowEveryWindow()
    {
        // Wine keeps no failure actions: the Recovery page reads them from
        // here, as Windows would answer, so that it is looked at enabled.
        testbed::ServiceSettingsStore store;
        ServiceGraph g(Graph{{"A", {"B"}}});
        ASSERT_TRUE(g.valid());
        g_Config.SetCurrentComputer(nullptr);
        {
            CManagerSession session(nullptr, GENERIC_READ);
            ASSERT_TRUE(session && g_ServiceManager.EnumServices(session));
        }
        const int nIconSize = ::GetSystemMetrics(SM_CXSMICON);
        EXPECT_GT(nIconSize, 16) << "the small icons do not grow with the DPI";
        for (const WindowCase& window : EveryWindow(testbed::W(g.DisplayName("A")), testbed::W(g.Name("B")))) {
            SCOPED_TRACE(window.name);
            // The Settings page is one of the service sheet's.
            if (std::string(window.name) == "settings sheet")
                continue;
            std::unique_ptr<ShownWindow> shown = window.show();
            ASSERT_GT(shown->SurfaceCount(), 0);
            for (int i = 0; i < shown->SurfaceCount(); ++i) {
                Surface surface = shown->ShowSurface(i);
                SCOPED_TRACE(surface.name);
                ASSERT_TRUE(surface.hClient);
                pagebed::ExpectTidyLayout(surface.hClient);
                if (surface.name == "dependencies page") {
                    HWND hTree = ::GetDlgItem(surface.hClient, CDependenciesPage::kIdUpperTree);
                    EXPECT_EQ(ImageSize(TreeView_GetImageList(hTree, TVSIL_NORMAL)), nIconSize);
                }
                if (surface.name == "dependency confirmation") {
                    HWND hList = ::GetDlgItem(surface.hClient, CDependencyDlg::kIdList);
                    EXPECT_EQ(ImageSize(ListView_GetImageList(hList, LVSIL_SMALL)), nIconSize);
                }
                sheetbed::SavePicture(surface.hTop,
                                      FileName(surface.name) + "-" + pagebed::LanguageTag() + "-" + std::to_string(kDpi));
            }
        }
    }
};

TEST_F(DpiLookTest, EveryPageAndDialogShowsItsTextsWholeAt144Dpi)
{
    if (!testbed::InDpiRun()) {
        testbed::ExpectPassesAtDpi(kDpi, "DpiLookTest.*");
        return;
    }
    corvel::UniqueDc screen(::CreateDCW(L"DISPLAY", nullptr, nullptr, nullptr));
    ASSERT_EQ(static_cast<DWORD>(::GetDeviceCaps(screen.get(), LOGPIXELSX)), kDpi);
    ShowEveryWindow();
}

} // namespace
