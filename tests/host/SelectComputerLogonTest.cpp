// The credentials typed in the Select computer dialog: the connection
// attempt that proves the computer runs under them (recorded at the import,
// never made: Wine has no network), and the password stays out of the
// dialog's result.
#include "res/resource.h"
#include "service/ComputerLogon.h"
#include "support/ImportPatch.h"
#include "support/Ui.h"
#include "support/WideText.h"
#include "ui/SelectComputerDlg.h"

#include <gtest/gtest.h>

#include <winnetwk.h>

#include <mutex>
#include <string>
#include <vector>

namespace {

std::mutex g_lock;
std::vector<std::wstring> g_calls;
testbed::ImportPatch* g_pOpen = nullptr;

void Record(std::wstring call)
{
    std::lock_guard<std::mutex> lock(g_lock);
    g_calls.push_back(std::move(call));
}

DWORD WINAPI AddConnection(LPNETRESOURCEW resource, LPCWSTR password, LPCWSTR user, DWORD)
{
    Record(std::wstring(L"connect ") + resource->lpRemoteName + L" " + (user ? user : L"") + L" " +
           (password ? password : L""));
    return NO_ERROR;
}

SC_HANDLE WINAPI OpenManager(LPCWSTR machine, LPCWSTR database, DWORD access)
{
    Record(std::wstring(L"open ") + (machine ? machine : L""));
    return g_pOpen->original<decltype(&::OpenSCManagerW)>()(machine, database, access);
}

} // namespace

TEST(SelectComputerLogon, TheTypedCredentialsConnectBeforeTheAttemptAndOnlyTheUserComesBack)
{
    HMODULE self = ::GetModuleHandleW(nullptr);
    testbed::ImportPatch add(self, "mpr.dll", "WNetAddConnection2W", reinterpret_cast<const void*>(&AddConnection));
    testbed::ImportPatch open(self, "advapi32.dll", "OpenSCManagerW", reinterpret_cast<const void*>(&OpenManager));
    ASSERT_TRUE(add.active() && open.active());
    g_pOpen = &open;

    INT_PTR nResult = -1;
    std::wstring user;
    testbed::UiThread ui([&] {
        CSelectComputerDlg dlg;
        nResult = dlg.DoModal(nullptr);
        user = dlg.m_strUser;
    });
    HWND hDlg = testbed::WaitForWindow(testbed::kDialogClass, "Select computer", ui.ThreadId());
    ASSERT_NE(hDlg, nullptr);
    // A password edit shows no text of its own.
    EXPECT_NE(::GetWindowLongPtrW(::GetDlgItem(hDlg, IDC_SELCOMP_PASSWORD), GWL_STYLE) & ES_PASSWORD, 0);
    ::SetDlgItemTextW(hDlg, IDC_SELCOMP_NAME, L"SERVER7");
    ::SetDlgItemTextW(hDlg, IDC_SELCOMP_USER, L"CORP\\ops");
    ::SetDlgItemTextW(hDlg, IDC_SELCOMP_PASSWORD, L"dlg-pass");
    testbed::PressButton(hDlg, IDOK);
    EXPECT_TRUE(ui.Wait());
    EXPECT_EQ(nResult, IDOK);
    EXPECT_EQ(user, L"CORP\\ops");
    {
        std::lock_guard<std::mutex> lock(g_lock);
        const std::vector<std::wstring> expected = {L"connect \\\\SERVER7\\IPC$ CORP\\ops dlg-pass", L"open SERVER7"};
        EXPECT_EQ(g_calls, expected);
    }
    EXPECT_EQ(corvel::LogonUser(L"SERVER7"), L"CORP\\ops");
    corvel::ForgetLogon(L"SERVER7");
    g_pOpen = nullptr;
}
