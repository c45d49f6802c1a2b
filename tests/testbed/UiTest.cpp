// Real windows under the X server: message boxes and plain controls found,
// read and pressed from another thread, as the tests of the dialogs do.
#include "support/TestService.h"
#include "support/Ui.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>

using testbed::UiThread;

namespace {

// Message boxes and a window of plain controls run on a UiThread, while the test's own thread
// finds them by class, caption and thread ID, reads them and presses their buttons. A message
// box's result comes back through an atomic that is compared once the thread has ended.
// ControlWindow opens its window in SetUp and closes it in TearDown, so its tests find the
// controls ready and leave them to it.
std::string UniqueCaption(const char* what) { return testbed::UniqueServiceName(what); }

} // namespace

TEST(Ui, MessageBoxIsFoundReadAndAnswered)
{
    struct Case {
        UINT style;
        int button;
    } cases[] = {
        {MB_OK, IDOK},
        {MB_OKCANCEL, IDCANCEL},
        {MB_YESNO | MB_ICONQUESTION, IDNO},
        {MB_YESNO | MB_ICONQUESTION, IDYES},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        std::string caption = UniqueCaption("box");
        // 0 is no button's ID, so an answer that was never written fails the comparison. Declared
        // before the thread, whose lambda holds references to it and to caption: locals go in
        // reverse order, so both outlive the thread even when an ASSERT returns early.
        std::atomic<int> answer{0};
        UiThread thread([&] { answer = ::MessageBoxA(nullptr, "Line one\nline two", caption.c_str(), c.style); });
        HWND box = testbed::WaitForWindow(testbed::kDialogClass, caption.c_str(), thread.ThreadId());
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(testbed::WindowText(box), caption);
        EXPECT_EQ(testbed::MessageBoxText(box), "Line one\nline two");
        EXPECT_TRUE(testbed::IsControlEnabled(box, c.button));
        testbed::PressButton(box, c.button);
        EXPECT_TRUE(testbed::WaitForWindowGone(box));
        // The box disappears before MessageBoxA has returned and answer is assigned, so the
        // thread's end is waited for too.
        EXPECT_TRUE(thread.Wait());
        EXPECT_EQ(answer, c.button);
    }
}

// A disabled button cannot be pressed: the press after it decides.
TEST(Ui, DisabledButtonIsNotPressed)
{
    std::string caption = UniqueCaption("disabled");
    std::atomic<int> answer{0};
    UiThread thread([&] { answer = ::MessageBoxA(nullptr, "Sure?", caption.c_str(), MB_YESNO); });
    HWND box = testbed::WaitForWindow(testbed::kDialogClass, caption.c_str(), thread.ThreadId());
    ASSERT_NE(box, nullptr);
    ::EnableWindow(::GetDlgItem(box, IDYES), FALSE);
    EXPECT_FALSE(testbed::IsControlEnabled(box, IDYES));
    // Had this press got through, MessageBoxA would return IDYES and the last check, for IDNO,
    // would fail.
    testbed::PressButton(box, IDYES);
    testbed::PressButton(box, IDNO);
    EXPECT_TRUE(testbed::WaitForWindowGone(box));
    EXPECT_TRUE(thread.Wait());
    EXPECT_EQ(answer, IDNO);
}

// A window of plain controls on a thread of its own.
class ControlWindow : public ::testing::Test {
protected:
    // The first two are passed as the HMENU argument of CreateWindowExA, which is the control ID
    // for a child window. No control gets kMissing.
    static constexpr int kCheck = 10, kEdit = 11, kMissing = 99;

    void SetUp() override
    {
        m_caption = UniqueCaption("controls");
        // The windows are created inside the thread because messages for a window reach only the
        // queue of the thread that created it.
        m_thread.emplace([this] {
            HWND top = ::CreateWindowExA(0, "STATIC", m_caption.c_str(), WS_POPUP | WS_VISIBLE, 0, 0, 300, 200,
                                         nullptr, nullptr, nullptr, nullptr);
            ::CreateWindowExA(0, "BUTTON", "Check me", WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, 10, 10, 120, 20,
                              top, reinterpret_cast<HMENU>(kCheck), nullptr, nullptr);
            ::CreateWindowExA(0, "EDIT", "some text", WS_CHILD | WS_VISIBLE, 10, 40, 120, 20, top,
                              reinterpret_cast<HMENU>(kEdit), nullptr, nullptr);
            MSG msg;
            // A STATIC posts no WM_QUIT when it is destroyed, so GetMessageA alone would never end
            // the loop: IsWindow is asked before each wait. The test for > 0 also stops at
            // GetMessageA's error value, -1.
            while (::IsWindow(top) && ::GetMessageA(&msg, nullptr, 0, 0) > 0) {
                ::TranslateMessage(&msg);
                ::DispatchMessageA(&msg);
            }
        });
        m_window = testbed::WaitForWindow("static", m_caption.c_str(), m_thread->ThreadId());
        ASSERT_NE(m_window, nullptr);
    }
    void TearDown() override
    {
        // Null when SetUp found no window: gtest calls TearDown after a failed ASSERT there too.
        if (m_window) {
            ::PostMessageA(m_window, WM_CLOSE, 0, 0);
            // Gone first, then WM_NULL: the loop looks at IsWindow only between messages, and the
            // empty message wakes a GetMessageA that is still waiting. If the thread has already
            // ended, the post just fails.
            EXPECT_TRUE(testbed::WaitForWindowGone(m_window));
            ::PostThreadMessageA(m_thread->ThreadId(), WM_NULL, 0, 0);
        }
        EXPECT_TRUE(m_thread->Wait());
        m_thread.reset();
    }

    std::string m_caption;
    // Optional, so that the thread can start in SetUp once m_caption, which its lambda reads
    // through this, has its value.
    std::optional<UiThread> m_thread;
    HWND m_window = nullptr;
};

TEST_F(ControlWindow, ReadsAndWorksTheControls)
{
    EXPECT_EQ(testbed::ControlText(m_window, kEdit), "some text");
    EXPECT_EQ(testbed::ControlText(m_window, kCheck), "Check me");
    // A missing control reads as empty, disabled and unchecked, so a mistyped ID shows up as a
    // plain false or an empty text.
    EXPECT_EQ(testbed::ControlText(m_window, kMissing), "");
    EXPECT_FALSE(testbed::IsControlEnabled(m_window, kMissing));
    EXPECT_FALSE(testbed::IsChecked(m_window, kMissing));
    EXPECT_TRUE(testbed::IsControlEnabled(m_window, kCheck));
    EXPECT_FALSE(testbed::IsChecked(m_window, kCheck));
    testbed::PressButton(m_window, kCheck);
    // BS_AUTOCHECKBOX flips its own state at a click. Polling keeps the test independent of
    // whether the window's thread has handled the press yet; the second press must clear the tick
    // again.
    EXPECT_TRUE(testbed::WaitUntil([&] { return testbed::IsChecked(m_window, kCheck); }));
    testbed::PressButton(m_window, kCheck);
    EXPECT_TRUE(testbed::WaitUntil([&] { return !testbed::IsChecked(m_window, kCheck); }));
}

TEST_F(ControlWindow, FindsOnlyWhatMatches)
{
    // A null class or thread 0 leaves that condition open. The last three rows each get one
    // condition wrong: the class, the thread, the caption. Case does not count in the class: the
    // window is created as "STATIC" and found as "Static".
    struct Case {
        const char* className;
        const char* caption;
        DWORD threadId;
        bool found;
    } cases[] = {
        {"Static", m_caption.c_str(), m_thread->ThreadId(), true},
        {nullptr, m_caption.c_str(), 0, true},
        {"Button", m_caption.c_str(), 0, false},
        {"static", m_caption.c_str(), ::GetCurrentThreadId(), false},
        {"static", "no such caption", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.className ? c.className : "(any)") + " " + c.caption);
        EXPECT_EQ(testbed::FindTopWindow(c.className, c.caption, c.threadId) == m_window, c.found);
    }
    // A wait for a window that never comes ends at its bound.
    DWORD start = ::GetTickCount();
    EXPECT_EQ(testbed::WaitForWindow(nullptr, "no such caption", 0, 300), nullptr);
    // Unsigned subtraction gives the right span even if the tick count wraps to 0 in between.
    DWORD took = ::GetTickCount() - start;
    EXPECT_GE(took, 300u);
    EXPECT_LT(took, 3000u);
}

// A thread whose window the test never closed is ended by the bed.
TEST(Ui, UiThreadClosesWhatIsLeftOpen)
{
    std::atomic<int> answers[2] = {};
    std::string captions[2] = {UniqueCaption("left"), UniqueCaption("left")};
    UINT styles[2] = {MB_OKCANCEL, MB_YESNO};
    for (int i = 0; i < 2; ++i) {
        UiThread thread([&, i] { answers[i] = ::MessageBoxA(nullptr, "Left open", captions[i].c_str(), styles[i]); });
        ASSERT_NE(testbed::WaitForWindow(testbed::kDialogClass, captions[i].c_str(), thread.ThreadId()), nullptr);
        // No button is pressed here, so Join itself has to end the box, unlike the Wait of the
        // tests above.
        EXPECT_TRUE(thread.Join());
    }
    // MB_YESNO has no Cancel button, so a box of that style must end with IDNO where the other
    // ends with IDCANCEL.
    EXPECT_EQ(answers[0], IDCANCEL);
    EXPECT_EQ(answers[1], IDNO);
}
