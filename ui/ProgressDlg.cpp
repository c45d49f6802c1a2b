#include "ui/ProgressDlg.h"

#include "ui/Strings.h"
#include "window/DialogTemplate.h"

#include <commctrl.h>
#include <utility>

namespace {

// Ends the window with 0, on the window's own thread.
constexpr UINT kMsgFinish = WM_APP + 1;
// How long the window may take to appear before the wait goes on without it.
constexpr DWORD kAppearBoundMs = 2000;

// No caption, no system menu, no taskbar button.
CDialogTemplate BuildTemplate()
{
    CDialogTemplate t(WS_EX_TOOLWINDOW, WS_POPUP | DS_CENTER | DS_MODALFRAME | DS_SETFONT, 0, 0, 244, 60,
                      L"MS Sans Serif", 8);
    t.AddControl(IDCANCEL, CDialogTemplate::kClassButton, L"Cancel", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 187, 39, 50,
                 14);
    t.AddControl(CProgressDlg::kIdBar, PROGRESS_CLASSW, L"", WS_CHILD | WS_VISIBLE | WS_BORDER, 7, 20, 230, 14);
    t.AddControl(CProgressDlg::kIdMessage, CDialogTemplate::kClassStatic, L"", WS_CHILD | WS_VISIBLE | WS_GROUP, 7, 7,
                 230, 8);
    t.AddControl(CProgressDlg::kIdThirdLine, CDialogTemplate::kClassStatic, L"", WS_CHILD | WS_VISIBLE | WS_GROUP, 7,
                 41, 164, 8);
    return t;
}

} // namespace

CProgressDlg::CProgressDlg(std::wstring strMessage) : m_strMessage(std::move(strMessage)) {}

CProgressDlg::~CProgressDlg() { Close(); }

bool CProgressDlg::Show()
{
    m_hCancelled.reset(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    m_hReady.reset(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!m_hCancelled || !m_hReady)
        return false;
    m_hThread.reset(::CreateThread(nullptr, 0, ThreadProc, this, 0, nullptr));
    if (!m_hThread)
        return false;
    // Steps sent before the window exists would be lost.
    HANDLE waits[] = {m_hReady.get(), m_hThread.get()};
    ::WaitForMultipleObjects(2, waits, FALSE, kAppearBoundMs);
    return Window() != nullptr;
}

DWORD WINAPI CProgressDlg::ThreadProc(void* pParam)
{
    static_cast<CProgressDlg*>(pParam)->RunModal();
    return 0;
}

void CProgressDlg::RunModal() noexcept
{
    try {
        INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_PROGRESS_CLASS};
        ::InitCommonControlsEx(&icc);
        CDialogTemplate dialogTemplate = BuildTemplate();
        // This new thread has no active window to own the dialog: it is top-level.
        DoModalIndirect(ResourceInstance(), dialogTemplate.Data(), ::GetActiveWindow());
    } catch (...) {
    }
}

BOOL CProgressDlg::OnInitDialog()
{
    CenterWindow(::GetForegroundWindow());
    // Set up here rather than from the waiting thread, so that a window that
    // appears late still shows its message and counts its steps correctly.
    SetDlgItemText(kIdMessage, m_strMessage.c_str());
    SendDlgItemMessage(kIdBar, PBM_SETRANGE32, 0, kBarMax);
    SendDlgItemMessage(kIdBar, PBM_SETSTEP, kBarStep);
    m_hWindow.store(m_hWnd);
    ::SetEvent(m_hReady.get());
    // Show may have stopped waiting and Close have found no window to close.
    if (m_bClosing.load())
        EndDialog(0);
    return TRUE;
}

BOOL CProgressDlg::OnCommand(WORD wId, WORD, HWND)
{
    // The Cancel button, Esc, and WM_CLOSE all arrive as IDCANCEL.
    if (wId != IDCANCEL)
        return FALSE;
    m_bCancelled.store(TRUE);
    ::SetEvent(m_hCancelled.get());
    EndDialog(IDCANCEL);
    return TRUE;
}

BOOL CProgressDlg::OnMessage(UINT uMsg, WPARAM, LPARAM, LRESULT& lResult)
{
    if (uMsg != kMsgFinish)
        return FALSE;
    EndDialog(0);
    lResult = 0;
    return TRUE;
}

void CProgressDlg::OnDestroy() { m_hWindow.store(nullptr); }

bool CProgressDlg::SleepUnlessCancelled(DWORD dwMs) const noexcept
{
    if (!m_hCancelled) {
        ::Sleep(dwMs);
        return false;
    }
    return ::WaitForSingleObject(m_hCancelled.get(), dwMs) == WAIT_OBJECT_0;
}

void CProgressDlg::StepIt() const noexcept
{
    if (HWND hWnd = Window())
        ::SendDlgItemMessageW(hWnd, kIdBar, PBM_STEPIT, 0, 0);
}

void CProgressDlg::SetFull() const noexcept
{
    if (HWND hWnd = Window())
        ::SendDlgItemMessageW(hWnd, kIdBar, PBM_SETPOS, kBarMax, 0);
}

void CProgressDlg::Finish() const noexcept
{
    if (HWND hWnd = Window())
        ::SendMessageW(hWnd, kMsgFinish, 0, 0);
}

void CProgressDlg::Close() noexcept
{
    if (!m_hThread)
        return;
    // Either the window sees the flag when it appears, or it exists now and
    // gets WM_CLOSE.
    m_bClosing.store(TRUE);
    // Posted, not sent: the window may already be ending on its own.
    if (HWND hWnd = Window())
        ::PostMessageW(hWnd, WM_CLOSE, 0, 0);
    ::WaitForSingleObject(m_hThread.get(), INFINITE);
    m_hThread.reset();
}
