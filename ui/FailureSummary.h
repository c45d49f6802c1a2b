#pragma once
// The failures of an action on several services, gathered while it runs and
// shown once at its end: one failure of one computer's action as its error
// box, more (or any of an action across computers) as one box that names,
// for each, the computer, the service and the system's text.
#include <windows.h>

#include <string>
#include <vector>

class CFailureSummary {
public:
    CFailureSummary() { ::InitializeCriticalSection(&m_lock); }
    ~CFailureSummary() { ::DeleteCriticalSection(&m_lock); }
    CFailureSummary(const CFailureSummary&) = delete;
    CFailureSummary& operator=(const CFailureSummary&) = delete;

    // From any thread. `computer`: empty for this computer. A code of 0 is
    // no failure and is left out.
    void Add(const std::wstring& computer, const std::wstring& service, DWORD dwCode);
    size_t Count() const noexcept;
    // The action spans several computers: even one failure names its
    // computer and service.
    void SetAcrossComputers(bool bAcross) noexcept { m_bAcross = bAcross; }
    // The text of the box Show would show; empty when nothing failed.
    std::wstring Text() const;
    // Shows what was gathered, owned by `hOwner`; nothing when nothing failed.
    void Show(HWND hOwner) const;

private:
    struct Failure {
        std::wstring computer;
        std::wstring service;
        DWORD dwCode;
    };
    mutable CRITICAL_SECTION m_lock;
    std::vector<Failure> m_Failures;
    bool m_bAcross = false;
};
