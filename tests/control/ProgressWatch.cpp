/*
 * Runs a blocking operation on a second thread while the calling thread samples the progress
 * window it puts up, pausing 5 ms between looks. RunWatched gathers the samples in a
 * ProgressTrace; WindowAndThreadGone needs the thread id stored there at first sight. The two
 * threads write different trace fields without a lock, so the elapsed time may be read only after
 * RunWatched returns.
 */
#include "ProgressWatch.h"

#include "support/Ui.h"
#include "ui/ProgressDlg.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <future>

namespace {

constexpr DWORD kOperationBoundMs = 60000;

// The progress window of this process: a dialog with a progress bar.
HWND FindProgressWindow()
{
    // Standard dialogs share this class, so the process id and the bar control must match too.
    HWND hWnd = testbed::FindTopWindow("#32770", nullptr);
    DWORD pid = 0;
    if (!hWnd || !::GetWindowThreadProcessId(hWnd, &pid) || pid != ::GetCurrentProcessId() ||
        !::GetDlgItem(hWnd, CProgressDlg::kIdBar))
        return nullptr;
    return hWnd;
}

std::string ClassOf(HWND hWnd)
{
    char name[64] = {};
    ::GetClassNameA(hWnd, name, sizeof(name));
    return name;
}

void FirstSight(HWND hDlg, ProgressTrace& trace)
{
    trace.bSeen = true;
    trace.dwWindowThread = ::GetWindowThreadProcessId(hDlg, nullptr);
    trace.nStyle = ::GetWindowLongPtrA(hDlg, GWL_STYLE);
    trace.nExStyle = ::GetWindowLongPtrA(hDlg, GWL_EXSTYLE);
    trace.strMessage = testbed::ControlText(hDlg, CProgressDlg::kIdMessage);
    trace.strThirdLine = testbed::ControlText(hDlg, CProgressDlg::kIdThirdLine);
    trace.strCancel = testbed::ControlText(hDlg, IDCANCEL);
    trace.strBarClass = ClassOf(::GetDlgItem(hDlg, CProgressDlg::kIdBar));
}

} // namespace

int BarPosition(HWND hDlg)
{
    DWORD_PTR pos = 0;
    // The window can close between being found and being asked; -1 then means no reading, as 0 is
    // a real position.
    if (!::SendMessageTimeoutA(::GetDlgItem(hDlg, CProgressDlg::kIdBar), PBM_GETPOS, 0, 0, SMTO_ABORTIFHUNG, 2000,
                               &pos))
        return -1;
    return static_cast<int>(pos);
}

DWORD RunWatched(const std::function<DWORD()>& operation, ProgressTrace& trace, const SampleHook& onSample)
{
    auto done = std::async(std::launch::async, [&] {
        DWORD start = ::GetTickCount();
        DWORD result = operation();
        trace.dwElapsedMs = ::GetTickCount() - start;
        return result;
    });
    DWORD start = ::GetTickCount();
    while (done.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready) {
        if (::GetTickCount() - start > kOperationBoundMs) {
            ADD_FAILURE() << "the operation did not return within " << kOperationBoundMs << " ms";
            break;
        }
        HWND hDlg = FindProgressWindow();
        if (!hDlg)
            continue;
        if (!trace.bSeen)
            FirstSight(hDlg, trace);
        int pos = BarPosition(hDlg);
        // Keeps changes only: readings 0, 0, 5, 5, 10 are stored as 0, 5, 10.
        if (pos >= 0 && (trace.positions.empty() || trace.positions.back() != pos))
            trace.positions.push_back(pos);
        if (onSample)
            onSample(hDlg, trace);
    }
    // Blocks until the operation returns, even past the bound, because its thread still uses the
    // caller's objects by reference.
    return done.get();
}

bool WindowAndThreadGone(const ProgressTrace& trace)
{
    if (FindProgressWindow())
        return false;
    HANDLE hThread = ::OpenThread(SYNCHRONIZE, FALSE, trace.dwWindowThread);
    if (!hThread)
        return true;
    // An ended thread can still be opened while another handle to it exists, so its signalled
    // state decides.
    bool ended = ::WaitForSingleObject(hThread, 0) == WAIT_OBJECT_0;
    ::CloseHandle(hThread);
    return ended;
}
