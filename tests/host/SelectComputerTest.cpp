// The Select computer dialog, shown for real and worked as a user would.
#include "res/resource.h"
#include "service/ServiceManager.h"
#include "support/ImportPatch.h"
#include "support/Ui.h"
#include "support/WideText.h"
#include "ui/SelectComputerDlg.h"

#include <gtest/gtest.h>

#include <shlobj.h>

#include <atomic>
#include <string>

namespace {

constexpr char kCaption[] = "Select computer";

std::string LocalComputerName()
{
    char szName[MAX_COMPUTERNAME_LENGTH + 1] = {};
    // On input this is the size of the buffer with its terminator. On success the call changes it
    // to the length without the terminator, so the string is built from exactly that many
    // characters.
    DWORD cch = sizeof(szName);
    return ::GetComputerNameA(szName, &cch) ? std::string(szName, cch) : std::string();
}

struct DialogRun {
    // Neither IDOK nor IDCANCEL, so a run whose dialog never returned cannot pass for an accepted
    // or a cancelled one.
    INT_PTR nResult = -1;
    std::string strComputer;
};

// Shows the dialog preset with `preset` on a thread of its own, lets `work`
// drive it, and hands back its result.
template <class F>
DialogRun RunDialog(const std::string& preset, F&& work)
{
    DialogRun run;
    // DoModal blocks its thread until the dialog ends, so it gets one of its own and the test's
    // thread stays free to drive the controls. The lambda writes to `run` by reference, so `run`
    // must not be read before the thread has ended.
    testbed::UiThread ui([&] {
        CSelectComputerDlg dlg;
        dlg.m_strComputer = testbed::W(preset);
        run.nResult = dlg.DoModal(nullptr);
        run.strComputer = testbed::A(dlg.m_strComputer);
    });
    HWND hDlg = testbed::WaitForWindow(testbed::kDialogClass, kCaption, ui.ThreadId());
    // A check that goes on, because gtest's ASSERT macros can only return from functions without a
    // result.
    EXPECT_NE(hDlg, nullptr) << "no Select computer dialog";
    if (hDlg)
        work(hDlg, ui.ThreadId());
    // The result and the name are stored after DoModal returns, so this wait has to come before
    // `run` is handed back. It also means that `work` must close the dialog itself.
    EXPECT_TRUE(ui.Wait()) << "the dialog did not end";
    return run;
}

DialogRun TypeAndAccept(const std::string& typed)
{
    return RunDialog("", [&](HWND hDlg, DWORD) {
        ::SetDlgItemTextA(hDlg, IDC_SELCOMP_NAME, typed.c_str());
        testbed::PressButton(hDlg, IDOK);
    });
}

} // namespace

TEST(SelectComputer, AcceptedNames)
{
    const std::string local = LocalComputerName();
    ASSERT_FALSE(local.empty());
    // The first three rows show that the local aliases are matched without regard to case and
    // replaced by the machine's own name. "localhost2" comes back unchanged, so the whole text is
    // compared and not just its start. The last row points into `local`, which must therefore
    // outlive the table.
    struct Case {
        const char* typed;
        std::string expected;
    } cases[] = {
        {"LOCALHOST", local},
        {"Local", local},
        {"localhost", local},
        {"", ""},
        {"SERVER1", "SERVER1"},
        {"localhost2", "localhost2"},
        {local.c_str(), local},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("typed \"") + c.typed + "\"");
        DialogRun run = TypeAndAccept(c.typed);
        EXPECT_EQ(run.nResult, IDOK);
        EXPECT_EQ(run.strComputer, c.expected);
    }
    // The check keeps no connection.
    EXPECT_EQ(g_ServiceManager.Handle(), nullptr);
}

TEST(SelectComputer, StartsWithTheCurrentComputerSelectedAndFocused)
{
    std::string text;
    // Start values that differ from the expected 0 and 7, so a message that fills in nothing fails
    // the checks.
    DWORD selStart = 1, selEnd = 0;
    bool bFocused = false;
    DialogRun run = RunDialog("SERVER7", [&](HWND hDlg, DWORD dwThread) {
        text = testbed::ControlText(hDlg, IDC_SELCOMP_NAME);
        ::SendDlgItemMessageA(hDlg, IDC_SELCOMP_NAME, EM_GETSEL, reinterpret_cast<WPARAM>(&selStart),
                              reinterpret_cast<LPARAM>(&selEnd));
        GUITHREADINFO info{};
        // GetGUIThreadInfo fails unless the size is set first. It is used because GetFocus reports
        // only the focus of the calling thread, and the dialog lives on another.
        info.cbSize = sizeof(info);
        bFocused = ::GetGUIThreadInfo(dwThread, &info) && info.hwndFocus == ::GetDlgItem(hDlg, IDC_SELCOMP_NAME);
        testbed::PressButton(hDlg, IDCANCEL);
    });
    EXPECT_EQ(text, "SERVER7");
    EXPECT_EQ(selStart, 0u);
    // "SERVER7" has seven characters, and the end of a selection is the position after its last
    // character.
    EXPECT_EQ(selEnd, 7u) << "the whole name is selected, so typing replaces it";
    EXPECT_TRUE(bFocused) << "the name field has the focus";
    EXPECT_EQ(run.nResult, IDCANCEL);
}

TEST(SelectComputer, CancelReadsNothing)
{
    DialogRun run = RunDialog("SERVER7", [](HWND hDlg, DWORD) {
        ::SetDlgItemTextA(hDlg, IDC_SELCOMP_NAME, "OTHER");
        testbed::PressButton(hDlg, IDCANCEL);
    });
    EXPECT_EQ(run.nResult, IDCANCEL);
    // The field held "OTHER" when Cancel was pressed, so getting the preset back shows that the
    // control's text was not copied into the member.
    EXPECT_EQ(run.strComputer, "SERVER7");
}

namespace {

// Raised on the dialog's thread and read on the test's thread, hence atomic.
std::atomic<int> g_nOpenCalls{0};

// A computer that does not answer: Wine opens the local manager for any name.
SC_HANDLE WINAPI UnreachableOpen(LPCWSTR, LPCWSTR, DWORD)
{
    ++g_nOpenCalls;
    ::SetLastError(ERROR_BAD_NETPATH);
    // A null handle with the last error set is how OpenSCManagerW reports failure. The text
    // expected in the error box is built from that same code.
    return nullptr;
}

std::string SystemText(DWORD dwError)
{
    char szText[512] = {};
    ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, dwError, 0, szText,
                     sizeof(szText), nullptr);
    std::string text = szText;
    // System messages end in a line break, which is taken off here before the comparison. If the
    // lookup fails, the buffer stays empty and so does the result.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

} // namespace

TEST(SelectComputer, UnreachableComputerShowsTheErrorOnceAndCancels)
{
    testbed::ImportPatch open(::GetModuleHandleA(nullptr), "advapi32.dll", "OpenSCManagerW",
                              reinterpret_cast<const void*>(UnreachableOpen));
    // With the patch not in force the real call would be made, and the test would say nothing
    // about an unreachable computer.
    ASSERT_TRUE(open.active());
    g_nOpenCalls = 0;
    std::string boxText;
    int nBoxes = 0;
    DialogRun run = RunDialog("", [&](HWND hDlg, DWORD dwThread) {
        ::SetDlgItemTextA(hDlg, IDC_SELCOMP_NAME, "GONE");
        testbed::PressButton(hDlg, IDOK);
        HWND hBox = testbed::WaitForWindow(testbed::kDialogClass, "Corvel 2.4", dwThread);
        // A failed ASSERT leaves only this lambda. RunDialog then still waits for the dialog's
        // thread, and nBoxes stays 0, so the check after the run fails too.
        ASSERT_NE(hBox, nullptr) << "no error box";
        ++nBoxes;
        boxText = testbed::MessageBoxText(hBox);
        testbed::PressButton(hBox, IDOK);
        // The first box has to be gone before the search for a second one, which would otherwise
        // find the first again.
        ASSERT_TRUE(testbed::WaitForWindowGone(hBox));
        // No second box follows.
        EXPECT_FALSE(testbed::WaitForWindow(testbed::kDialogClass, "Corvel 2.4", dwThread, 300));
    });
    EXPECT_EQ(nBoxes, 1);
    EXPECT_EQ(boxText, SystemText(ERROR_BAD_NETPATH));
    EXPECT_EQ(run.nResult, IDCANCEL) << "the dialog closes as if cancelled";
    // One attempt for one press of OK: the dialog does not try the name again.
    EXPECT_EQ(g_nOpenCalls, 1);
}

TEST(SelectComputer, CancelledBrowserLeavesTheName)
{
    DialogRun run = RunDialog("", [](HWND hDlg, DWORD dwThread) {
        ::SetDlgItemTextA(hDlg, IDC_SELCOMP_NAME, "KEPT");
        testbed::PressButton(hDlg, IDC_SELCOMP_BROWSE);
        // Wine's browser: a dialog of its own on the same thread.
        HWND hBrowser = nullptr;
        // The dialog and the browser share the window class and the thread, so the search may
        // return the dialog itself. The wait goes on until it returns another window.
        ASSERT_TRUE(testbed::WaitUntil([&] {
            hBrowser = testbed::FindTopWindow(testbed::kDialogClass, nullptr, dwThread);
            return hBrowser && hBrowser != hDlg;
        })) << "no browser";
        testbed::PressButton(hBrowser, IDCANCEL);
        ASSERT_TRUE(testbed::WaitForWindowGone(hBrowser));
        EXPECT_EQ(testbed::ControlText(hDlg, IDC_SELCOMP_NAME), "KEPT");
        testbed::PressButton(hDlg, IDOK);
    });
    EXPECT_EQ(run.nResult, IDOK);
    EXPECT_EQ(run.strComputer, "KEPT");
}

namespace {

// What the network browser gives when the user picks a computer, which
// Wine's browser cannot offer.
LPITEMIDLIST WINAPI PickingBrowser(LPBROWSEINFOW pInfo)
{
    // A request with other flags, without a root or without a name buffer gets null, the same
    // answer as a cancelled browser. The name then stays empty and the test fails.
    if (pInfo->ulFlags != BIF_BROWSEFORCOMPUTER || !pInfo->pidlRoot || !pInfo->pszDisplayName)
        return nullptr;
    ::lstrcpyW(pInfo->pszDisplayName, L"PC42");
    // The receiver of the list frees it with the COM task allocator, so it must come from there.
    // Two bytes are enough for an empty list: a single item whose size of 0 marks the end.
    auto pidl = static_cast<LPITEMIDLIST>(::CoTaskMemAlloc(sizeof(USHORT)));
    if (pidl)
        pidl->mkid.cb = 0;
    return pidl;
}

} // namespace

TEST(SelectComputer, PickedComputerFillsTheName)
{
    testbed::ImportPatch browse(::GetModuleHandleA(nullptr), "shell32.dll", "SHBrowseForFolderW",
                                reinterpret_cast<const void*>(PickingBrowser));
    ASSERT_TRUE(browse.active());
    std::string text;
    DialogRun run = RunDialog("", [&](HWND hDlg, DWORD) {
        testbed::PressButton(hDlg, IDC_SELCOMP_BROWSE);
        // The outcome of the wait is not checked here. If it runs out, the text read next differs
        // from "PC42", and the comparison after the run shows what the field held.
        testbed::WaitUntil([&] { return testbed::ControlText(hDlg, IDC_SELCOMP_NAME) == "PC42"; });
        text = testbed::ControlText(hDlg, IDC_SELCOMP_NAME);
        testbed::PressButton(hDlg, IDOK);
    });
    EXPECT_EQ(text, "PC42");
    EXPECT_EQ(run.nResult, IDOK);
    EXPECT_EQ(run.strComputer, "PC42");
}
