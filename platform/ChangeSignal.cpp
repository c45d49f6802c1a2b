#include "platform/ChangeSignal.h"

#include <algorithm>

namespace corvel {

void ChangeSignal::WakeAll() noexcept
{
    for (HANDLE wait : m_waits)
        ::SetEvent(wait);
    m_waits.clear();
}

void ChangeSignal::Wait(DWORD timeoutMs) noexcept
{
    HANDLE wait = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    bool listed = false;
    if (wait) {
        try {
            m_waits.push_back(wait);
            listed = true;
        } catch (...) {
        }
    }
    Leave();
    if (listed)
        ::WaitForSingleObject(wait, timeoutMs);
    else
        // No event of its own: a short look again, never a lost wake.
        ::Sleep(std::min<DWORD>(timeoutMs, 10));
    Enter();
    // A wait that ran out takes itself off the list: no later wake counts it.
    if (listed) {
        auto at = std::find(m_waits.begin(), m_waits.end(), wait);
        if (at != m_waits.end())
            m_waits.erase(at);
    }
    if (wait)
        ::CloseHandle(wait);
}

} // namespace corvel
