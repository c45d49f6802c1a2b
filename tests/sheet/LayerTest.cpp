// The sheet and page layer on real property sheets: titles and caption, the
// Apply button following the pages' changes, the pages' answers to OK and
// Apply, notifications from strangers, exceptions inside handlers, and the
// visual styles' activation.
#include "SheetBed.h"

#include "res/resource.h"
#include "support/ImportPatch.h"
#include "support/Paths.h"
#include "support/WideText.h"
#include "ui/ServicePage.h"
#include "ui/Strings.h"
#include "window/PropertySheet.h"
#include "window/VisualStyles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

using testbed::UiThread;

namespace {

// Serves both ways: Show opens the sheet under it, and WaitForSheet looks for a window with it on
// the thread that runs the sheet.
constexpr char kCaption[] = "Layer test sheet";

// A page on the General template: typing in the display name field marks it
// changed; the Start button throws; Apply answers as told.
class ProbePage : public CServicePage {
public:
    explicit ProbePage(UINT uTemplateId) : CServicePage(uTemplateId, nullptr) {}

    // The page's handlers run on the UiThread's thread while the test body reads and sets these
    // from its own, hence the atomics. They also make the page impossible to copy, so the object a
    // test inspects is the one the sheet used.
    std::atomic<int> m_nApplied{0};
    std::atomic<bool> m_bAnswer{true};
    std::atomic<bool> m_bThrowInApply{false};
    std::atomic<bool> m_bInitialised{false};

protected:
    // SetDlgItemText sends EN_CHANGE before it returns, so OnCommand calls MarkChanged from within
    // this method. The first test expects that call to leave m_bModified false and Apply disabled.
    BOOL OnInitDialog() override
    {
        // Filling a field raises EN_CHANGE as typing does.
        SetDlgItemText(IDC_DISPLAY_NAME, L"filled at initialisation");
        // Set after the fill, so a test that reads true knows that the EN_CHANGE of the
        // initialisation has passed.
        m_bInitialised = true;
        return TRUE;
    }
    BOOL OnCommand(WORD wId, WORD wNotifyCode, HWND) override
    {
        if (wId == IDC_DISPLAY_NAME && wNotifyCode == EN_CHANGE) {
            MarkChanged();
            return TRUE;
        }
        // Nothing here catches the exception. It leaves OnCommand for the caller in the page
        // layer, which is what the exception test is about.
        if (wId == IDC_START && wNotifyCode == BN_CLICKED)
            throw std::runtime_error("a handler failed");
        return FALSE;
    }
    bool Apply() override
    {
        // Counted before the throw and before the answer, so a test can wait for the attempt
        // itself, whether it succeeds, refuses or throws.
        ++m_nApplied;
        if (m_bThrowInApply)
            throw std::bad_alloc();
        // A refused Apply leaves the page changed and an accepted one clears the mark, so
        // m_bModified agrees with the answer given.
        m_bModified = !m_bAnswer;
        return m_bAnswer;
    }
};

// The pages are members and the CPropertySheet is local to Show, so the pages outlive the sheet
// that shows them. Tests declare this object before the UiThread, whose lambda refers to it, so it
// is also destroyed after the thread object.
struct Sheet {
    ProbePage first{IDD_GENERAL_PAGE};
    ProbePage second{IDD_ADVANCED_PAGE};
    // Starts at a value other than the 1 expected after an accepted OK, so a DoModal that has not
    // returned can't pass for success.
    std::atomic<INT_PTR> result{-2};

    // Runs on the UiThread and blocks in DoModal until the sheet closes. A successful
    // thread.Wait() therefore means that the sheet is gone and result is set.
    void Show()
    {
        CPropertySheet sheet;
        sheet.AddPage(first);
        sheet.AddPage(second);
        result = sheet.DoModal(ResourceInstance(), nullptr, testbed::W(kCaption).c_str());
    }
};

bool ApplyEnabled(HWND hSheet) { return testbed::IsControlEnabled(hSheet, sheetbed::kApplyId); }

TEST(SheetLayer, CaptionTitlesAndButtonsAsTheSystemShowsThem)
{
    Sheet s;
    UiThread thread([&] { s.Show(); });
    HWND hSheet = sheetbed::WaitForSheet(kCaption, thread.ThreadId());
    ASSERT_TRUE(hSheet) << "no sheet captioned exactly \"" << kCaption << "\"";

    EXPECT_EQ(sheetbed::TabTitles(hSheet), std::vector<std::string>({"General", "Advanced"}));
    EXPECT_EQ(testbed::ControlText(hSheet, IDOK), "OK");
    EXPECT_EQ(testbed::ControlText(hSheet, IDCANCEL), "Cancel");
    EXPECT_EQ(testbed::ControlText(hSheet, sheetbed::kApplyId), "&Apply");
    HWND hHelp = ::GetDlgItem(hSheet, IDHELP);
    // GetDlgItem gives null where there is no such button. A hidden button is accepted as well as
    // an absent one.
    EXPECT_FALSE(hHelp && ::IsWindowVisible(hHelp)) << "a Help button is shown";
    EXPECT_FALSE(::GetWindowLongPtrA(hSheet, GWL_EXSTYLE) & WS_EX_CONTEXTHELP);
    EXPECT_TRUE(s.first.m_bInitialised);
    // A property sheet creates a page's dialog when the page is first shown. The second tab has
    // its title without its OnInitDialog having run.
    EXPECT_FALSE(s.second.m_bInitialised) << "a page never shown was initialised";

    // Filling a field at initialisation is no change.
    EXPECT_FALSE(ApplyEnabled(hSheet));
    EXPECT_FALSE(s.first.m_bModified);

    testbed::PressButton(hSheet, IDCANCEL);
    EXPECT_TRUE(thread.Wait());
    EXPECT_EQ(s.first.m_nApplied, 0) << "Cancel applied a page";
}

// Follows m_nApplied through two presses: the Apply button brings it to 1 and clears m_bModified,
// then OK brings it to 2. A page that has been shown is thus applied again on OK although nothing
// changed in between.
TEST(SheetLayer, TypingEnablesApplyAndApplyReachesOnlyTheShownPages)
{
    Sheet s;
    UiThread thread([&] { s.Show(); });
    HWND hSheet = sheetbed::WaitForSheet(kCaption, thread.ThreadId());
    ASSERT_TRUE(hSheet);
    HWND hPage = sheetbed::CurrentPage(hSheet);

    sheetbed::TypeText(hPage, IDC_DISPLAY_NAME, "typed");
    // Polled, because the change is handled on the sheet's thread and Apply may become enabled a
    // little after TypeText returns.
    EXPECT_TRUE(testbed::WaitUntil([&] { return ApplyEnabled(hSheet); })) << "typing did not enable Apply";
    EXPECT_TRUE(s.first.m_bModified);

    testbed::PressButton(hSheet, sheetbed::kApplyId);
    EXPECT_TRUE(testbed::WaitUntil([&] { return s.first.m_nApplied == 1; }));
    EXPECT_TRUE(::IsWindow(hSheet)) << "Apply closed the sheet";

    testbed::PressButton(hSheet, IDOK);
    EXPECT_TRUE(thread.Wait());
    EXPECT_EQ(s.first.m_nApplied, 2);
    EXPECT_EQ(s.second.m_nApplied, 0) << "a page never shown was applied";
}

TEST(SheetLayer, APageAnsweringFalseKeepsTheSheetOpenOnThatPage)
{
    Sheet s;
    s.second.m_bAnswer = false;
    UiThread thread([&] { s.Show(); });
    HWND hSheet = sheetbed::WaitForSheet(kCaption, thread.ThreadId());
    ASSERT_TRUE(hSheet);
    // Showing the second page creates its dialog. Without this step it would not be asked to
    // apply, as the test above shows, and could not refuse.
    HWND hSecond = sheetbed::ShowPage(hSheet, 1);
    ASSERT_TRUE(hSecond);
    // Back to the first page, so that the second can come to the front later only through its
    // refusal.
    sheetbed::ShowPage(hSheet, 0);

    testbed::PressButton(hSheet, IDOK);
    ASSERT_TRUE(testbed::WaitUntil([&] { return s.second.m_nApplied == 1; }));
    EXPECT_TRUE(testbed::WaitUntil([&] { return sheetbed::CurrentPage(hSheet) == hSecond; }))
        << "the refusing page was not brought to the front";
    // A bounded wait that is expected to run out: a sheet about to close gets the time to do so
    // before the test goes on.
    EXPECT_FALSE(thread.Wait(300)) << "the sheet closed although a page refused";

    s.second.m_bAnswer = true;
    testbed::PressButton(hSheet, IDOK);
    EXPECT_TRUE(thread.Wait());
    EXPECT_EQ(s.result, 1);
}

TEST(SheetLayer, ExceptionsStayInsideTheHandlersAndAFailedApplyKeepsTheSheet)
{
    Sheet s;
    s.first.m_bThrowInApply = true;
    UiThread thread([&] { s.Show(); });
    HWND hSheet = sheetbed::WaitForSheet(kCaption, thread.ThreadId());
    ASSERT_TRUE(hSheet);
    HWND hPage = sheetbed::CurrentPage(hSheet);

    // No check follows directly. That the page outlived the exception shows in the next steps,
    // where the same sheet still reacts to OK.
    testbed::PressButton(hPage, IDC_START);
    testbed::PressButton(hSheet, IDOK);
    // Proves that Apply was entered. Without it, the sheet staying open might merely mean that OK
    // had not been handled yet.
    ASSERT_TRUE(testbed::WaitUntil([&] { return s.first.m_nApplied == 1; }));
    EXPECT_FALSE(thread.Wait(300)) << "an Apply that threw closed the sheet as if applied";

    s.first.m_bThrowInApply = false;
    testbed::PressButton(hSheet, IDOK);
    EXPECT_TRUE(thread.Wait());
}

TEST(SheetLayer, ASheetNotificationFromAnotherWindowIsNotAnswered)
{
    Sheet s;
    UiThread thread([&] { s.Show(); });
    HWND hSheet = sheetbed::WaitForSheet(kCaption, thread.ThreadId());
    ASSERT_TRUE(hSheet);
    HWND hPage = sheetbed::CurrentPage(hSheet);

    // Sent from this thread's own window, as a stranger would.
    HWND hStranger = ::CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(hStranger);
    // Everything about this notification matches a sheet's own except the sender, so hwndFrom is
    // what the page has to judge it by. The pointer is usable by the page because both threads
    // share one address space.
    PSHNOTIFY notify{};
    notify.hdr.hwndFrom = hStranger;
    notify.hdr.idFrom = 0;
    notify.hdr.code = PSN_APPLY;
    // Required by the call but not examined. The count is read without polling because the send
    // returns after the page has handled the message, or gives up after 5000 ms.
    DWORD_PTR answer = 0;
    ::SendMessageTimeoutA(hPage, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&notify), SMTO_ABORTIFHUNG, 5000, &answer);
    EXPECT_EQ(s.first.m_nApplied, 0) << "a stranger's Apply notification made the page apply";
    ::DestroyWindow(hStranger);

    testbed::PressButton(hSheet, IDCANCEL);
    EXPECT_TRUE(thread.Wait());
}

// The module whose code runs a button of the page: the common controls the
// sheet's activation context resolves the class to, or the system's own.
std::string ButtonClassModule(HWND hPage)
{
    // A window procedure's address lies inside the image of the module that implements it.
    // VirtualQuery gives the base of that image, and the base of a loaded module is its HMODULE.
    auto proc = ::GetWindowLongPtrW(::GetDlgItem(hPage, IDC_START), GWLP_WNDPROC);
    MEMORY_BASIC_INFORMATION mbi{};
    // Zeroed, so a failed lookup yields an empty string instead of garbage.
    char path[MAX_PATH] = {};
    if (::VirtualQuery(reinterpret_cast<void*>(proc), &mbi, sizeof(mbi)))
        ::GetModuleFileNameA(static_cast<HMODULE>(mbi.AllocationBase), path, MAX_PATH);
    ::CharLowerA(path);
    // Lower-cased, since the callers search for "common-controls" in lower case and paths may be
    // written in either.
    return path;
}

TEST(SheetLayer, TheModuleCarriesItsManifestForCommonControlsSix)
{
    // Loaded as data, the module runs no code of its own and gives access to its resources, which
    // is enough here.
    HMODULE hModule = ::LoadLibraryExA(testbed::ModulePath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_TRUE(hModule) << testbed::ModulePath();
    HRSRC hInfo = ::FindResourceA(hModule, MAKEINTRESOURCEA(kManifestResourceId), MAKEINTRESOURCEA(24));
    ASSERT_TRUE(hInfo) << "no manifest of the module's own";
    HGLOBAL hData = ::LoadResource(hModule, hInfo);
    // Resource data has no terminating zero, so the length comes from SizeofResource. The string
    // is a copy, and stays valid after FreeLibrary.
    std::string text(static_cast<const char*>(::LockResource(hData)), ::SizeofResource(hModule, hInfo));
    EXPECT_NE(text.find("name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""), std::string::npos)
        << text;
    ::FreeLibrary(hModule);
}

TEST(SheetLayer, PagesUseCommonControlsSixAndShowWithoutTheActivationFunctions)
{
    {
        // The inner block destroys this object before the sheets below are opened, so they can't
        // profit from its activation.
        CVisualStyles styles(ResourceInstance());
        EXPECT_TRUE(styles.Active()) << "the module's manifest was not activated";
    }
    for (bool bWithout : {false, true}) {
        SCOPED_TRACE(bWithout ? "without CreateActCtxA" : "with the activation functions");
        // Declared before the sheet and its thread, so it is destroyed after them and
        // CreateActCtxA stays hidden for the whole life of the sheet. It ends with the loop pass
        // and can't reach another test.
        std::unique_ptr<testbed::ProcAddressPatch> patch;
        if (bWithout)
            patch = std::make_unique<testbed::ProcAddressPatch>(::GetModuleHandleA(nullptr), "CreateActCtxA", nullptr);
        Sheet s;
        UiThread thread([&] { s.Show(); });
        HWND hSheet = sheetbed::WaitForSheet(kCaption, thread.ThreadId());
        ASSERT_TRUE(hSheet);
        // Taken while the sheet is open, since the button's window must exist. In both passes the
        // sheet has to appear; what differs is whether the button's code comes from a side-by-side
        // common controls path.
        std::string module = ButtonClassModule(sheetbed::CurrentPage(hSheet));
        if (bWithout)
            EXPECT_EQ(module.find("common-controls"), std::string::npos) << module;
        else
            EXPECT_NE(module.find("common-controls"), std::string::npos) << module;
        testbed::PressButton(hSheet, IDCANCEL);
        EXPECT_TRUE(thread.Wait());
    }
}

} // namespace
