#pragma once
// A lock and a wake-all signal for threads that wait, with or without a
// bound, for a change of the state the lock guards: the condition variable
// the systems before Vista lack. Each wait has an event of its own, listed
// while it waits, so that a wait that ran out is no longer counted and a
// wake reaches exactly the waits under way.
#include <windows.h>

#include <vector>

namespace corvel {

class ChangeSignal {
public:
    ChangeSignal() { ::InitializeCriticalSection(&m_lock); }
    ~ChangeSignal() { ::DeleteCriticalSection(&m_lock); }
    ChangeSignal(const ChangeSignal&) = delete;
    ChangeSignal& operator=(const ChangeSignal&) = delete;

    void Enter() noexcept { ::EnterCriticalSection(&m_lock); }
    void Leave() noexcept { ::LeaveCriticalSection(&m_lock); }

    // Under the lock: wakes every wait under way.
    void WakeAll() noexcept;
    // Under the lock, which is left for the wait and held again at its end:
    // until WakeAll or `timeoutMs` (the caller looks at the state again
    // either way).
    void Wait(DWORD timeoutMs) noexcept;
    // Under the lock: the waits under way.
    size_t Waiting() const noexcept { return m_waits.size(); }

private:
    CRITICAL_SECTION m_lock;
    std::vector<HANDLE> m_waits;
};

// Holds the lock for a scope.
class SignalLock {
public:
    explicit SignalLock(ChangeSignal& signal) noexcept : m_signal(signal) { signal.Enter(); }
    ~SignalLock() { m_signal.Leave(); }
    SignalLock(const SignalLock&) = delete;
    SignalLock& operator=(const SignalLock&) = delete;

private:
    ChangeSignal& m_signal;
};

} // namespace corvel
