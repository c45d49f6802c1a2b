// A progress window that appears only after Show stopped waiting for it: the
// caller then waits without a window, and Close must still end the window's
// thread instead of waiting for ever on a modal loop nobody closes.
#include "support/ImportPatch.h"
#include "support/Ui.h"
#include "ui/ProgressDlg.h"

#include <gtest/gtest.h>

namespace {

using WaitMultipleFn = DWORD(WINAPI*)(DWORD, const HANDLE*, BOOL, DWORD);
WaitMultipleFn g_pfnWaitMultiple = nullptr;

// Show's wait for the window, with its bound already spent.
DWORD WINAPI WaitMultipleBoundSpent(DWORD nCount, const HANDLE* pHandles, BOOL bWaitAll, DWORD)
{
    return g_pfnWaitMultiple(nCount, pHandles, bWaitAll, 0);
}

} // namespace

TEST(ProgressWindow, CloseEndsAWindowThatAppearedAfterShowGaveUp)
{
    CProgressDlg progress(L"Waiting");
    {
        testbed::ImportPatch patch(::GetModuleHandleA(nullptr), "kernel32.dll", "WaitForMultipleObjects",
                                   reinterpret_cast<const void*>(&WaitMultipleBoundSpent));
        ASSERT_TRUE(patch.active());
        g_pfnWaitMultiple = patch.original<WaitMultipleFn>();
        progress.Show();
    }

    testbed::UiThread closer([&] { progress.Close(); });
    const bool bClosed = closer.Wait(10000);
    if (!bClosed) {
        // Unwind the hang so that the window's thread ends before `progress`.
        if (HWND hWnd = testbed::WaitForWindow(testbed::kDialogClass, nullptr, 0, 5000))
            ::PostMessageA(hWnd, WM_CLOSE, 0, 0);
        closer.Wait(10000);
    }
    EXPECT_TRUE(bClosed);
    EXPECT_EQ(progress.Window(), nullptr);
}
