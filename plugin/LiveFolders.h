#pragma once
// The live panels: each computer whose folder a panel of the host shows is
// watched (service/ServiceWatch.h), and a change there has the host reread
// that panel once per burst, when it is the active one (the host's reread
// acts on the active panel); a panel that is not active is reread when it
// becomes active. Everything here runs on the host's thread.
#include "host/HostWindow.h"
#include "plugin/FleetNames.h"
#include "service/ServiceWatch.h"

#include <list>
#include <string>
#include <vector>

// How long a burst of changes is gathered before the one reread.
inline constexpr UINT kLiveCoalesceMs = 100;
// How often the panels are looked at while anything is watched: a folder
// left, a panel made active.
inline constexpr UINT kLiveReviewMs = 250;

// The computers whose services a panel at that plugin path shows (empty
// name: the local one); none for a path that names no listed computer.
std::vector<std::wstring> ComputersOfFolder(const std::wstring& strPanelPath);

class CLiveFolders;

// Counts an entry point of the plugin while it runs.
class CPluginEntry {
public:
    explicit CPluginEntry(CLiveFolders& live) noexcept;
    ~CPluginEntry();
    CPluginEntry(const CPluginEntry&) = delete;
    CPluginEntry& operator=(const CPluginEntry&) = delete;

private:
    CLiveFolders& m_Live;
};

class CLiveFolders {
public:
    CLiveFolders() = default;
    ~CLiveFolders() { EndAll(); }
    CLiveFolders(const CLiveFolders&) = delete;
    CLiveFolders& operator=(const CLiveFolders&) = delete;

    // A listing ran: the panels are looked at soon (the host names the
    // folder in its caption after the listing).
    // `dwStart`: the tick count when the listing of that computer began.
    void NoteListing(CHostWindow& host, const std::wstring& strComputer, DWORD dwStart);
    // The host window's timers, our change message and its end.
    bool OnHostMessage(CHostWindow& host, UINT uMsg, WPARAM wParam, LPARAM lParam);
    // An entry point of the plugin is running (a dialog of it may pump the
    // host's messages): no reread meanwhile.
    LONG m_nEntries = 0;
    // Every watch ends, nothing is waited for.
    void EndAll() noexcept;

    // The computers watched now (for the tests).
    std::vector<std::wstring> Watched() const;

private:
    struct Watch {
        std::wstring strComputer;
        WPARAM wCookie = 0;
        corvel::CServiceWatch watch;
    };
    std::list<Watch> m_Watches;
    // When each computer's last listing began.
    std::vector<std::pair<std::wstring, DWORD>> m_ListingStarts;
    // A panel (by position) to reread, with the computers it showed then.
    struct Pending {
        bool bPending = false;
        // Seen while the panel was not the active one: its own listing is
        // older than whatever the active panel listed since.
        bool bWhileInactive = false;
        std::vector<std::wstring> computers;
    } m_Pending[2];
    UINT m_uChangedMsg = 0;
    WPARAM m_wNextCookie = 1;
    HWND m_hTimerWnd = nullptr;
    bool m_bReviewing = false;
    bool m_bCoalescing = false;

    void Review(CHostWindow& host);
    void OnChanged(CHostWindow& host, WPARAM wCookie);
    void SetReviewTimer(CHostWindow& host, bool bOn);
    // True when the last listing of every one of the computers shows what
    // its watch sees now, or began after the watch saw what differs: a
    // reread would show nothing new.
    bool ListingsCurrent(const std::vector<std::wstring>& computers) const;
};
