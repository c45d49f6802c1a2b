// The host program at 144 DPI (150 %): its rows, panel captions, column
// headers and command line as high as its font needs, its rows as high as
// the system's small icons, the date column wide enough for the time, and a
// picture of the
// window (bin\screenshots\host-window-144.png). Runs in a second run of this
// program at that DPI (support/DpiRun.h).
#include "hostbed/HostBed.h"
#include "hostapp/Screenshot.h"
#include "support/DpiRun.h"
#include "support/Paths.h"
#include "support/WideText.h"

#include <commctrl.h>

#include <gtest/gtest.h>

namespace {

constexpr DWORD kDpi = 144;

int FontHeight(HWND hWnd)
{
    HDC hdc = ::GetDC(hWnd);
    HGDIOBJ hOld = ::SelectObject(hdc, reinterpret_cast<HGDIOBJ>(::SendMessageW(hWnd, WM_GETFONT, 0, 0)));
    TEXTMETRICW metrics{};
    ::GetTextMetricsW(hdc, &metrics);
    ::SelectObject(hdc, hOld);
    ::ReleaseDC(hWnd, hdc);
    return metrics.tmHeight;
}

int HeightOf(HWND hWnd)
{
    RECT rc{};
    ::GetWindowRect(hWnd, &rc);
    return rc.bottom - rc.top;
}

TEST(HostAtDpi, RowsAndCaptionsAreAsHighAsTheFontNeedsAt144Dpi)
{
    if (!testbed::InDpiRun()) {
        testbed::ExpectPassesAtDpi(kDpi, "HostAtDpi.*");
        return;
    }
    hostbed::HostBed bed;
    ASSERT_TRUE(bed.Ready());
    CPanel& panel = bed.Frame().Right();
    const int nText = FontHeight(panel.m_hList);
    // The font grows with the DPI (8 points: 13 pixels at 96 DPI).
    EXPECT_GT(nText, 13);
    struct Part {
        const char* name;
        int nHeight;
    };
    const Part parts[] = {
        {"row", static_cast<int>(::SendMessageW(panel.m_hList, LB_GETITEMHEIGHT, 0, 0))},
        {"panel caption", HeightOf(panel.m_hCaption)},
        {"column header", HeightOf(panel.m_hHeader)},
        {"command line", HeightOf(bed.Frame().m_hCommandLine)},
    };
    for (const Part& part : parts)
        // A line of text with room above and below it, as at 96 DPI.
        EXPECT_GE(part.nHeight, nText + 4) << part.name << " is " << part.nHeight << " pixels for text of " << nText;

    // The icons are the system's small ones, 24 pixels at 144 DPI, and each
    // row holds one whole.
    const int nIcon = ::GetSystemMetrics(SM_CXSMICON);
    EXPECT_EQ(nIcon, 24);
    EXPECT_GE(static_cast<int>(::SendMessageW(panel.m_hList, LB_GETITEMHEIGHT, 0, 0)), nIcon + 2);
    // The date column (of the local panel; the plugin's shows its own
    // columns) holds a date with its time in the list's font.
    for (CPanel* p : {&bed.Frame().Left()}) {
        RECT date{};
        ::SendMessageW(p->m_hHeader, HDM_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&date));
        HDC hdc = ::GetDC(p->m_hList);
        HGDIOBJ hOld = ::SelectObject(hdc, reinterpret_cast<HGDIOBJ>(::SendMessageW(p->m_hList, WM_GETFONT, 0, 0)));
        SIZE text{};
        ::GetTextExtentPoint32W(hdc, L"28.12.2026 23:58", 16, &text);
        ::SelectObject(hdc, hOld);
        ::ReleaseDC(p->m_hList, hdc);
        EXPECT_GE(date.right - date.left - 6, text.cx) << "the date column cuts the time";
    }
    std::string folder = testbed::BinFolder() + "screenshots\\";
    ::CreateDirectoryA(folder.c_str(), nullptr);
    ::RedrawWindow(bed.Frame().m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
    bed.Settle();
    EXPECT_TRUE(SaveWindowPng(bed.Frame().m_hWnd, testbed::W(folder + "host-window-" + std::to_string(kDpi) + ".png")));
}

} // namespace
