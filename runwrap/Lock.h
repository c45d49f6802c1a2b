#pragma once
// A Win32 critical section and its scoped hold: the wrapper's threads share
// its log files (std::mutex is not available to the shipped programs).
#include <windows.h>

namespace corvel::runwrap {

class CriticalSection {
public:
    CriticalSection() noexcept { ::InitializeCriticalSection(&m_section); }
    ~CriticalSection() { ::DeleteCriticalSection(&m_section); }
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;

    void Enter() noexcept { ::EnterCriticalSection(&m_section); }
    void Leave() noexcept { ::LeaveCriticalSection(&m_section); }

private:
    CRITICAL_SECTION m_section;
};

class Hold {
public:
    explicit Hold(CriticalSection& section) noexcept : m_section(section) { m_section.Enter(); }
    ~Hold() { m_section.Leave(); }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

private:
    CriticalSection& m_section;
};

} // namespace corvel::runwrap
