// The plugin's message boxes, shown for real and answered from another thread.
#include "platform/Handles.h"
#include "res/StringIds.h"
#include "strings/BoxWatch.h"
#include "ui/Strings.h"

#include <gtest/gtest.h>

namespace {

using stringtest::SeenBox;
using stringtest::WatchBox;

// A visible top-level window of this thread, brought to the foreground: the
// window the boxes must be owned by.
class ForegroundWindow {
public:
    // The constructor reports no failure, and Windows may refuse to bring a window to the front. A
    // test therefore has to check the foreground window itself before it relies on the owner.
    ForegroundWindow()
        : m_wnd(::CreateWindowExA(0, "STATIC", "owner", WS_POPUP | WS_VISIBLE, 10, 10, 100, 50, nullptr, nullptr,
              ::GetModuleHandleA(nullptr), nullptr))
    {
        ::SetForegroundWindow(m_wnd.get());
    }
    HWND get() const { return m_wnd.get(); }

private:
    corvel::UniqueWindow m_wnd;
};

TEST(StringsMessageBox, ErrorBoxShowsTheSystemTextWithStopIconAndOkOnly)
{
    ForegroundWindow owner;
    ASSERT_TRUE(owner.get());
    ASSERT_EQ(::GetForegroundWindow(), owner.get());
    DWORD dwResult = 0;
    // The box is modal, so the call that shows it returns only after the box is answered. The
    // result is captured by reference and read once WatchBox is back.
    SeenBox box = WatchBox([&] { dwResult = ShowErrorBox(5); }, IDOK);

    ASSERT_TRUE(box.bFound);
    EXPECT_TRUE(box.bClosedByPress);
    EXPECT_EQ(dwResult, 5u);
    EXPECT_EQ(box.strCaption, "Corvel 2.4");
    EXPECT_EQ(box.wstrText, FormatErrorText(5));
    // Two empty texts would also be equal, so the comparison above needs this check that something
    // readable was shown.
    EXPECT_NE(box.strText.find_first_not_of(" \r\n"), std::string::npos);
    // Handles can be compared because LoadIcon returns the shared system icon, not a new copy for
    // each call.
    EXPECT_EQ(box.hIcon, ::LoadIconA(nullptr, IDI_HAND));
    EXPECT_EQ(box.buttons, std::vector<int>{IDOK});
    EXPECT_EQ(box.hOwner, owner.get());
}

TEST(StringsMessageBox, LastErrorIsShownInHresultForm)
{
    struct Case {
        DWORD dwLastError;
        DWORD dwShown;
    };
    // A plain code keeps its low 16 bits under 0x80070000: 5 becomes 0x80070005, and 0x12345
    // becomes 0x80072345. Zero and a code with the top bit set are shown as they are.
    for (const Case& c : {Case{5, 0x80070005u}, Case{0x12345, 0x80072345u}, Case{0, 0},
             Case{0x80040201u, 0x80040201u}}) {
        // Starts at a value no case expects; from 0, the case for code 0 would pass even if
        // nothing were called.
        DWORD dwResult = 1;
        SeenBox box = WatchBox([&] {
            ::SetLastError(c.dwLastError);
            // The error is set inside the callback, right before this call, because starting the
            // watch may itself change the thread's last error.
            dwResult = ShowLastErrorBox();
        }, IDOK);
        ASSERT_TRUE(box.bFound) << c.dwLastError;
        EXPECT_EQ(dwResult, c.dwShown);
        EXPECT_EQ(box.wstrText, FormatErrorText(c.dwShown));
        EXPECT_EQ(box.strCaption, "Corvel 2.4");
    }
}

TEST(StringsMessageBox, AskYesNoAnswersWhatTheUserPressed)
{
    struct Case {
        UINT uId;
        int nPress;
        const char* pszText;
    };
    // Both answers are pressed, so a fixed return value would fail. An id without a string still
    // brings up a box, with an empty text.
    const Case cases[] = {
        {IDS_ASK_REMOVE_COMPUTER, IDYES,
            "Remote machine is not accessible.\nDo you want to remove this from the list?"},
        {IDS_ASK_DELETE_SERVICE, IDNO, "Do you really want to delete this service?"},
        {100, IDYES, ""},
    };
    ForegroundWindow owner;
    ASSERT_EQ(::GetForegroundWindow(), owner.get());
    for (const auto& c : cases) {
        int nAnswer = 0;
        SeenBox box = WatchBox([&] { nAnswer = AskYesNo(c.uId); }, c.nPress);
        ASSERT_TRUE(box.bFound) << c.uId;
        EXPECT_TRUE(box.bClosedByPress);
        EXPECT_EQ(nAnswer, c.nPress);
        EXPECT_EQ(box.strCaption, "Corvel 2.4");
        EXPECT_EQ(box.strText, c.pszText);
        EXPECT_EQ(box.hIcon, ::LoadIconA(nullptr, IDI_EXCLAMATION));
        EXPECT_EQ(box.buttons, (std::vector<int>{IDYES, IDNO}));
        EXPECT_EQ(box.nDefault, IDYES);
        EXPECT_EQ(box.hOwner, owner.get());
    }
}

} // namespace
