// The path field and the link on a dialog of their own, shown for real and
// worked as a user would, from a thread of the test while the dialog's thread
// runs its modal loop.
#include "support/ImportPatch.h"
#include "support/TempFolder.h"
#include "support/Ui.h"
#include "support/WideText.h"
#include "ui/PathEditCtrl.h"
#include "window/Dialog.h"
#include "window/DialogTemplate.h"
#include "window/LinkCtrl.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>

using testbed::UiThread;

namespace {

constexpr int kIdPath = 4049;
constexpr int kIdLink = 1038;
// The longest wait, in milliseconds, for the dialog's thread to finish OnInitDialog.
constexpr DWORD kBoundMs = 5000;

// A dialog with an edit that becomes the path field and a static that
// becomes the link.
class ControlsDlg : public CDialog {
public:
    CPathEditCtrl m_Path;
    CLinkCtrl m_Link;
    // The original edit's place in the dialog's client coordinates, measured before the edit is
    // replaced, for the test to compare the new control with.
    RECT m_rcEdit{};
    DWORD m_dwEditStyle = 0;
    // Stored last in OnInitDialog. A test thread that sees it set can therefore also read the
    // plain members above, which were written earlier.
    std::atomic<HWND> m_hDlg{nullptr};

    // Blocks in the modal loop until the dialog ends, so it runs on the dialog's own thread. The
    // template is a local that lives as long as the loop does.
    INT_PTR Show()
    {
        // Template positions and sizes are dialog units, not pixels, so the tests measure windows
        // instead of using these numbers.
        CDialogTemplate dt(0, WS_POPUP | WS_CAPTION | WS_VISIBLE | DS_SETFONT, 0, 0, 200, 80, L"MS Sans Serif", 8);
        // Gives the tab order a control before the path field: it gets the first focus and marks
        // the place the field must keep.
        dt.AddControl(100, CDialogTemplate::kClassButton, L"First", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 4, 4, 40, 14);
        dt.AddControl(kIdPath, CDialogTemplate::kClassEdit, L"",
                      WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 10, 24, 168, 12);
        dt.AddControl(kIdLink, CDialogTemplate::kClassStatic, L"template text", WS_CHILD | WS_VISIBLE, 10, 44, 78, 8);
        return DoModalIndirect(::GetModuleHandleA(nullptr), dt.Data(), nullptr);
    }

protected:
    BOOL OnInitDialog() override
    {
        HWND hEdit = GetDlgItem(kIdPath);
        ::GetWindowRect(hEdit, &m_rcEdit);
        ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&m_rcEdit), 2);
        // Read while the edit still exists; the inner edit is expected to carry the same style.
        m_dwEditStyle = static_cast<DWORD>(::GetWindowLongPtrA(hEdit, GWL_STYLE));
        // From here on hEdit is gone: the control destroys it and takes over its id, so later
        // lookups of kIdPath find the control.
        m_Path.ReplaceEdit(hEdit);
        m_Path.SetFilter(L"Executable files\n*.exe\nAll files\n*.*\n\n");
        m_Link.Attach(GetDlgItem(kIdLink));
        m_Link.SetLink(L"the link", L"https://corvel.example.org/");
        m_hDlg = m_hWnd;
        // TRUE lets Windows put the focus on the first tab stop, the "First" button, where the Tab
        // key test starts.
        return TRUE;
    }
};

// The dialog on its own thread; the test drives it from here.
struct ShownDialog {
    // Declared before the thread that uses it: members are constructed in order and destroyed in
    // reverse, so the dialog object outlives its thread.
    ControlsDlg dlg;
    UiThread thread{[this] { dlg.Show(); }};
    HWND hDlg = nullptr;

    ShownDialog()
    {
        // An ASSERT cannot be used in a constructor, as it returns from the function. On a timeout
        // hDlg stays null, and each test checks it first.
        EXPECT_TRUE(testbed::WaitUntil([this] { return dlg.m_hDlg.load() != nullptr; }, kBoundMs));
        hDlg = dlg.m_hDlg;
    }
    // Posts the Cancel command to end the modal loop, then waits for the thread, so that nothing
    // still runs on dlg when it is destroyed.
    ~ShownDialog()
    {
        if (hDlg)
            ::PostMessageA(hDlg, WM_COMMAND, IDCANCEL, 0);
        EXPECT_TRUE(thread.Join());
    }
};

// The child's window rectangle in the parent's client coordinates, the two corners converted as
// two points.
RECT ChildRect(HWND hParent, HWND hChild)
{
    RECT rc{};
    ::GetWindowRect(hChild, &rc);
    ::MapWindowPoints(nullptr, hParent, reinterpret_cast<POINT*>(&rc), 2);
    return rc;
}

std::string ClassOf(HWND hWnd)
{
    char name[64] = {};
    ::GetClassNameA(hWnd, name, sizeof(name));
    return name;
}

// GetDlgItem stops at the first match, so counting is the way to notice an old edit left behind
// with the same id.
int CountChildrenWithId(HWND hDlg, int nId)
{
    int n = 0;
    for (HWND h = ::GetWindow(hDlg, GW_CHILD); h; h = ::GetWindow(h, GW_HWNDNEXT))
        n += ::GetDlgCtrlID(h) == nId;
    return n;
}

TEST(PathEditCtrl, TakesTheEditsPlaceWithAnInnerEditAndABrowseButton)
{
    ShownDialog shown;
    ASSERT_TRUE(shown.hDlg);
    HWND hCtrl = ::GetDlgItem(shown.hDlg, kIdPath);
    ASSERT_TRUE(hCtrl);
    EXPECT_EQ(testbed::W(ClassOf(hCtrl)), CPathEditCtrl::kClassName);
    EXPECT_EQ(CountChildrenWithId(shown.hDlg, kIdPath), 1) << "the edit was not destroyed";
    // The outer control has no border and no tab stop of its own; those styles belong to the inner
    // edit. WS_CLIPSIBLINGS is left out of the comparison.
    EXPECT_EQ(static_cast<DWORD>(::GetWindowLongPtrA(hCtrl, GWL_STYLE)) & ~WS_CLIPSIBLINGS,
              static_cast<DWORD>(WS_CHILD | WS_VISIBLE));
    RECT rc = ChildRect(shown.hDlg, hCtrl);
    EXPECT_TRUE(::EqualRect(&rc, &shown.dlg.m_rcEdit));
    // Second in the tab order, where the edit was.
    EXPECT_EQ(::GetWindow(::GetDlgItem(shown.hDlg, 100), GW_HWNDNEXT), hCtrl);

    int w = rc.right - rc.left, h = rc.bottom - rc.top;
    HWND hEdit = ::GetDlgItem(hCtrl, CPathEditCtrl::kIdEdit);
    HWND hButton = ::GetDlgItem(hCtrl, CPathEditCtrl::kIdBrowse);
    ASSERT_TRUE(hEdit && hButton);
    // The button is h + 4 wide and sticks out one pixel above and below. In a control of 250 by 20
    // the edit spans 0 to 226 and the button 226 to 250, from -1 to 21.
    RECT rcEdit = ChildRect(hCtrl, hEdit), rcButton = ChildRect(hCtrl, hButton);
    EXPECT_EQ(rcEdit.left, 0);
    EXPECT_EQ(rcEdit.top, 0);
    EXPECT_EQ(rcEdit.right, w - h - 4);
    EXPECT_EQ(rcEdit.bottom, h);
    EXPECT_EQ(rcButton.left, w - h - 4);
    EXPECT_EQ(rcButton.top, -1);
    EXPECT_EQ(rcButton.right, w);
    EXPECT_EQ(rcButton.bottom, h + 1);
    EXPECT_EQ(static_cast<DWORD>(::GetWindowLongPtrA(hEdit, GWL_STYLE)) & ~WS_CLIPSIBLINGS,
              shown.dlg.m_dwEditStyle);
    EXPECT_TRUE(::GetWindowLongPtrA(hEdit, GWL_STYLE) & WS_CLIPSIBLINGS);
    EXPECT_EQ(testbed::WindowText(hButton), "...");
    // Both children must use the dialog's font; a window created without one would draw in the
    // system font.
    LRESULT hFont = ::SendMessageA(shown.hDlg, WM_GETFONT, 0, 0);
    EXPECT_EQ(::SendMessageA(hEdit, WM_GETFONT, 0, 0), hFont);
    EXPECT_EQ(::SendMessageA(hButton, WM_GETFONT, 0, 0), hFont);

    // The Tab key reaches the inner edit and then the button, as it would the edit.
    auto focus = [&] {
        // Focus belongs to a thread, and GetFocus on the test's thread would not see the dialog's,
        // so the dialog's thread is asked about by id.
        GUITHREADINFO info{};
        info.cbSize = sizeof(info);
        ::GetGUIThreadInfo(shown.thread.ThreadId(), &info);
        return info.hwndFocus;
    };
    ASSERT_TRUE(testbed::WaitUntil([&] { return focus() == ::GetDlgItem(shown.hDlg, 100); }));
    // Tab is posted, not sent, because the modal loop handles it when it takes the message from
    // the queue. Each round waits for the focus to arrive, as the next key goes to the focused
    // window.
    for (HWND hNext : {hEdit, hButton}) {
        HWND hFrom = focus();
        ::PostMessageA(hFrom, WM_KEYDOWN, VK_TAB, 1);
        ::PostMessageA(hFrom, WM_KEYUP, VK_TAB, 0xC0000001);
        EXPECT_TRUE(testbed::WaitUntil([&] { return focus() == hNext; })) << ClassOf(focus());
    }
}

TEST(PathEditCtrl, TheDialogItemsTextIsThePathSetTypedOrCut)
{
    ShownDialog shown;
    ASSERT_TRUE(shown.hDlg);
    HWND hCtrl = ::GetDlgItem(shown.hDlg, kIdPath);
    HWND hEdit = ::GetDlgItem(hCtrl, CPathEditCtrl::kIdEdit);

    ::SetDlgItemTextA(shown.hDlg, kIdPath, "C:\\Program Files\\App\\app.exe");
    EXPECT_EQ(testbed::WindowText(hEdit), "C:\\Program Files\\App\\app.exe");
    EXPECT_EQ(testbed::ControlText(shown.hDlg, kIdPath), "C:\\Program Files\\App\\app.exe");
    // The length does not count the terminator: 28 for this path.
    EXPECT_EQ(::SendMessageA(hCtrl, WM_GETTEXTLENGTH, 0, 0),
              static_cast<LRESULT>(std::strlen("C:\\Program Files\\App\\app.exe")));
    // Filled with x so that a missing terminator would show. A size of 4 includes the terminator,
    // which leaves three characters, "C:\", and a return value of 3.
    char small[8] = "xxxxxxx";
    EXPECT_EQ(::GetDlgItemTextA(shown.hDlg, kIdPath, small, 4), 3u);
    EXPECT_STREQ(small, "C:\\");

    // Typed as a user types: the edit's change reaches the path.
    ::SetDlgItemTextA(shown.hDlg, kIdPath, "");
    // The cast through unsigned char keeps a character above 0x7F from being sign-extended into a
    // wrong WPARAM.
    for (char c : std::string("D:\\t.exe"))
        ::PostMessageA(hEdit, WM_CHAR, static_cast<WPARAM>(static_cast<unsigned char>(c)), 1);
    // Posted characters are handled later on the dialog's thread, so the text is waited for.
    EXPECT_TRUE(testbed::WaitUntil([&] { return testbed::ControlText(shown.hDlg, kIdPath) == "D:\\t.exe"; }));
}

TEST(PathEditCtrl, TheFilterHasItsPartsSeparatedByZerosAndEndsInTwo)
{
    using namespace std::string_literals;
    struct Case {
        const char* pszText;
        std::string expected;
    };
    // The s suffix keeps the zeros inside the expected strings, where a plain literal would end at
    // the first. Text already ending in two newlines gets no further zeros, text without them gets
    // two, and an empty filter is just the two.
    const Case cases[] = {
        {"Executable files\n*.exe\nAll files\n*.*\n\n", "Executable files\0*.exe\0All files\0*.*\0\0"s},
        {"Programs\n*.exe", "Programs\0*.exe\0\0"s},
        {"", "\0\0"s},
    };
    for (const Case& c : cases) {
        // No window is created: the filter is plain text that can be set beforehand.
        CPathEditCtrl control;
        control.SetFilter(testbed::W(c.pszText).c_str());
        EXPECT_EQ(control.m_strFilter, testbed::W(c.expected)) << c.pszText;
    }
}

// The open-file dialog the "..." button shows, owned by our dialog.
HWND WaitForOpenDialog(HWND hOwner, DWORD threadId)
{
    HWND hFound = nullptr;
    testbed::WaitUntil([&] {
        HWND h = testbed::FindTopWindow(testbed::kDialogClass, nullptr, threadId);
        // Our own dialog may have the same window class and thread, so it is excluded, and the
        // owner must be ours. A window that fails either test counts as not found and the wait
        // goes on.
        hFound = h && h != hOwner && ::GetWindow(h, GW_OWNER) == hOwner ? h : nullptr;
        return hFound != nullptr;
    });
    return hFound;
}

// The message takes no buffer size, so 128 characters have to be enough for each entry. Passing
// the pointer works because the combo box is in the same process.
std::vector<std::string> ComboTexts(HWND hCombo)
{
    std::vector<std::string> texts;
    LRESULT n = ::SendMessageA(hCombo, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < n; ++i) {
        char text[128] = {};
        ::SendMessageA(hCombo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
        texts.emplace_back(text);
    }
    return texts;
}

TEST(PathEditCtrl, BrowseFillsThePathWithTheChosenFileAndCancelLeavesIt)
{
    testbed::TempFolder folder;
    ASSERT_TRUE(folder.valid());
    std::string file = folder.File("chosen.exe");
    ASSERT_TRUE(testbed::WriteFileBytes(file, "MZ"));

    ShownDialog shown;
    ASSERT_TRUE(shown.hDlg);
    HWND hCtrl = ::GetDlgItem(shown.hDlg, kIdPath);
    ::SetDlgItemTextA(shown.hDlg, kIdPath, "before");

    struct Case {
        const char* pszName;
        bool bChoose;
        std::string expected;
    };
    // The cancelled round comes first, while the field still says "before"; the chosen file would
    // replace that text.
    const Case cases[] = {{"cancelled", false, "before"}, {"chosen", true, file}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        testbed::PressButton(hCtrl, CPathEditCtrl::kIdBrowse);
        HWND hOpen = WaitForOpenDialog(shown.hDlg, shown.thread.ThreadId());
        ASSERT_TRUE(hOpen) << "no open-file dialog owned by the page";
        // The file type list shows the filter's descriptions, the first chosen.
        HWND hTypes = ::GetDlgItem(hOpen, 0x470);
        EXPECT_EQ(ComboTexts(hTypes), std::vector<std::string>({"Executable files", "All files"}));
        EXPECT_EQ(::SendMessageA(hTypes, CB_GETCURSEL, 0, 0), 0);
        if (c.bChoose) {
            // The file name field has one of two ids, depending on the form of the dialog; the
            // second is tried when the first is absent.
            HWND hName = ::GetDlgItem(hOpen, 0x47C);
            if (!hName)
                hName = ::GetDlgItem(hOpen, 0x480);
            ASSERT_TRUE(hName);
            ::SendMessageA(hName, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(file.c_str()));
            testbed::PressButton(hOpen, IDOK);
        } else {
            testbed::PressButton(hOpen, IDCANCEL);
        }
        // The dialog must be gone before the next round, or the search for a new one could find
        // this one again.
        EXPECT_TRUE(testbed::WaitForWindowGone(hOpen));
        EXPECT_TRUE(testbed::WaitUntil([&] { return testbed::ControlText(shown.hDlg, kIdPath) == c.expected; }))
            << testbed::ControlText(shown.hDlg, kIdPath);
        // The control's own text and what the user sees in the inner edit have to agree.
        EXPECT_EQ(testbed::WindowText(::GetDlgItem(hCtrl, CPathEditCtrl::kIdEdit)), c.expected);
    }
}

// The shell, standing in so that no browser or mail program starts.
std::atomic<INT_PTR> g_nShellAnswer{42};
// Raised last in the fake, after the strings and the owner are stored, so a test that sees the
// count rise can read them.
std::atomic<int> g_nShellCalls{0};
std::string g_strVerb, g_strFile;
std::atomic<HWND> g_hShellOwner{nullptr};

// ShellExecute reports success by a value above 32, so an answer of 42 is an opened target and 2
// is a refusal.
HINSTANCE WINAPI FakeShellExecuteW(HWND hWnd, LPCWSTR pszVerb, LPCWSTR pszFile, LPCWSTR, LPCWSTR, INT)
{
    g_strVerb = pszVerb ? testbed::A(pszVerb) : "";
    g_strFile = pszFile ? testbed::A(pszFile) : "";
    g_hShellOwner = hWnd;
    ++g_nShellCalls;
    return reinterpret_cast<HINSTANCE>(g_nShellAnswer.load());
}

TEST(LinkCtrl, AClickOrEnterOpensTheTargetAndAnOpenedLinkShowsVisited)
{
    // Declared before the dialog, so it is destroyed after it: the dialog's thread has ended by
    // the time the patch goes.
    testbed::ImportPatch patch(::GetModuleHandleA(nullptr), "shell32.dll", "ShellExecuteW",
                               reinterpret_cast<const void*>(&FakeShellExecuteW));
    ASSERT_TRUE(patch.active());
    ShownDialog shown;
    ASSERT_TRUE(shown.hDlg);
    HWND hLink = ::GetDlgItem(shown.hDlg, kIdLink);
    EXPECT_EQ(testbed::WindowText(hLink), "the link");
    // A plain static answers HTTRANSPARENT and lets clicks through to the dialog; the link has to
    // claim them.
    EXPECT_EQ(::SendMessageA(hLink, WM_NCHITTEST, 0, 0), HTCLIENT) << "the mouse does not reach the link";

    struct Case {
        const char* pszName;
        INT_PTR nAnswer;
        std::function<void()> act;
        bool bVisited;
    };
    // The one successful opening comes last, so the rounds before it start with a link not yet
    // visited.
    const Case cases[] = {
        {"a refused click", 2,
         [&] {
             ::PostMessageA(hLink, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
             ::PostMessageA(hLink, WM_LBUTTONUP, 0, MAKELPARAM(3, 3));
         },
         false},
        {"a click let go outside", 42,
         [&] {
             ::PostMessageA(hLink, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
             ::PostMessageA(hLink, WM_LBUTTONUP, 0, MAKELPARAM(3, 500));
         },
         false},
        {"Enter", 42, [&] { ::PostMessageA(hLink, WM_KEYDOWN, VK_RETURN, 1); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        // Set before acting, as the dialog's thread may call the fake at once.
        g_nShellAnswer = c.nAnswer;
        int before = g_nShellCalls;
        c.act();
        // That nothing happens cannot be waited for. Messages posted to one window are handled in
        // order, so when the Enter behind the click has been counted, the click is already done,
        // and a total of one shows it opened nothing.
        if (std::string(c.pszName) == "a click let go outside") {
            // A refused Enter posted behind it: only that one reaches the shell.
            g_nShellAnswer = 2;
            ::PostMessageA(hLink, WM_KEYDOWN, VK_RETURN, 1);
        }
        ASSERT_TRUE(testbed::WaitUntil([&] { return g_nShellCalls > before; }));
        EXPECT_EQ(g_nShellCalls, before + 1);
        EXPECT_EQ(g_strVerb, "open");
        EXPECT_EQ(g_strFile, "https://corvel.example.org/");
        EXPECT_EQ(g_hShellOwner.load(), shown.hDlg);
        // The fake counts the call before the link has seen the answer, so the visited state may
        // follow a moment later.
        EXPECT_TRUE(testbed::WaitUntil([&] { return shown.dlg.m_Link.IsVisited() == c.bVisited; }));
    }
}

} // namespace
