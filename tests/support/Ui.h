#pragma once
// Waiting for real windows under Xvfb and working their controls, as a user
// would. Every wait is bounded.
#include <windows.h>
#include <cstddef>
#include <functional>
#include <string>

namespace testbed {

// Waits until `condition` holds; false when `timeoutMs` passed first.
bool WaitUntil(const std::function<bool()>& condition, DWORD timeoutMs = 5000);

// A visible top-level window whose class and caption match (null matches
// anything) and, when `threadId` is not 0, that belongs to that thread.
// Captions are compared in UTF-16 (an 8-bit one in the ANSI code page).
HWND FindTopWindow(const char* className, const char* caption, DWORD threadId = 0);
HWND FindTopWindow(const char* className, const wchar_t* caption, DWORD threadId = 0);
HWND WaitForWindow(const char* className, const char* caption, DWORD threadId = 0, DWORD timeoutMs = 5000);
HWND WaitForWindow(const char* className, const wchar_t* caption, DWORD threadId = 0, DWORD timeoutMs = 5000);
// Any caption.
inline HWND FindTopWindow(const char* className, std::nullptr_t, DWORD threadId = 0)
{
    return FindTopWindow(className, static_cast<const wchar_t*>(nullptr), threadId);
}
inline HWND WaitForWindow(const char* className, std::nullptr_t, DWORD threadId = 0, DWORD timeoutMs = 5000)
{
    return WaitForWindow(className, static_cast<const wchar_t*>(nullptr), threadId, timeoutMs);
}
// Waits until the window is gone.
bool WaitForWindowGone(HWND hWnd, DWORD timeoutMs = 5000);

std::string WindowText(HWND hWnd);
std::string ControlText(HWND hDlg, int nId);
// The same texts whole, in UTF-16.
std::wstring WindowTextW(HWND hWnd);
std::wstring ControlTextW(HWND hDlg, int nId);
bool IsChecked(HWND hDlg, int nId);
bool IsControlEnabled(HWND hDlg, int nId);
// Posts a click: a button pressed across threads must not wait on the
// dialog's loop. A disabled button is not pressed (a user could not); an id
// without a control posts the WM_COMMAND its button would send.
void PressButton(HWND hDlg, int nId);

// Message boxes: class "#32770"; the text is the static control 0xFFFF, the
// buttons are IDOK, IDYES, IDNO ...
constexpr const char kDialogClass[] = "#32770";
constexpr int kMessageBoxTextId = 0xFFFF;
std::string MessageBoxText(HWND hBox);

// Runs `work` on a thread of its own: a call that blocks in a modal loop while
// the test drives its windows, or the driver of one. The destructor (or
// Join) closes the windows the thread still shows (Cancel, else No, else
// WM_CLOSE; never OK) and waits, bounded, for the thread to end; a thread that
// does not end is a test failure, left behind rather than waited on forever.
class UiThread {
public:
    explicit UiThread(std::function<void()> work);
    ~UiThread();
    UiThread(const UiThread&) = delete;
    UiThread& operator=(const UiThread&) = delete;

    DWORD ThreadId() const noexcept { return m_dwThreadId; }
    // True when the thread ended within the bound (without closing anything).
    bool Wait(DWORD timeoutMs = 5000);
    // Closes what is left open, then waits; true when the thread has ended.
    bool Join(DWORD timeoutMs = 5000);

private:
    HANDLE m_hThread = nullptr;
    DWORD m_dwThreadId = 0;
};

} // namespace testbed
