/*
 * Runs property sheets on a thread of their own and drives them from the test's thread with window
 * messages, each wait having a time limit so that a stuck sheet fails a test instead of hanging
 * it. Tree helpers read entries by message and work them by posted keys, then poll until the
 * tree's state shows the effect. The host recorder puts its own window in g_Plugin while it lives
 * and counts through globals, so one may exist at a time. The layout and picture helpers need a
 * page that is showing, since they look at visible windows.
 */
#include "PageBed.h"

#include "sheet/SheetBed.h"
#include "support/WideText.h"
#include "ui/Strings.h"

#include <gtest/gtest.h>

namespace pagebed {

namespace {

// A timeout or a hung window leaves the result at 0, which callers read as no item, no state or
// unchecked; they cannot tell it from a real 0.
LRESULT SendBounded(HWND hWnd, UINT uMsg, WPARAM wParam = 0, LPARAM lParam = 0)
{
    DWORD_PTR result = 0;
    ::SendMessageTimeoutA(hWnd, uMsg, wParam, lParam, SMTO_ABORTIFHUNG, kBoundMs, &result);
    return static_cast<LRESULT>(result);
}

} // namespace

// The thread starts inside the initializer list and uses m_Sheet, m_strCaption and m_nStartPage,
// so the class must declare those before m_Thread. m_hSheet is declared after it and is therefore
// left to the constructor body, never touched by the lambda. The page list is captured by copy,
// but the pages themselves are pointers to the caller's objects.
ShownSheet::ShownSheet(std::vector<CPropertyPage*> pages, const char* pszCaption, UINT nStartPage)
    : m_strCaption(pszCaption), m_nStartPage(nStartPage),
      m_Thread([this, pages] {
          for (CPropertyPage* page : pages)
              m_Sheet.AddPage(*page);
          m_Sheet.DoModal(ResourceInstance(), nullptr, testbed::W(m_strCaption).c_str(), m_nStartPage);
      })
{
    // The caption is matched together with the thread id, so a sheet of the same title on another
    // thread is not taken for this one.
    m_hSheet = sheetbed::WaitForSheet(m_strCaption.c_str(), m_Thread.ThreadId(), kBoundMs);
    EXPECT_TRUE(m_hSheet) << "the sheet did not show";
}

ShownSheet::~ShownSheet()
{
    // A test may have closed the sheet already with OK or Cancel; then there is nothing to press
    // and just the thread is waited for.
    if (m_hSheet && ::IsWindow(m_hSheet))
        Press(IDCANCEL);
    EXPECT_TRUE(m_Thread.Join(kBoundMs));
}

HWND ShownSheet::CurrentPage() const { return sheetbed::CurrentPage(m_hSheet); }

// For Apply and other buttons that leave the sheet open this returns true right after the press,
// so the caller has to wait for the effect itself. For OK and Cancel the result tells whether the
// thread ended within the limit.
bool ShownSheet::Press(int nId)
{
    testbed::PressButton(m_hSheet, nId);
    if (nId != IDOK && nId != IDCANCEL)
        return true;
    return m_Thread.Wait(kBoundMs);
}

std::vector<std::string> ShownSheet::TabTitles() const { return sheetbed::TabTitles(m_hSheet); }

namespace {

// Gets the first item, then follows the siblings in the order shown. TVI_ROOT is a marker rather
// than an item, so the top level is asked for with TVGN_ROOT and a real parent with TVGN_CHILD.
std::vector<HTREEITEM> ChildItems(HWND hTree, HTREEITEM hParent)
{
    std::vector<HTREEITEM> items;
    auto hItem = reinterpret_cast<HTREEITEM>(SendBounded(
        hTree, TVM_GETNEXTITEM, hParent == TVI_ROOT ? TVGN_ROOT : TVGN_CHILD, reinterpret_cast<LPARAM>(hParent)));
    for (; hItem; hItem = reinterpret_cast<HTREEITEM>(
                      SendBounded(hTree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(hItem))))
        items.push_back(hItem);
    return items;
}

} // namespace

std::vector<TreeEntry> ReadTree(HWND hTree, HTREEITEM hParent)
{
    std::vector<TreeEntry> entries;
    for (HTREEITEM hItem : ChildItems(hTree, hParent)) {
        // The tree writes straight into this buffer, which works because its thread belongs to the
        // same process. Texts longer than 511 characters come back cut.
        char text[512] = {};
        TVITEMA item{};
        item.mask = TVIF_HANDLE | TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_CHILDREN;
        item.hItem = hItem;
        item.pszText = text;
        item.cchTextMax = sizeof(text);
        SendBounded(hTree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item));
        // An entry must keep its picture when selected, which is why TreeEntry stores one image
        // index.
        EXPECT_EQ(item.iImage, item.iSelectedImage) << text;
        // Depth first: an item without children yields an empty list and ends the recursion.
        // Children are found whether or not the branch is open, but those the tree has not
        // inserted yet are missing.
        TreeEntry entry{text, item.iImage, item.cChildren != 0, ReadTree(hTree, hItem)};
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::vector<std::string> Texts(const std::vector<TreeEntry>& entries)
{
    std::vector<std::string> texts;
    for (const TreeEntry& entry : entries)
        texts.push_back(entry.text);
    return texts;
}

// ChildItems and ReadTree walk the siblings in the same order, so index i means the same item in
// both lists. The double bound covers a tree that changed between the two walks. With equal texts
// the first one is returned.
HTREEITEM FindEntry(HWND hTree, HTREEITEM hParent, const std::string& text)
{
    std::vector<HTREEITEM> items = ChildItems(hTree, hParent);
    std::vector<TreeEntry> entries = ReadTree(hTree, hParent);
    for (size_t i = 0; i < items.size() && i < entries.size(); ++i)
        if (entries[i].text == text)
            return items[i];
    return nullptr;
}

namespace {

bool IsExpanded(HWND hTree, HTREEITEM hItem)
{
    // The reply may carry further state bits, so it is masked again.
    return SendBounded(hTree, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(hItem), TVIS_EXPANDED) & TVIS_EXPANDED;
}

void PressKeyOn(HWND hTree, HTREEITEM hItem, WPARAM vk)
{
    // The tree applies + and - to the selected item, so the selection is sent and finished before
    // the keys are queued.
    SendBounded(hTree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(hItem));
    ::PostMessageA(hTree, WM_KEYDOWN, vk, 1);
    ::PostMessageA(hTree, WM_KEYUP, vk, 0xC0000001);
}

} // namespace

void ExpandEntry(HWND hTree, HTREEITEM hItem)
{
    PressKeyOn(hTree, hItem, VK_ADD);
    // An entry with nothing below loses its button and stays collapsed: the
    // children count, once fixed, shows that the expansion was handled.
    EXPECT_TRUE(testbed::WaitUntil(
        [&] {
            if (IsExpanded(hTree, hItem))
                return true;
            TVITEMA item{};
            item.mask = TVIF_HANDLE | TVIF_CHILDREN | TVIF_STATE;
            item.hItem = hItem;
            item.stateMask = TVIS_EXPANDEDONCE;
            SendBounded(hTree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item));
            // Both parts are needed: a count of zero alone could be there before the key was
            // handled, while the expanded-once state ties it to an expansion.
            return item.cChildren == 0 && (item.state & TVIS_EXPANDEDONCE);
        },
        kBoundMs));
}

void CollapseEntry(HWND hTree, HTREEITEM hItem)
{
    PressKeyOn(hTree, hItem, VK_SUBTRACT);
    // An entry that is already collapsed meets this at once, possibly before the posted key is
    // handled.
    EXPECT_TRUE(testbed::WaitUntil([&] { return !IsExpanded(hTree, hItem); }, kBoundMs));
}

void Click(HWND hPage, int nId)
{
    HWND hControl = ::GetDlgItem(hPage, nId);
    ASSERT_TRUE(hControl) << nId;
    // Read before the press, as the wait below needs the old state to compare with.
    LRESULT before = SendBounded(hControl, BM_GETCHECK);
    testbed::PressButton(hPage, nId);
    // A check box shows the click; for a push button the caller waits for
    // what it does.
    if ((::GetWindowLongPtrA(hControl, GWL_STYLE) & BS_TYPEMASK) == BS_AUTOCHECKBOX) {
        EXPECT_TRUE(testbed::WaitUntil([&] { return SendBounded(hControl, BM_GETCHECK) != before; }, kBoundMs));
    }
}

} // namespace pagebed

#include "host/HostCommands.h"
#include "plugin/ServicePlugin.h"

#include <atomic>

namespace pagebed {

namespace {

// Written on the recorder's thread and read on the test's, hence atomic.
std::atomic<int> g_nRereads{0};
std::atomic<HWND> g_hRecorder{nullptr};

LRESULT CALLBACK RecorderProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    // The command is counted on the recorder's thread while the sender waits, so once the plugin's
    // send has returned the count includes it.
    if (uMsg == kHostCommandMessage && wParam == kHostRereadPanel)
        ++g_nRereads;
    return ::DefWindowProcA(hWnd, uMsg, wParam, lParam);
}

void RunRecorder()
{
    WNDCLASSA wc{};
    wc.lpfnWndProc = RecorderProc;
    wc.hInstance = ::GetModuleHandleA(nullptr);
    // The class stays registered for the life of the process; later recorders create their windows
    // from that first registration, so the result of registering is not looked at.
    wc.lpszClassName = "CorvelPageHostRecorder";
    ::RegisterClassA(&wc);
    HWND hWnd = ::CreateWindowA(wc.lpszClassName, "", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr, wc.hInstance,
                                nullptr);
    // Publishing the handle releases the constructor's wait; the window exists by then, and
    // messages sent to it are delivered once GetMessage runs.
    g_hRecorder = hWnd;
    MSG msg;
    // The comparison with 0 ends the loop on an error (-1) as well as on WM_QUIT. WM_APP is posted
    // to the thread, not to a window, so it must be caught here: dispatching it would reach no
    // window procedure.
    while (hWnd && ::GetMessageA(&msg, nullptr, 0, 0) > 0) {
        if (msg.message == WM_APP)
            break;
        ::DispatchMessageA(&msg);
    }
    if (hWnd)
        ::DestroyWindow(hWnd);
}

} // namespace

HostRecorder::HostRecorder()
{
    // Both globals are cleared before the thread starts; a handle left from an earlier recorder
    // would end the wait below too soon.
    g_nRereads = 0;
    g_hRecorder = nullptr;
    m_pThread = std::make_unique<testbed::UiThread>(RunRecorder);
    EXPECT_TRUE(testbed::WaitUntil([] { return g_hRecorder.load() != nullptr; }, kBoundMs));
    m_hSaved = g_Plugin.m_hHostWnd;
    // Swapped in last, when the window is ready to receive.
    g_Plugin.m_hHostWnd = g_hRecorder;
}

HostRecorder::~HostRecorder()
{
    // The plugin gets its old host back before the recorder's window goes, so it never holds the
    // handle of a destroyed window.
    g_Plugin.m_hHostWnd = m_hSaved;
    ::PostThreadMessageA(m_pThread->ThreadId(), WM_APP, 0, 0);
    EXPECT_TRUE(m_pThread->Wait(kBoundMs));
}

int HostRecorder::Rereads() const noexcept { return g_nRereads; }

// Passing just bDown or just bUp lets a caller hold a modifier while pressing another key. The
// scan code goes into bits 16 to 23 above a repeat count of 1: F9, scan code 0x43, gives
// 0x00430001 going down and 0xC0430001 coming up, whose top two bits mean that the key was down
// and is being released.
void PressKey(HWND hControl, WPARAM vk, bool bDown, bool bUp)
{
    UINT scan = ::MapVirtualKeyA(static_cast<UINT>(vk), 0);
    if (bDown)
        ::PostMessageA(hControl, WM_KEYDOWN, vk, static_cast<LPARAM>(1 | (scan << 16)));
    if (bUp)
        ::PostMessageA(hControl, WM_KEYUP, vk, static_cast<LPARAM>(1 | (scan << 16) | 0xC0000000u));
}

} // namespace pagebed

#include "hostapp/Screenshot.h"
#include "support/Paths.h"
#include "support/TextFit.h"
#include "support/WideText.h"

namespace pagebed {

namespace {

// Takes direct children only. A control counts as visible only if its parents are, so on a page
// that is not showing the list is empty.
std::vector<HWND> VisibleControls(HWND hPage)
{
    std::vector<HWND> controls;
    for (HWND h = ::GetWindow(hPage, GW_CHILD); h; h = ::GetWindow(h, GW_HWNDNEXT))
        if (::IsWindowVisible(h))
            controls.push_back(h);
    return controls;
}

std::string Describe(HWND hControl)
{
    return "control " + std::to_string(::GetDlgCtrlID(hControl)) + " \"" + testbed::WindowText(hControl) + "\"";
}

} // namespace

void ExpectTidyLayout(HWND hPage)
{
    std::vector<HWND> controls = VisibleControls(hPage);
    RECT page{};
    ::GetWindowRect(hPage, &page);
    for (size_t i = 0; i < controls.size(); ++i) {
        std::string reason;
        EXPECT_TRUE(testbed::TextFits(controls[i], reason)) << Describe(controls[i]) << ": " << reason;
        RECT a{}, both{}, inside{};
        ::GetWindowRect(controls[i], &a);
        // The control lies inside the page when its intersection with the page is the control
        // itself. A control of zero width or height has no intersection and fails as well.
        EXPECT_TRUE(::IntersectRect(&inside, &a, &page) && ::EqualRect(&inside, &a))
            << Describe(controls[i]) << " reaches outside the page";
        // Starting at i + 1 compares each pair once. If a ends at x = 101 and b begins at 100, the
        // shared strip is 1 wide and is accepted; it takes a strip at least 2 wide and 2 high to
        // fail.
        for (size_t j = i + 1; j < controls.size(); ++j) {
            RECT b{};
            ::GetWindowRect(controls[j], &b);
            // Neighbours placed edge to edge in dialog units may share a
            // pixel column once rounded.
            bool bOverlap = ::IntersectRect(&both, &a, &b) && both.right - both.left > 1 && both.bottom - both.top > 1;
            EXPECT_FALSE(bOverlap) << Describe(controls[i]) << " overlaps " << Describe(controls[j]);
        }
    }
}

void SaveScreenshot(HWND hSheet, const std::string& name)
{
    std::string folder = testbed::BinFolder() + "screenshots\\";
    ::CreateDirectoryA(folder.c_str(), nullptr);
    std::string path = folder + name + ".png";
    ::RedrawWindow(hSheet, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
    // The redraw above repaints the sheet and its children before it returns, so the picture does
    // not catch controls half drawn.
    EXPECT_TRUE(SaveWindowPng(hSheet, testbed::W(path))) << path;
}

} // namespace pagebed

namespace pagebed {

std::string LanguageTag()
{
    // Compares the primary language, so regional variants of Russian match too; every other
    // language gives "en".
    return PRIMARYLANGID(::GetUserDefaultUILanguage()) == LANG_RUSSIAN ? "ru" : "en";
}

} // namespace pagebed
