#include "plugin/LiveFolders.h"

#include "config/PluginConfig.h"
#include "plugin/HotKeyActions.h"
#include "plugin/ServicePlugin.h"
#include "service/ServiceManager.h"

#include <algorithm>

namespace {

constexpr UINT_PTR kReviewTimer = 0x7C29;
constexpr UINT_PTR kCoalesceTimer = 0x7C2A;

bool Contains(const std::vector<std::wstring>& list, const std::wstring& item)
{
    return std::find(list.begin(), list.end(), item) != list.end();
}

} // namespace

CPluginEntry::CPluginEntry(CLiveFolders& live) noexcept : m_Live(live) { ++m_Live.m_nEntries; }
CPluginEntry::~CPluginEntry() { --m_Live.m_nEntries; }

std::vector<std::wstring> ComputersOfFolder(const std::wstring& strPanelPath)
{
    // The host may end its caption with the file mask.
    std::wstring path = strPanelPath;
    if (path.size() >= 3 && path.compare(path.size() - 3, 3, L"*.*") == 0)
        path.resize(path.size() - 3);
    std::wstring folder = ComputerOfPanel(path);
    std::vector<std::wstring> computers;
    if (folder.empty()) {
        computers.emplace_back();
    } else if (folder == kAllComputersEntry) {
        computers.emplace_back();
        for (const std::wstring& computer : g_Config.m_Computers)
            computers.push_back(computer);
    } else if (g_Config.HasComputer(folder.c_str())) {
        computers.push_back(folder);
    }
    return computers;
}

void CLiveFolders::NoteListing(CHostWindow& host, const std::wstring& strComputer, DWORD dwStart)
{
    auto it = std::find_if(m_ListingStarts.begin(), m_ListingStarts.end(),
                           [&](const auto& entry) { return entry.first == strComputer; });
    if (it != m_ListingStarts.end())
        it->second = dwStart;
    else
        m_ListingStarts.emplace_back(strComputer, dwStart);
    if (host.m_hWndHost && !m_hTimerWnd)
        SetReviewTimer(host, true);
}

void CLiveFolders::SetReviewTimer(CHostWindow& host, bool bOn)
{
    if (bOn) {
        if (!m_hTimerWnd && ::SetTimer(host.m_hWndHost, kReviewTimer, kLiveReviewMs, nullptr))
            m_hTimerWnd = host.m_hWndHost;
        return;
    }
    if (m_hTimerWnd)
        ::KillTimer(m_hTimerWnd, kReviewTimer);
    m_hTimerWnd = nullptr;
}

bool CLiveFolders::OnHostMessage(CHostWindow& host, UINT uMsg, WPARAM wParam, LPARAM)
{
    if (uMsg == WM_TIMER && wParam == kReviewTimer) {
        Review(host);
        return true;
    }
    if (uMsg == WM_TIMER && wParam == kCoalesceTimer) {
        ::KillTimer(host.m_hWndHost, kCoalesceTimer);
        m_bCoalescing = false;
        Review(host);
        return true;
    }
    if (uMsg == WM_DESTROY) {
        // The window goes: nothing is posted to it any more.
        EndAll();
        return false;
    }
    if (m_uChangedMsg && uMsg == m_uChangedMsg) {
        OnChanged(host, wParam);
        return true;
    }
    return false;
}

void CLiveFolders::OnChanged(CHostWindow& host, WPARAM wCookie)
{
    auto it = std::find_if(m_Watches.begin(), m_Watches.end(), [&](const Watch& w) { return w.wCookie == wCookie; });
    if (it == m_Watches.end())
        return;
    // What the last listing shows already needs no reread.
    if (ListingsCurrent({it->strComputer}))
        return;
    CHostWindow::PanelView views[2];
    host.ReadPanels(views);
    bool bAny = false;
    for (int i = 0; i < 2; ++i) {
        if (!views[i].bPlugin)
            continue;
        std::vector<std::wstring> computers = ComputersOfFolder(views[i].strPath);
        if (!Contains(computers, it->strComputer))
            continue;
        m_Pending[i].bPending = true;
        m_Pending[i].computers.swap(computers);
        bAny = true;
    }
    // One reread for the whole burst: the first change starts the wait,
    // those that follow within it join it.
    if (bAny && !m_bCoalescing && ::SetTimer(host.m_hWndHost, kCoalesceTimer, kLiveCoalesceMs, nullptr))
        m_bCoalescing = true;
}

void CLiveFolders::Review(CHostWindow& host)
{
    if (m_bReviewing)
        return;
    m_bReviewing = true;
    try {
        CHostWindow::PanelView views[2];
        const int nActive = host.ReadPanels(views);
        std::vector<std::wstring> wanted;
        for (int i = 0; i < 2; ++i) {
            std::vector<std::wstring> computers;
            if (views[i].bPlugin)
                computers = ComputersOfFolder(views[i].strPath);
            // A panel that moved to another folder has been listed there.
            if (m_Pending[i].bPending && computers != m_Pending[i].computers)
                m_Pending[i] = Pending{};
            for (std::wstring& computer : computers) {
                if (!Contains(wanted, computer))
                    wanted.push_back(std::move(computer));
            }
        }
        for (auto it = m_Watches.begin(); it != m_Watches.end();) {
            if (Contains(wanted, it->strComputer)) {
                ++it;
                continue;
            }
            it->watch.Stop();
            it = m_Watches.erase(it);
        }
        if (!m_uChangedMsg)
            m_uChangedMsg = ::RegisterWindowMessageW(L"Corvel.ServicesChanged");
        for (const std::wstring& computer : wanted) {
            if (!m_uChangedMsg ||
                std::any_of(m_Watches.begin(), m_Watches.end(), [&](const Watch& w) { return w.strComputer == computer; }))
                continue;
            Watch& watch = m_Watches.emplace_back();
            watch.strComputer = computer;
            watch.wCookie = m_wNextCookie++;
            if (!watch.watch.Start(computer, host.m_hWndHost, m_uChangedMsg, watch.wCookie))
                m_Watches.pop_back();
        }
        for (int i = 0; i < 2; ++i) {
            if (m_Pending[i].bPending && i != nActive)
                m_Pending[i].bWhileInactive = true;
        }
        // The host rereads the active panel only; never while the plugin
        // itself runs (its dialogs and waits pump the host's messages), nor
        // inside the host's own modal loops, which keep its window disabled.
        if (nActive >= 0 && m_Pending[nActive].bPending && !m_bCoalescing && m_nEntries == 0 &&
            !host.Handling() && ::IsWindowEnabled(host.m_hWndHost)) {
            Pending pending = std::move(m_Pending[nActive]);
            m_Pending[nActive] = Pending{};
            // The plugin's own reread after an action may have shown it
            // already.
            if (pending.bWhileInactive || !ListingsCurrent(pending.computers))
                g_Plugin.RefreshPanel();
        }
        SetReviewTimer(host, !m_Watches.empty() || m_Pending[0].bPending || m_Pending[1].bPending);
    } catch (...) {
    }
    m_bReviewing = false;
}

bool CLiveFolders::ListingsCurrent(const std::vector<std::wstring>& computers) const
{
    for (const std::wstring& computer : computers) {
        auto it = std::find_if(m_Watches.begin(), m_Watches.end(),
                               [&](const Watch& w) { return w.strComputer == computer; });
        std::vector<corvel::WatchedService> seen;
        DWORD dwEnumeratedAt = 0;
        auto start = std::find_if(m_ListingStarts.begin(), m_ListingStarts.end(),
                                  [&](const auto& entry) { return entry.first == computer; });
        if (it == m_Watches.end() || start == m_ListingStarts.end() || !it->watch.Snapshot(seen, dwEnumeratedAt))
            return false;
        // Seen before the listing began (or in the same tick): the listing is
        // the newer word.
        const DWORD dwListed = start->second;
        auto older = [dwListed](DWORD dwSeen) { return static_cast<LONG>(dwSeen - dwListed) <= 0; };
        std::vector<corvel::WatchedService> listed;
        for (const CServiceInfo& service : g_ServiceManager.ListOf(computer.c_str()).m_Services)
            listed.push_back({service.m_strName, service.m_strDisplayName, service.m_dwCurrentState});
        auto byName = [](const corvel::WatchedService& a, const corvel::WatchedService& b) { return a.name < b.name; };
        std::sort(listed.begin(), listed.end(), byName);
        auto l = listed.begin();
        auto s = seen.begin();
        while (l != listed.end() || s != seen.end()) {
            if (s == seen.end() || (l != listed.end() && l->name < s->name)) {
                // Listed, gone from the watch's enumeration.
                if (!older(dwEnumeratedAt))
                    return false;
                ++l;
            } else if (l == listed.end() || s->name < l->name) {
                // New to the watch.
                if (!older(s->dwSeenAt))
                    return false;
                ++s;
            } else {
                if (!(*l == *s) && !older(s->dwSeenAt))
                    return false;
                ++l;
                ++s;
            }
        }
    }
    return true;
}

void CLiveFolders::EndAll() noexcept
{
    for (Watch& watch : m_Watches)
        watch.watch.Stop();
    m_Watches.clear();
    m_Pending[0] = Pending{};
    m_Pending[1] = Pending{};
    if (m_hTimerWnd && ::IsWindow(m_hTimerWnd) &&
        ::GetWindowThreadProcessId(m_hTimerWnd, nullptr) == ::GetCurrentThreadId()) {
        ::KillTimer(m_hTimerWnd, kReviewTimer);
        ::KillTimer(m_hTimerWnd, kCoalesceTimer);
    }
    m_hTimerWnd = nullptr;
    m_bCoalescing = false;
}

std::vector<std::wstring> CLiveFolders::Watched() const
{
    std::vector<std::wstring> computers;
    for (const Watch& watch : m_Watches)
        computers.push_back(watch.strComputer);
    return computers;
}

bool CServiceHostWindow::OnHostMessage(UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    return g_Plugin.m_Live.OnHostMessage(*this, uMsg, wParam, lParam);
}
