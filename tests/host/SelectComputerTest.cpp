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
#include <mutex>
#include <vector>
#include <string>

namespace {

constexpr char kCaption[] = "Select computer";

std::string LocalComputerName()
{
    char szName[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD cch = sizeof(szName);
    return ::GetComputerNameA(szName, &cch) ? std::string(szName, cch) : std::string();
}

struct DialogRun {
    INT_PTR nResult = -1;
    std::string strComputer;
};

// Shows the dialog preset with `preset` on a thread of its own, lets `work`
// drive it, and hands back its result.
template <class F>
DialogRun RunDialog(const std::string& preset, F&& work)
{
    DialogRun run;
    testbed::UiThread ui([&] {
        CSelectComputerDlg dlg;
        dlg.m_strComputer = testbed::W(preset);
        run.nResult = dlg.DoModal(nullptr);
        run.strComputer = testbed::A(dlg.m_strComputer);
    });
    HWND hDlg = testbed::WaitForWindow(testbed::kDialogClass, kCaption, ui.ThreadId());
    EXPECT_NE(hDlg, nullptr) << "no Select computer dialog";
    if (hDlg)
        work(hDlg, ui.ThreadId());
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
        {"\\\\SERVER9", "SERVER9"},
        {"\\\\\\localhost", local},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("typed \"") + c.typed + "\"");
        DialogRun run = TypeAndAccept(c.typed);
        EXPECT_EQ(run.nResult, IDOK);
        EXPECT_EQ(run.strComputer, c.expected);
    }
}

TEST(SelectComputer, StartsWithTheCurrentComputerSelectedAndFocused)
{
    std::string text;
    DWORD selStart = 1, selEnd = 0;
    bool bFocused = false;
    DialogRun run = RunDialog("SERVER7", [&](HWND hDlg, DWORD dwThread) {
        text = testbed::ControlText(hDlg, IDC_SELCOMP_NAME);
        ::SendDlgItemMessageA(hDlg, IDC_SELCOMP_NAME, EM_GETSEL, reinterpret_cast<WPARAM>(&selStart),
                              reinterpret_cast<LPARAM>(&selEnd));
        GUITHREADINFO info{};
        info.cbSize = sizeof(info);
        bFocused = ::GetGUIThreadInfo(dwThread, &info) && info.hwndFocus == ::GetDlgItem(hDlg, IDC_SELCOMP_NAME);
        testbed::PressButton(hDlg, IDCANCEL);
    });
    EXPECT_EQ(text, "SERVER7");
    EXPECT_EQ(selStart, 0u);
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
    EXPECT_EQ(run.strComputer, "SERVER7");
}

namespace {

std::mutex g_OpenLock;
std::vector<std::wstring> g_OpenedNames;
std::atomic<int> g_nOpenReturns{0};
HANDLE g_hSlowRelease = nullptr;
decltype(&::OpenSCManagerW) g_pRealOpen = nullptr;

// GONE does not answer, SLOW answers only once released (bounded), any other
// name is answered at once: Wine opens the local manager for any name.
SC_HANDLE WINAPI ScriptedOpen(LPCWSTR pszMachine, LPCWSTR, DWORD)
{
    std::wstring name = pszMachine ? pszMachine : L"";
    {
        std::lock_guard<std::mutex> hold(g_OpenLock);
        g_OpenedNames.push_back(name);
    }
    SC_HANDLE hResult = nullptr;
    if (name == L"GONE") {
        ::SetLastError(ERROR_BAD_NETPATH);
    } else {
        if (name == L"SLOW")
            ::WaitForSingleObject(g_hSlowRelease, 30000);
        hResult = g_pRealOpen(nullptr, nullptr, GENERIC_READ);
    }
    ++g_nOpenReturns;
    return hResult;
}

std::string SystemText(DWORD dwError)
{
    char szText[512] = {};
    ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, dwError, 0, szText,
                     sizeof(szText), nullptr);
    std::string text = szText;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

class ScriptedComputers {
public:
    ScriptedComputers()
    {
        g_OpenedNames.clear();
        g_nOpenReturns = 0;
        g_hSlowRelease = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
        g_pRealOpen = m_Patch.original<decltype(g_pRealOpen)>();
    }
    ~ScriptedComputers()
    {
        // A slow attempt still running ends before the patch goes.
        ::SetEvent(g_hSlowRelease);
        testbed::WaitUntil([&] { return g_nOpenReturns == static_cast<int>(Names().size()); });
        ::CloseHandle(g_hSlowRelease);
    }
    bool active() const noexcept { return m_Patch.active(); }
    std::vector<std::wstring> Names()
    {
        std::lock_guard<std::mutex> hold(g_OpenLock);
        return g_OpenedNames;
    }

private:
    testbed::ImportPatch m_Patch{::GetModuleHandleA(nullptr), "advapi32.dll", "OpenSCManagerW",
                                 reinterpret_cast<const void*>(ScriptedOpen)};
};

} // namespace

TEST(SelectComputer, AnUnreachableComputerShowsTheErrorOnceAndKeepsTheDialogAndTheName)
{
    ScriptedComputers computers;
    ASSERT_TRUE(computers.active());
    std::string boxText;
    DialogRun run = RunDialog("", [&](HWND hDlg, DWORD dwThread) {
        ::SetDlgItemTextA(hDlg, IDC_SELCOMP_NAME, "\\\\GONE");
        testbed::PressButton(hDlg, IDOK);
        HWND hBox = testbed::WaitForWindow(testbed::kDialogClass, "Corvel 2.4", dwThread, 15000);
        ASSERT_NE(hBox, nullptr) << "no error box";
        EXPECT_EQ(::GetWindow(hBox, GW_OWNER), hDlg) << "the box is not the dialog's";
        boxText = testbed::MessageBoxText(hBox);
        testbed::PressButton(hBox, IDOK);
        ASSERT_TRUE(testbed::WaitForWindowGone(hBox));
        EXPECT_FALSE(testbed::WaitForWindow(testbed::kDialogClass, "Corvel 2.4", dwThread, 300)) << "a second box";
        EXPECT_TRUE(::IsWindow(hDlg)) << "the dialog closed";
        EXPECT_EQ(testbed::ControlText(hDlg, IDC_SELCOMP_NAME), "\\\\GONE") << "the typed text was lost";
        // Corrected, it is accepted.
        ::SetDlgItemTextA(hDlg, IDC_SELCOMP_NAME, "HERE");
        testbed::PressButton(hDlg, IDOK);
    });
    EXPECT_EQ(boxText, SystemText(ERROR_BAD_NETPATH));
    EXPECT_EQ(run.nResult, IDOK);
    EXPECT_EQ(run.strComputer, "HERE");
    EXPECT_EQ(computers.Names(), std::vector<std::wstring>({L"GONE", L"HERE"}));
}

TEST(SelectComputer, ASlowComputerLeavesTheDialogResponsiveAndCancelGivesUpWaiting)
{
    ScriptedComputers computers;
    ASSERT_TRUE(computers.active());
    DialogRun run = RunDialog("", [&](HWND hDlg, DWORD dwThread) {
        ::SetDlgItemTextA(hDlg, IDC_SELCOMP_NAME, "SLOW");
        testbed::PressButton(hDlg, IDOK);
        ASSERT_TRUE(testbed::WaitUntil([&] { return computers.Names().size() == 1; })) << "no connection tried";
        // The dialog answers while the connection waits, and says what it does.
        ASSERT_TRUE(testbed::WaitUntil([&] { return !testbed::IsControlEnabled(hDlg, IDOK); }));
        DWORD_PTR answer = 0;
        EXPECT_TRUE(::SendMessageTimeoutA(hDlg, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 5000, &answer)) << "frozen";
        char szCaption[128] = {};
        ::GetWindowTextA(hDlg, szCaption, sizeof(szCaption));
        EXPECT_STREQ(szCaption, "Connecting to SLOW...");

        testbed::PressButton(hDlg, IDCANCEL);
        ASSERT_TRUE(testbed::WaitUntil([&] { return testbed::IsControlEnabled(hDlg, IDOK); }))
            << "Cancel did not give up waiting";
        EXPECT_EQ(testbed::ControlText(hDlg, IDC_SELCOMP_NAME), "SLOW");
        // The late answer changes nothing.
        ::SetEvent(g_hSlowRelease);
        ASSERT_TRUE(testbed::WaitUntil([&] { return g_nOpenReturns == 1; }));
        EXPECT_FALSE(testbed::WaitForWindow(testbed::kDialogClass, "Corvel 2.4", dwThread, 300));
        EXPECT_TRUE(::IsWindow(hDlg)) << "the given-up attempt closed the dialog";
        testbed::PressButton(hDlg, IDCANCEL);
    });
    EXPECT_EQ(run.nResult, IDCANCEL);
}

TEST(SelectComputer, CancelledBrowserLeavesTheName)
{
    DialogRun run = RunDialog("", [](HWND hDlg, DWORD dwThread) {
        ::SetDlgItemTextA(hDlg, IDC_SELCOMP_NAME, "KEPT");
        testbed::PressButton(hDlg, IDC_SELCOMP_BROWSE);
        // Wine's browser: a dialog of its own on the same thread.
        HWND hBrowser = nullptr;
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
    if (pInfo->ulFlags != BIF_BROWSEFORCOMPUTER || !pInfo->pidlRoot || !pInfo->pszDisplayName)
        return nullptr;
    ::lstrcpyW(pInfo->pszDisplayName, L"PC42");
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
        testbed::WaitUntil([&] { return testbed::ControlText(hDlg, IDC_SELCOMP_NAME) == "PC42"; });
        text = testbed::ControlText(hDlg, IDC_SELCOMP_NAME);
        testbed::PressButton(hDlg, IDOK);
    });
    EXPECT_EQ(text, "PC42");
    EXPECT_EQ(run.nResult, IDOK);
    EXPECT_EQ(run.strComputer, "PC42");
}
