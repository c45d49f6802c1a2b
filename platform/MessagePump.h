#pragma once
// Waiting on a thread that owns windows without freezing them: the thread's
// messages are dispatched while it waits, so that its windows repaint and
// answer, and messages sent to it from other threads are answered. Keyboard
// and mouse input is left in the queue: it is the user's next command, taken
// when the waiting action is over, as if the thread had been busy.
#include <windows.h>

namespace corvel {

// Like WaitForMultipleObjects (any one of the handles, none for a plain
// pause): WAIT_OBJECT_0 + i, WAIT_TIMEOUT or WAIT_FAILED. A WM_QUIT taken
// from the queue is posted again when the wait ends, and nothing more is
// dispatched until then.
DWORD WaitDispatching(DWORD nCount, const HANDLE* pHandles, DWORD dwTimeoutMs) noexcept;

} // namespace corvel
