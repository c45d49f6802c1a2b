/*
 * Finds a property sheet that another thread of this process runs, and reads and operates it
 * through window messages. WaitForSheet yields the sheet's handle, CurrentPage and ShowPage turn
 * it into a page, and the field and list functions work on that page by control id. Questions and
 * text changes are sent with a time limit, while page changes and the notice of a list choice are
 * posted, so the caller doesn't wait for the sheet to handle them.
 */
#include "SheetBed.h"

#include "hostapp/Screenshot.h"
#include "support/Paths.h"
#include "support/WideText.h"

#include <gtest/gtest.h>

namespace sheetbed {

namespace {

// The limit holds for one message, so a function that sends several can take a multiple of it.
constexpr DWORD kBoundMs = 5000;

// Gives 0 when the window doesn't answer in time, which callers see as a null handle, an empty
// list or no text. A thread the system regards as hung ends the wait early.
LRESULT SendBounded(HWND hWnd, UINT uMsg, WPARAM wParam = 0, LPARAM lParam = 0)
{
    DWORD_PTR result = 0;
    if (!::SendMessageTimeoutA(hWnd, uMsg, wParam, lParam, SMTO_ABORTIFHUNG, kBoundMs, &result))
        return 0;
    return static_cast<LRESULT>(result);
}

BOOL CALLBACK FindUnpainted(HWND hWnd, LPARAM lParam)
{
    // A hidden window gets no WM_PAINT, so its update region would stay pending for good.
    // Returning FALSE ends the enumeration at the first hit.
    if (::IsWindowVisible(hWnd) && ::GetUpdateRect(hWnd, nullptr, FALSE)) {
        *reinterpret_cast<bool*>(lParam) = true;
        return FALSE;
    }
    return TRUE;
}

bool PaintPending(HWND hWnd)
{
    // With a null rectangle and FALSE the call only asks whether something is left to paint; it
    // neither erases nor validates.
    bool pending = ::GetUpdateRect(hWnd, nullptr, FALSE) != FALSE;
    if (!pending)
        ::EnumChildWindows(hWnd, FindUnpainted, reinterpret_cast<LPARAM>(&pending));
    return pending;
}

} // namespace

HWND WaitForSheet(const char* caption, DWORD threadId, DWORD timeoutMs)
{
    return WaitForSheet(testbed::W(caption ? caption : "").c_str(), threadId, timeoutMs);
}

HWND WaitForSheet(const wchar_t* caption, DWORD threadId, DWORD timeoutMs)
{
    HWND hSheet = nullptr;
    testbed::WaitUntil(
        [&] {
            hSheet = testbed::FindTopWindow(testbed::kDialogClass, caption, threadId);
            // Ready once its first page exists.
            return hSheet && CurrentPage(hSheet);
        },
        timeoutMs);
    // A timeout can leave a window whose page never came, so both conditions are tested again.
    // CurrentPage has its own message limit, so even a zero timeout can take longer if the sheet
    // doesn't answer.
    return hSheet && CurrentPage(hSheet) ? hSheet : nullptr;
}

HWND CurrentPage(HWND hSheet) { return reinterpret_cast<HWND>(SendBounded(hSheet, PSM_GETCURRENTPAGEHWND)); }

std::vector<std::string> TabTitles(HWND hSheet)
{
    std::vector<std::string> titles;
    auto hTab = reinterpret_cast<HWND>(SendBounded(hSheet, PSM_GETTABCONTROL));
    LRESULT count = SendBounded(hTab, TCM_GETITEMCOUNT);
    for (int i = 0; i < count; ++i) {
        // The tab control writes straight into this buffer through the pointer in `item`, which
        // works because both threads share one address space.
        char text[256] = {};
        TCITEMA item{};
        item.mask = TCIF_TEXT;
        item.pszText = text;
        item.cchTextMax = sizeof(text);
        SendBounded(hTab, TCM_GETITEMA, i, reinterpret_cast<LPARAM>(&item));
        // A title that couldn't be read is added as an empty string, so positions still match the
        // tab indexes.
        titles.emplace_back(text);
    }
    return titles;
}

HWND ShowPage(HWND hSheet, int index)
{
    ::PostMessageA(hSheet, PSM_SETCURSEL, index, 0);
    HWND hPage = nullptr;
    testbed::WaitUntil([&] {
        // A page has no window until it is first shown, so null is normal here at first.
        hPage = reinterpret_cast<HWND>(SendBounded(hSheet, PSM_INDEXTOHWND, index));
        return hPage && CurrentPage(hSheet) == hPage;
    });
    return hPage && CurrentPage(hSheet) == hPage ? hPage : nullptr;
}

void TypeText(HWND hDlg, int nId, const std::string& text)
{
    // Replacing the selection raises EN_CHANGE in multi-line fields too,
    // which setting the text does not.
    HWND hEdit = ::GetDlgItem(hDlg, nId);
    // The range 0 to -1 selects the whole text, so the replacement leaves nothing of the old one.
    SendBounded(hEdit, EM_SETSEL, 0, -1);
    SendBounded(hEdit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(text.c_str()));
}

void TypeTextW(HWND hDlg, int nId, const std::wstring& text)
{
    HWND hEdit = ::GetDlgItem(hDlg, nId);
    SendBounded(hEdit, EM_SETSEL, 0, -1);
    // SendBounded uses the ANSI call, which would take the string for code page text; the wide
    // call delivers the UTF-16 unchanged.
    DWORD_PTR result = 0;
    ::SendMessageTimeoutW(hEdit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(text.c_str()), SMTO_ABORTIFHUNG,
                          kBoundMs, &result);
}

void SelectListEntry(HWND hDlg, int nId, int index)
{
    HWND hList = ::GetDlgItem(hDlg, nId);
    SendBounded(hList, CB_SETCURSEL, index);
    // The list tells its page only when the user chooses.
    ::PostMessageA(hDlg, WM_COMMAND, MAKEWPARAM(nId, CBN_SELCHANGE), reinterpret_cast<LPARAM>(hList));
}

std::vector<std::string> ListEntries(HWND hDlg, int nId)
{
    std::vector<std::string> entries;
    HWND hList = ::GetDlgItem(hDlg, nId);
    LRESULT count = SendBounded(hList, CB_GETCOUNT);
    for (int i = 0; i < count; ++i) {
        char text[256] = {};
        // The length excludes the terminator: 255 characters still fit, 256 don't. A longer entry
        // is listed as empty instead of overrunning the buffer.
        if (SendBounded(hList, CB_GETLBTEXTLEN, i) < static_cast<LRESULT>(sizeof(text)))
            SendBounded(hList, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
        entries.emplace_back(text);
    }
    return entries;
}

// CB_GETCURSEL answers -1 when nothing is selected.
int ListSelection(HWND hDlg, int nId) { return static_cast<int>(SendBounded(::GetDlgItem(hDlg, nId), CB_GETCURSEL)); }

void SavePicture(HWND hSheet, const std::string& name)
{
    std::string folder = testbed::BinFolder() + "screenshots\\";
    ::CreateDirectoryA(folder.c_str(), nullptr);
    std::string path = folder + name + ".png";
    ::RedrawWindow(hSheet, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
    // Painted once nothing is left to paint and the thread is back in its
    // loop (the last paint has returned).
    EXPECT_TRUE(testbed::WaitUntil([&] { return !PaintPending(hSheet); })) << name << " was not painted";
    SendBounded(hSheet, WM_NULL);
    EXPECT_TRUE(SaveWindowPng(hSheet, testbed::W(path))) << path;
}

} // namespace sheetbed
