#pragma once
// The delay before an application that ended by itself is started again: a
// run shorter than the throttle time waits 1 s, then twice as long after
// each further short run, up to 60 s, so a crash loop costs almost nothing;
// a longer run restarts at once and starts the doubling over.
#include <windows.h>

namespace corvel::runwrap {

class RestartBackoff {
public:
    static constexpr DWORD kFirstMs = 1000;
    static constexpr DWORD kLongestMs = 60000;

    explicit RestartBackoff(DWORD throttleMs) noexcept : m_dwThrottleMs(throttleMs) {}

    // The delay after a run of `runMs`.
    DWORD DelayAfter(DWORD runMs) noexcept
    {
        if (runMs >= m_dwThrottleMs) {
            m_dwNextMs = kFirstMs;
            return 0;
        }
        return DelayAfterFailedLaunch();
    }

    // The delay after a launch that failed (the program being replaced, say):
    // the same doubling, whatever the throttle time, so that a program that
    // stays missing costs almost nothing.
    DWORD DelayAfterFailedLaunch() noexcept
    {
        DWORD delay = m_dwNextMs;
        m_dwNextMs = delay >= kLongestMs / 2 ? kLongestMs : delay * 2;
        return delay;
    }

private:
    DWORD m_dwThrottleMs;
    DWORD m_dwNextMs = kFirstMs;
};

} // namespace corvel::runwrap
