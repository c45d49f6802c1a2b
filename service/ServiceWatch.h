#pragma once
// Watches one computer's services from a thread of its own: their states
// through the manager's notifications where the system has them, the
// services created and deleted through the manager's own notification, or
// else by an enumeration compared with the last one (at most one every
// kMinEnumerationMs). Each change is posted to a window; nothing is ever
// waited for by the window's thread. A computer that stops answering is
// connected again later, with a growing delay.
#include <windows.h>

#include <string>
#include <vector>

namespace corvel {

inline constexpr DWORD kMinEnumerationMs = 2000;
inline constexpr DWORD kFirstRetryMs = 2000;
inline constexpr DWORD kLastRetryMs = 60000;
// Watch threads of the process at most, those still in a call to a computer
// that hangs after their watch ended among them: a folder shown again and
// again on a dead computer does not pile threads up.
inline constexpr LONG kMostWatchThreads = 16;

struct WatchState;

// A service as a watch last saw it.
struct WatchedService {
    std::wstring name;
    std::wstring display;
    DWORD dwState = 0;
    // When this state was last seen (tick count): an enumeration's start, or
    // the notice's arrival. Not part of the comparison.
    DWORD dwSeenAt = 0;
    bool operator==(const WatchedService& other) const noexcept
    {
        return name == other.name && display == other.display && dwState == other.dwState;
    }
};

class CServiceWatch {
public:
    CServiceWatch() = default;
    // Ends the watch (Stop) if it runs.
    ~CServiceWatch() { Stop(); }
    CServiceWatch(const CServiceWatch&) = delete;
    CServiceWatch& operator=(const CServiceWatch&) = delete;

    // Starts watching `strComputer` (empty: the local one): every change is
    // posted to `hWnd` as `uMsg` with `wCookie`. False when no thread could
    // be started (kMostWatchThreads run already).
    bool Start(const std::wstring& strComputer, HWND hWnd, UINT uMsg, WPARAM wCookie) noexcept;
    // Tells the thread to end and returns at once: it closes what it holds
    // and leaves on its own (it holds the module meanwhile); nothing is
    // posted after this.
    void Stop() noexcept;
    bool Running() const noexcept { return m_pState != nullptr; }
    // The services as the watch saw them last, sorted by name; false before
    // its first enumeration (or without memory).
    // `dwEnumeratedAt`: when the enumeration that gave the names began.
    bool Snapshot(std::vector<WatchedService>& services, DWORD& dwEnumeratedAt) const;

private:
    WatchState* m_pState = nullptr;
};

// How the watches of this process have watched so far (for the tests).
struct WatchCounters {
    LONG nEnumerations;  // enumerations of a computer's services
    LONG nServiceNotices; // per-service notifications taken
    LONG nPeriodic;      // watches that fell back to the enumeration
    LONG nSubscriptions; // Windows 8 subscriptions made
    LONG nRunning;       // watch threads running now
};
WatchCounters ReadWatchCounters() noexcept;

} // namespace corvel
