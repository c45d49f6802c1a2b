/*
 * Alternates between waiting on the handles and emptying the queue of everything but input, until
 * a handle, the timeout or a failure ends the wait. Once WM_QUIT is taken, the loop goes on
 * waiting without dispatching.
 */
#include "platform/MessagePump.h"

namespace corvel {

namespace {

// Everything but input: what wakes the wait, and the message ranges taken.
constexpr DWORD kWake = QS_POSTMESSAGE | QS_SENDMESSAGE | QS_PAINT | QS_TIMER | QS_HOTKEY;
constexpr struct {
    UINT uFirst, uLast;
} kRanges[] = {{0, WM_KEYFIRST - 1}, {WM_KEYLAST + 1, WM_MOUSEFIRST - 1}, {WM_MOUSELAST + 1, 0xFFFFFFFFu}};

// Dispatches what is queued; false when WM_QUIT came.
bool DispatchQueued(int& nQuitCode) noexcept
{
    MSG msg;
    // Passes repeat until one finds nothing, since a dispatched message may post others.
    for (bool bAny = true; bAny;) {
        bAny = false;
        for (const auto& range : kRanges) {
            if (!::PeekMessageW(&msg, nullptr, range.uFirst, range.uLast, PM_REMOVE))
                continue;
            bAny = true;
            if (msg.message == WM_QUIT) {
                nQuitCode = static_cast<int>(msg.wParam);
                return false;
            }
            ::DispatchMessageW(&msg);
        }
    }
    return true;
}

} // namespace

DWORD WaitDispatching(DWORD nCount, const HANDLE* pHandles, DWORD dwTimeoutMs) noexcept
{
    const DWORD dwStart = ::GetTickCount();
    bool bQuit = false;
    int nQuitCode = 0;
    DWORD dwResult = WAIT_TIMEOUT;
    for (;;) {
        // Unsigned subtraction survives the tick counter's wrap: from 0xFFFFFFF0 to 0x10 gives
        // 0x20.
        DWORD dwElapsed = ::GetTickCount() - dwStart;
        DWORD dwLeft = dwTimeoutMs == INFINITE ? INFINITE : (dwElapsed >= dwTimeoutMs ? 0 : dwTimeoutMs - dwElapsed);
        if (bQuit) {
            dwResult = nCount ? ::WaitForMultipleObjects(nCount, pHandles, FALSE, dwLeft) : (::Sleep(dwLeft), WAIT_TIMEOUT);
            break;
        }
        dwResult = ::MsgWaitForMultipleObjects(nCount, pHandles, FALSE, dwLeft, kWake);
        // Only this value means that messages woke the wait; any other result is final.
        if (dwResult != WAIT_OBJECT_0 + nCount)
            break;
        bQuit = !DispatchQueued(nQuitCode);
        // With no time left the queue is served once and the wait ends, so steady messages cannot
        // prolong it.
        if (!bQuit && dwLeft == 0) {
            dwResult = WAIT_TIMEOUT;
            break;
        }
    }
    if (bQuit)
        ::PostQuitMessage(nQuitCode);
    return dwResult;
}

} // namespace corvel
