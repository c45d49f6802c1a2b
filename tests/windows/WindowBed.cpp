/*
 * Opens the plugin's sheets and dialogs, each on a thread of its own, and lets a test read and
 * drive them from outside that thread. EveryWindow only hands out recipes: a window appears when a
 * case's show is called, and the returned object waits for it before giving out its surfaces.
 * Controls are read as snapshots, so texts, rectangles and enabled states go stale once the window
 * changes. Keys go to whatever window has the focus on the shown thread, so a caller waits for a
 * focus before pressing a key and for the effect afterwards.
 */
#include "WindowBed.h"

#include "platform/Text.h"
#include "plugin/ServicePlugin.h"
#include "res/resource.h"
#include "service/ComputerLogon.h"
#include "sheet/SheetBed.h"
#include "ui/DependencyDlg.h"
#include "ui/PasswordPromptDlg.h"
#include "ui/SelectComputerDlg.h"
#include "ui/ServicePropertySheet.h"
#include "ui/Strings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

namespace windowbed {

namespace {

// The reported length may exceed the real one, so the text is cut to what was actually copied. The
// extra character holds the terminator; a failed read gives an empty string.
std::wstring TextOf(HWND hWnd)
{
    int n = ::GetWindowTextLengthW(hWnd);
    std::wstring text(static_cast<size_t>(n > 0 ? n : 0) + 1, L'\0');
    int got = ::GetWindowTextW(hWnd, text.data(), n + 1);
    text.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return text;
}

std::wstring ClassOf(HWND hWnd)
{
    wchar_t name[64] = {};
    ::GetClassNameW(hWnd, name, 64);
    return name;
}

// Window class names ignore case, hence the comparisons that do too. Only statics and buttons are
// examined for a mnemonic; other classes get just the general fields.
Control Read(HWND hWnd)
{
    Control c;
    c.hWnd = hWnd;
    c.nId = ::GetDlgCtrlID(hWnd);
    c.text = TextOf(hWnd);
    ::GetWindowRect(hWnd, &c.rc);
    const LONG_PTR style = ::GetWindowLongPtrW(hWnd, GWL_STYLE);
    c.bTabStop = (style & WS_TABSTOP) != 0;
    c.bEnabled = ::IsWindowEnabled(hWnd) != FALSE;
    const std::wstring cls = ClassOf(hWnd);
    if (::lstrcmpiW(cls.c_str(), L"Static") == 0) {
        // The type is a number in the low style bits, not a set of flags, so it is masked and
        // compared whole. Icons, frames and the like drop out here.
        const LONG_PTR type = style & SS_TYPEMASK;
        const bool bText = type == SS_LEFT || type == SS_CENTER || type == SS_RIGHT || type == SS_SIMPLE ||
                           type == SS_LEFTNOWORDWRAP;
        // A text shown as it is (a note, a link, a service's name) has no
        // mnemonic by design.
        c.bLabel = bText && !(style & SS_NOPREFIX) && !c.text.empty();
        c.bNamed = c.bLabel;
    } else if (::lstrcmpiW(cls.c_str(), L"Button") == 0) {
        // A button without a letter ("...") has nothing to underline.
        const bool bLetters = std::any_of(c.text.begin(), c.text.end(), [](wchar_t ch) { return ::IsCharAlphaNumericW(ch); });
        c.bNamed = (style & BS_TYPEMASK) != BS_GROUPBOX && bLetters;
    }
    return c;
}

// A sheet of the plugin on a thread of its own; its pages are its surfaces.
class ShownSheet : public ShownWindow {
public:
    ShownSheet(std::function<INT_PTR()> show, std::wstring caption, std::vector<std::string> pageNames)
        : m_PageNames(std::move(pageNames)), m_Thread([this, show] { m_nResult = show(); })
    {
        // On a timeout the handle stays null and SurfaceCount reports 0, which stops a test before
        // it asks for a surface.
        m_hSheet = sheetbed::WaitForSheet(caption.c_str(), m_Thread.ThreadId(), kBoundMs);
        EXPECT_TRUE(m_hSheet) << corvel::WideToUtf8(caption) << " did not show";
    }
    int SurfaceCount() const override { return m_hSheet ? static_cast<int>(m_PageNames.size()) : 0; }
    Surface ShowSurface(int nIndex) override
    {
        HWND hPage = sheetbed::ShowPage(m_hSheet, nIndex);
        HWND hTabs = reinterpret_cast<HWND>(::SendMessageW(m_hSheet, PSM_GETTABCONTROL, 0, 0));
        // As a click on the page's tab leaves it: the page is chosen with the
        // focus on the tabs, not on a control of the page it replaced.
        EXPECT_TRUE(FocusControl(m_Thread.ThreadId(), m_hSheet, hTabs));
        // The sheet and its page are different windows here, which is how SheetButtons knows that
        // there are outer buttons to add.
        return {m_PageNames[static_cast<size_t>(nIndex)], m_hSheet, hPage, m_Thread.ThreadId(), hTabs};
    }
    bool Closed() override { return m_Thread.Wait(kBoundMs); }
    // Meaningful only after Closed has returned true; until the call on the thread returns, this
    // is still -1.
    INT_PTR Result() const override { return m_nResult; }

private:
    // Indexed like the sheet's pages: ShowSurface passes the same index to ShowPage, so the names
    // must stand in the sheet's page order.
    std::vector<std::string> m_PageNames;
    std::atomic<INT_PTR> m_nResult{-1};
    // Declared after m_nResult because the thread writes to it: members are built in this order
    // and destroyed in reverse, so the result exists before the thread starts.
    testbed::UiThread m_Thread;
    HWND m_hSheet = nullptr;
};

// A modal dialog on a thread of its own: one surface.
class ShownDialog : public ShownWindow {
public:
    ShownDialog(std::function<INT_PTR()> show, std::string name)
        : m_strName(std::move(name)), m_Thread([this, show] { m_nResult = show(); })
    {
        testbed::WaitUntil(
            [&] {
                // Found by dialog class and thread, so the search needs no caption in any
                // language.
                m_hDlg = testbed::FindTopWindow(testbed::kDialogClass, nullptr, m_Thread.ThreadId());
                return m_hDlg != nullptr;
            },
            kBoundMs);
        EXPECT_TRUE(m_hDlg) << m_strName << " did not show";
    }
    int SurfaceCount() const override { return m_hDlg ? 1 : 0; }
    // Top window and client are the same handle, so SheetButtons adds nothing for a dialog, and no
    // tab control is given.
    Surface ShowSurface(int) override { return {m_strName, m_hDlg, m_hDlg, m_Thread.ThreadId()}; }
    bool Closed() override { return m_Thread.Wait(kBoundMs); }
    INT_PTR Result() const override { return m_nResult; }

private:
    std::string m_strName;
    std::atomic<INT_PTR> m_nResult{-1};
    testbed::UiThread m_Thread;
    HWND m_hDlg = nullptr;
};

} // namespace

// The strings are captured by value at each level, since a case may be shown repeatedly, and on
// another thread, after the arguments are gone.
std::vector<WindowCase> EveryWindow(const std::wstring& displayName, const std::wstring& requiredName)
{
    return {
        {"service sheet", IDCANCEL,
         [displayName] {
             return std::make_unique<ShownSheet>(
                 [displayName] {
                     // The sheet does not report which button closed it: IDCANCEL here means that
                     // ShowServiceSheet succeeded, and -1 that it failed.
                     return static_cast<INT_PTR>(CServicePropertySheet::ShowServiceSheet(nullptr, displayName.c_str(), g_Plugin)
                                                     ? IDCANCEL
                                                     : -1);
                 },
                 CServicePropertySheet::ServiceCaption(nullptr, displayName.c_str()),
                 std::vector<std::string>{"general page", "advanced page", "recovery page", "dependencies page",
                                          "settings page", "security page"});
         }},
        {"settings sheet", IDCANCEL,
         [] {
             return std::make_unique<ShownSheet>(
                 [] {
                     CServicePropertySheet::ShowSettingsSheet(g_Plugin);
                     return static_cast<INT_PTR>(IDCANCEL);
                 },
                 L"Corvel 2.4", std::vector<std::string>{"settings sheet"});
         }},
        {"select computer", IDCANCEL,
         [] {
             return std::make_unique<ShownDialog>(
                 [] {
                     CSelectComputerDlg dlg;
                     return dlg.DoModal(nullptr);
                 },
                 "select computer");
         }},
        {"computer password", IDCANCEL,
         [] {
             return std::make_unique<ShownDialog>(
                 [] {
                     wchar_t szPassword[corvel::kMaxPasswordChars] = {};
                     CPasswordPromptDlg dlg(L"SERVER01", L"CORP\\administrator", szPassword,
                                            corvel::kMaxPasswordChars);
                     return dlg.DoModal(nullptr);
                 },
                 "computer password");
         }},
        {"dependency confirmation", IDNO,
         [displayName, requiredName] {
             return std::make_unique<ShownDialog>(
                 [displayName, requiredName] {
                     std::vector<CServiceInfo> list(1);
                     list.back().m_strName = requiredName;
                     CDependencyDlg dlg(displayName, true, list);
                     return dlg.DoModal(ResourceInstance(), IDD_DEPENDENCIES_CONFIRM, nullptr);
                 },
                 "dependency confirmation");
         }},
    };
}

namespace {

// Walks siblings from the top of the z-order down, which is also the Tab order; callers rely on
// this to find the stop after a label. A container is replaced by its children, and a hidden one
// is skipped with everything in it.
void CollectControls(HWND hParent, std::vector<Control>& controls)
{
    for (HWND h = ::GetWindow(hParent, GW_CHILD); h; h = ::GetWindow(h, GW_HWNDNEXT)) {
        if (!::IsWindowVisible(h))
            continue;
        // The dialog manager walks into a control made of controls (the
        // path field: an edit and its browse button) as if they stood here.
        if (::GetWindowLongPtrW(h, GWL_EXSTYLE) & WS_EX_CONTROLPARENT)
            CollectControls(h, controls);
        else
            controls.push_back(Read(h));
    }
}

} // namespace

std::vector<Control> Controls(HWND hClient)
{
    std::vector<Control> controls;
    CollectControls(hClient, controls);
    return controls;
}

// Climbs from the window towards its top-level parent until a listed control is met. The focus in
// the inner edit of a combo box thus counts as the combo box. Null means that no listed control
// holds the window.
HWND ControlOf(const std::vector<Control>& controls, HWND hWnd)
{
    for (; hWnd; hWnd = ::GetParent(hWnd))
        for (const Control& c : controls)
            if (c.hWnd == hWnd)
                return hWnd;
    return nullptr;
}

std::vector<Control> SheetButtons(HWND hTop, HWND hClient)
{
    std::vector<Control> buttons;
    if (hTop == hClient)
        return buttons;
    // Its own controls only, not those of its pages.
    for (HWND h = ::GetWindow(hTop, GW_CHILD); h; h = ::GetWindow(h, GW_HWNDNEXT)) {
        if (!::IsWindowVisible(h) || (::GetWindowLongPtrW(h, GWL_EXSTYLE) & WS_EX_CONTROLPARENT))
            continue;
        Control c = Read(h);
        if (c.bNamed)
            buttons.push_back(c);
    }
    return buttons;
}

// Returns the letter in upper case, so that "&s" and "&S" count as the same, or 0 if there is
// none. A doubled ampersand is a literal one and is stepped over whole: "A && &B" gives B. An
// ampersand at the very end has no letter after it and is ignored.
wchar_t Mnemonic(const std::wstring& text)
{
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != L'&')
            continue;
        if (text[i + 1] == L'&') {
            ++i;
            continue;
        }
        wchar_t upper[2] = {text[i + 1], 0};
        ::CharUpperW(upper);
        return upper[0];
    }
    return 0;
}

std::string Describe(const Control& control)
{
    return "control " + std::to_string(control.nId) + " \"" + corvel::WideToUtf8(control.text) + "\"";
}

// True if b is read after a. Rectangles that overlap vertically form one row and are compared by
// their left edges: 10 to 30 and 14 to 28 share a row. With 10 to 30 and 30 to 50 the edges merely
// touch, so the lower one comes later wherever it stands horizontally.
bool ReadsAfter(const RECT& a, const RECT& b)
{
    const bool bSameRow = a.top < b.bottom && b.top < a.bottom;
    return bSameRow ? b.left > a.left : b.top > a.top;
}

// GetFocus would see only the calling thread's windows, hence the query by thread. Null means
// either no focus or a failed query.
HWND FocusOf(DWORD dwThread)
{
    GUITHREADINFO info{};
    info.cbSize = sizeof(info);
    return ::GetGUIThreadInfo(dwThread, &info) ? info.hwndFocus : nullptr;
}

// Posted rather than sent, so that the key passes through the window's message loop, where the
// dialog handling of Tab, Enter and Esc takes place. Without a focus nothing is pressed.
void PressKey(DWORD dwThread, WORD vk)
{
    HWND hFocus = FocusOf(dwThread);
    if (!hFocus)
        return;
    // The scan code belongs in bits 16 to 23, above a repeat count of 1. For Tab, scan code 0x0F,
    // the press carries 0x000F0001; the release adds bits 30 and 31, for a key that was down and
    // is let go, giving 0xC00F0001.
    const LPARAM scan = static_cast<LPARAM>(::MapVirtualKeyW(vk, 0)) << 16;
    ::PostMessageW(hFocus, WM_KEYDOWN, vk, scan | 1);
    ::PostMessageW(hFocus, WM_KEYUP, vk, scan | 1 | (1u << 30) | (1u << 31));
}

void PressAltWith(DWORD dwThread, wchar_t ch)
{
    HWND hFocus = FocusOf(dwThread);
    if (!hFocus)
        return;
    // Bit 29: Alt is down.
    ::PostMessageW(hFocus, WM_SYSCHAR, ch, 1 | (1 << 29));
}

// The TRUE in the message says that it carries a window handle rather than a direction. The dialog
// then moves the focus on its own thread and keeps its default button in step. False means the
// focus did not arrive in time.
bool FocusControl(DWORD dwThread, HWND hDlg, HWND hControl)
{
    ::PostMessageW(hDlg, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(hControl), TRUE);
    return testbed::WaitUntil([&] { return FocusOf(dwThread) == hControl; }, kBoundMs);
}

HWND WaitForFocusChange(DWORD dwThread, HWND hFrom)
{
    HWND hNow = nullptr;
    testbed::WaitUntil(
        [&] {
            hNow = FocusOf(dwThread);
            return hNow && hNow != hFrom;
        },
        kBoundMs);
    // After a timeout this is the last focus seen, which can be null or still hFrom, so the caller
    // has to check for both.
    return hNow;
}

} // namespace windowbed
