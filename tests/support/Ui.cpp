#include "support/Ui.h"

#include "support/WideText.h"

#include <gtest/gtest.h>

#include <vector>

namespace testbed {

namespace {

constexpr DWORD kPollMs = 10;
// A window that answers no message for this long is taken as hung.
constexpr UINT kSendTimeoutMs = 5000;

// Lets messages sent to this thread's windows through while it waits, without
// taking posted messages from their loops.
void PollPause()
{
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, kPollMs, QS_SENDMESSAGE);
    MSG msg;
    ::PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
}

LRESULT SendBounded(HWND hWnd, UINT message, WPARAM wParam = 0, LPARAM lParam = 0)
{
    DWORD_PTR result = 0;
    if (!::SendMessageTimeoutA(hWnd, message, wParam, lParam, SMTO_ABORTIFHUNG, kSendTimeoutMs, &result))
        return 0;
    return static_cast<LRESULT>(result);
}

LRESULT SendBoundedW(HWND hWnd, UINT message, WPARAM wParam = 0, LPARAM lParam = 0)
{
    DWORD_PTR result = 0;
    if (!::SendMessageTimeoutW(hWnd, message, wParam, lParam, SMTO_ABORTIFHUNG, kSendTimeoutMs, &result))
        return 0;
    return static_cast<LRESULT>(result);
}

struct FindRequest {
    const char* className;
    const wchar_t* caption;
    DWORD threadId;
    HWND found;
};

BOOL CALLBACK MatchTopWindow(HWND hWnd, LPARAM lParam)
{
    auto* request = reinterpret_cast<FindRequest*>(lParam);
    if (!::IsWindowVisible(hWnd))
        return TRUE;
    if (request->threadId && ::GetWindowThreadProcessId(hWnd, nullptr) != request->threadId)
        return TRUE;
    if (request->className) {
        char name[256] = {};
        ::GetClassNameA(hWnd, name, sizeof(name));
        // Class names are compared without regard to case, as the system does.
        if (::lstrcmpiA(name, request->className) != 0)
            return TRUE;
    }
    if (request->caption && WindowTextW(hWnd) != request->caption)
        return TRUE;
    request->found = hWnd;
    return FALSE;
}

} // namespace

bool WaitUntil(const std::function<bool()>& condition, DWORD timeoutMs)
{
    DWORD start = ::GetTickCount();
    for (;;) {
        if (condition())
            return true;
        if (::GetTickCount() - start >= timeoutMs)
            return condition();
        PollPause();
    }
}

HWND FindTopWindow(const char* className, const wchar_t* caption, DWORD threadId)
{
    FindRequest request = {className, caption, threadId, nullptr};
    ::EnumWindows(MatchTopWindow, reinterpret_cast<LPARAM>(&request));
    return request.found;
}

HWND FindTopWindow(const char* className, const char* caption, DWORD threadId)
{
    std::wstring wide = caption ? W(caption) : std::wstring();
    return FindTopWindow(className, caption ? wide.c_str() : nullptr, threadId);
}

HWND WaitForWindow(const char* className, const wchar_t* caption, DWORD threadId, DWORD timeoutMs)
{
    HWND found = nullptr;
    WaitUntil([&] { return (found = FindTopWindow(className, caption, threadId)) != nullptr; }, timeoutMs);
    return found;
}

HWND WaitForWindow(const char* className, const char* caption, DWORD threadId, DWORD timeoutMs)
{
    std::wstring wide = caption ? W(caption) : std::wstring();
    return WaitForWindow(className, caption ? wide.c_str() : nullptr, threadId, timeoutMs);
}

std::wstring WindowTextW(HWND hWnd)
{
    if (!hWnd)
        return {};
    LRESULT length = SendBoundedW(hWnd, WM_GETTEXTLENGTH);
    if (length <= 0)
        return {};
    std::vector<wchar_t> text(static_cast<size_t>(length) + 1);
    LRESULT copied = SendBoundedW(hWnd, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
    if (copied < 0 || static_cast<size_t>(copied) >= text.size())
        copied = 0;
    return std::wstring(text.data(), static_cast<size_t>(copied));
}

std::wstring ControlTextW(HWND hDlg, int nId) { return WindowTextW(::GetDlgItem(hDlg, nId)); }

bool WaitForWindowGone(HWND hWnd, DWORD timeoutMs)
{
    return WaitUntil([&] { return !::IsWindow(hWnd); }, timeoutMs);
}

std::string WindowText(HWND hWnd)
{
    if (!hWnd)
        return {};
    // Asked by message, so that the text of another thread's control is its
    // current one; bounded both in time and in size.
    LRESULT length = SendBounded(hWnd, WM_GETTEXTLENGTH);
    if (length <= 0)
        return {};
    std::vector<char> text(static_cast<size_t>(length) + 1);
    LRESULT copied = SendBounded(hWnd, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
    if (copied < 0 || static_cast<size_t>(copied) >= text.size())
        copied = 0;
    return std::string(text.data(), static_cast<size_t>(copied));
}

std::string ControlText(HWND hDlg, int nId) { return WindowText(::GetDlgItem(hDlg, nId)); }

bool IsChecked(HWND hDlg, int nId)
{
    HWND control = ::GetDlgItem(hDlg, nId);
    return control && SendBounded(control, BM_GETCHECK) == BST_CHECKED;
}

bool IsControlEnabled(HWND hDlg, int nId)
{
    HWND control = ::GetDlgItem(hDlg, nId);
    return control && ::IsWindowEnabled(control);
}

void PressButton(HWND hDlg, int nId)
{
    HWND control = ::GetDlgItem(hDlg, nId);
    if (control) {
        // A user cannot press a disabled button.
        if (::IsWindowEnabled(control))
            ::PostMessageA(control, BM_CLICK, 0, 0);
        return;
    }
    // No such control (a message box's own ids, a sheet's command): the
    // command the button would send.
    ::PostMessageA(hDlg, WM_COMMAND, MAKEWPARAM(nId, BN_CLICKED), 0);
}

std::string MessageBoxText(HWND hBox) { return ControlText(hBox, kMessageBoxTextId); }

namespace {

BOOL CALLBACK CloseThreadWindow(HWND hWnd, LPARAM)
{
    // The answer a user would give to get rid of it: Cancel, else No (a
    // Yes/No box), else closing the window.
    for (int id : {IDCANCEL, IDNO}) {
        if (::GetDlgItem(hWnd, id)) {
            ::PostMessageA(hWnd, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
            return TRUE;
        }
    }
    ::PostMessageA(hWnd, WM_CLOSE, 0, 0);
    return TRUE;
}

// The thread owns its work, so that a thread left behind touches no object
// of the test bed.
DWORD WINAPI RunWork(void* param)
{
    auto* work = static_cast<std::function<void()>*>(param);
    (*work)();
    delete work;
    return 0;
}

} // namespace

UiThread::UiThread(std::function<void()> work)
{
    auto* owned = new std::function<void()>(std::move(work));
    m_hThread = ::CreateThread(nullptr, 0, RunWork, owned, 0, &m_dwThreadId);
    if (!m_hThread) {
        delete owned;
        ADD_FAILURE() << "CreateThread failed: " << ::GetLastError();
    }
}

UiThread::~UiThread()
{
    Join();
    if (m_hThread)
        ::CloseHandle(m_hThread);
}

bool UiThread::Wait(DWORD timeoutMs)
{
    return !m_hThread || WaitUntil([&] { return ::WaitForSingleObject(m_hThread, 0) == WAIT_OBJECT_0; }, timeoutMs);
}

bool UiThread::Join(DWORD timeoutMs)
{
    if (!m_hThread)
        return true;
    bool ended = WaitUntil(
        [&] {
            if (::WaitForSingleObject(m_hThread, 0) == WAIT_OBJECT_0)
                return true;
            ::EnumThreadWindows(m_dwThreadId, CloseThreadWindow, 0);
            return ::WaitForSingleObject(m_hThread, 50) == WAIT_OBJECT_0;
        },
        timeoutMs);
    if (!ended) {
        ADD_FAILURE() << "thread " << m_dwThreadId << " did not end";
        ::CloseHandle(m_hThread);
        m_hThread = nullptr;
    }
    return ended;
}

} // namespace testbed
