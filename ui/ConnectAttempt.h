#pragma once
// One try to reach a computer's service manager, made on a thread of its own
// so that the window that asked stays responsive for as long as the network
// takes. The window learns the result from a posted message, unless it gave
// up first; the attempt frees itself when both sides are done with it.
#include <windows.h>

#include <string>

class CConnectAttempt {
public:
    // Posts `uMsg` to `hNotify` with the Win32 error (0: the manager answered)
    // as the first parameter and `nId` as the second. Null, with the last
    // error, when no thread could be started.
    static CConnectAttempt* Start(const std::wstring& strComputer, HWND hNotify, UINT uMsg, LPARAM nId);
    // The window is told nothing from now on; the caller must not use the
    // attempt again.
    void Abandon() noexcept;

private:
    CConnectAttempt() = default;
    ~CConnectAttempt();
    CConnectAttempt(const CConnectAttempt&) = delete;
    CConnectAttempt& operator=(const CConnectAttempt&) = delete;

    static void Run(void* self);
    void Release() noexcept;

    std::wstring m_strComputer;
    HWND m_hNotify = nullptr;
    UINT m_uMsg = 0;
    LPARAM m_nId = 0;
    // Guards m_bAbandoned against the post: a window that gave up is never
    // posted to, even while it is being destroyed.
    CRITICAL_SECTION m_Lock;
    bool m_bAbandoned = false;
    // The window's and the thread's.
    volatile LONG m_nRefs = 2;
};
