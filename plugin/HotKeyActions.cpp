// The hot keys in the plugin's panel: start, stop and restart the selected
// services, and F7 to add a remote computer.
#include "plugin/HotKeyActions.h"

#include "config/PluginConfig.h"
#include "host/HotKeys.h"
#include "platform/Text.h"
#include "plugin/EntryNames.h"
#include "plugin/FleetActions.h"
#include "plugin/FleetNames.h"
#include "plugin/PathNames.h"
#include "plugin/ServicePlugin.h"
#include "service/ServiceManager.h"
#include "ui/FailureSummary.h"
#include "ui/ProgressReport.h"
#include "ui/SelectComputerDlg.h"
#include "ui/Strings.h"

#include <cstring>
#include <cwchar>
#include <memory>
#include <vector>

namespace {

// The characters a cut entry name may keep after the display name: the
// start of its state marks or of its state extension.
bool IsSuffixChar(wchar_t c) noexcept
{
    return c == L' ' || c == L'.' || (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z');
}

// An entry whose name the listing cut: the service with the longest display
// name that the kept part starts with, when only the start of a suffix
// follows it; else the one service whose display name starts with the kept
// part. None when that is not certain.
CServiceInfo* FindCutEntry(CServiceList& list, const std::wstring& kept)
{
    constexpr size_t kMaxSuffixKept = 3;
    CServiceInfo* pBest = nullptr;
    CServiceInfo* pOnlyLonger = nullptr;
    int nLonger = 0;
    for (int i = 0; i < list.GetCount(); ++i) {
        CServiceInfo* pService = list.GetAt(i);
        const std::wstring& name = pService->m_strDisplayName;
        if (name.empty())
            continue;
        if (kept.size() >= name.size() && kept.size() - name.size() <= kMaxSuffixKept &&
            kept.compare(0, name.size(), name) == 0) {
            bool bSuffix = true;
            for (size_t at = name.size(); at < kept.size(); ++at)
                bSuffix = bSuffix && IsSuffixChar(kept[at]);
            if (bSuffix && (!pBest || name.size() > pBest->m_strDisplayName.size()))
                pBest = pService;
        } else if (name.size() > kept.size() && name.compare(0, kept.size(), kept) == 0) {
            pOnlyLonger = pService;
            ++nLonger;
        }
    }
    if (pBest)
        return pBest;
    return nLonger == 1 ? pOnlyLonger : nullptr;
}

} // namespace

bool CServiceHostWindow::OnHotKey(WPARAM wVirtualKey, LPARAM lKeyFlags, const std::wstring& strPanelPath)
{
    return g_Plugin.OnHotKey(wVirtualKey, lKeyFlags, strPanelPath);
}

bool CServiceHostWindow::WantsKey(WPARAM wVirtualKey)
{
    // Read at each keystroke: a hot key changed on the Settings page acts
    // from the next one on.
    const PluginOptions& options = g_Config.Options();
    return wVirtualKey == VK_F7 || wVirtualKey == LOBYTE(options.m_hkStart) ||
           wVirtualKey == LOBYTE(options.m_hkStop) || wVirtualKey == LOBYTE(options.m_hkRestart);
}

std::wstring ComputerOfPanel(const std::wstring& strPanelPath)
{
    // The first folder below the root is the computer's.
    size_t first = strPanelPath.find_first_not_of(L'\\');
    if (first == std::wstring::npos)
        return {};
    size_t end = strPanelPath.find(L'\\', first);
    return strPanelPath.substr(first, end == std::wstring::npos ? end : end - first);
}

std::wstring DisplayNameOfEntry(const std::wstring& entry, bool& bCut)
{
    // CopyEntryName marks a cut name with '~' at the end of a full field.
    bCut = entry.size() >= kEntryNameSize - 2 && entry.back() == L'~';
    std::wstring name = bCut ? entry.substr(0, entry.size() - 1) : entry;
    if (!bCut) {
        // The listing ends every service's name in a dot and the state or a
        // blank.
        size_t dot = name.rfind(L'.');
        if (dot != std::wstring::npos)
            name.resize(dot);
    }
    std::vector<wchar_t> buffer(name.begin(), name.end());
    buffer.push_back(L'\0');
    TrimEntryName(buffer.data());
    return buffer.data();
}

bool CServicePlugin::OnHotKey(WPARAM wVirtualKey, LPARAM, const std::wstring& strPanelPath)
{
    if (wVirtualKey == VK_F7) {
        // The panel's own computer, whatever another panel listed last.
        std::wstring preset = ComputerOfPanel(strPanelPath);
        if (preset == kAllComputersEntry)
            preset.clear();
        AskForComputerToAdd(m_HostWindow.m_hWndHost, preset);
        RefreshPanel();
        return true;
    }

    // Compared in this order: a key set for two actions does the first.
    const BYTE bModifiers = CurrentModifiers();
    const PluginOptions& options = g_Config.Options();
    enum class Action { kStart, kStop, kRestart } action;
    if (HotKeyMatches(options.m_hkStart, wVirtualKey, bModifiers))
        action = Action::kStart;
    else if (!options.m_bSameKey && HotKeyMatches(options.m_hkStop, wVirtualKey, bModifiers))
        action = Action::kStop;
    else if (HotKeyMatches(options.m_hkRestart, wVirtualKey, bModifiers))
        action = Action::kRestart;
    else
        return false; // every other key in the panel costs no connection

    // The computer of the panel the key was typed in, whatever was listed
    // last (the other panel may show another computer); in the folder of
    // every computer, each entry's own.
    // The loop's own connections: whatever runs while it waits (a sheet the
    // host opens meanwhile) has its own and closes only that.
    const std::wstring computer = ComputerOfPanel(strPanelPath);
    std::vector<CServiceInfo> selection;
    GetSelectedRecords(computer.c_str(), selection);
    std::vector<std::unique_ptr<CManagerSession>> sessions;
    auto ManagerOf = [&sessions](const CServiceInfo& service) -> SC_HANDLE {
        for (const auto& session : sessions) {
            if (session->Computer() == service.m_strComputer)
                return session->Handle();
        }
        sessions.push_back(std::make_unique<CManagerSession>(service, GENERIC_READ));
        return sessions.back()->Handle();
    };
    auto Act = [action, &options](CServiceInfo& service, SC_HANDLE hManager, IControlReport& report,
                                  auto cancelled) -> DWORD {
        switch (action) {
        case Action::kStart:
            if (!options.m_bSameKey)
                return service.Start(hManager, report);
            // The toggle acts on the state as it is now; pending and paused
            // services are left alone.
            service.RefreshStatus(hManager);
            if (service.m_dwCurrentState == SERVICE_RUNNING)
                return service.Stop(hManager, report);
            if (service.m_dwCurrentState == SERVICE_STOPPED)
                return service.Start(hManager, report);
            return 0;
        case Action::kStop:
            return service.Stop(hManager, report);
        case Action::kRestart: {
            // A failed or cancelled stop skips the start.
            DWORD dwError = service.Stop(hManager, report);
            if (!dwError && !cancelled())
                dwError = service.Start(hManager, report);
            return dwError;
        }
        }
        return 0;
    };
    CFailureSummary summary;
    const bool bFleet = computer == kAllComputersEntry;
    summary.SetAcrossComputers(bFleet);
    bool bSeveral = false;
    for (const CServiceInfo& service : selection)
        bSeveral = bSeveral || service.m_strComputer != selection.front().m_strComputer;
    if (bSeveral) {
        // A selection across computers: each computer at once, under one
        // progress window.
        RunAcrossComputers(
            m_HostWindow.m_hWndHost, selection,
            [&Act](CServiceInfo& service, SC_HANDLE hManager, IControlReport& report) {
                return Act(service, hManager, report, [&report] { return report.Pause(0); });
            },
            summary);
        summary.Show(m_HostWindow.m_hWndHost);
        selection.clear();
        RefreshPanel();
        return true;
    }
    // Windows and boxes belong to the host's main window, which keeps
    // painting while the services are waited for. Cancel ends the batch
    // after the service at hand; the failures are shown once, at the end.
    CProgressReport report(m_HostWindow.m_hWndHost);
    for (CServiceInfo& service : selection) {
        if (report.Cancelled())
            break;
        const DWORD dwError = Act(service, ManagerOf(service), report, [&report] { return report.Cancelled(); });
        summary.Add(service.m_strComputer, service.m_strDisplayName, dwError);
    }
    report.EndWait();
    summary.Show(m_HostWindow.m_hWndHost);
    selection.clear();
    RefreshPanel();
    return true;
}

void CServicePlugin::GetSelectedRecords(const wchar_t* pszComputer, std::vector<CServiceInfo>& selection)
{
    const bool bFleet = pszComputer && std::wcscmp(pszComputer, kAllComputersEntry) == 0;
    CServiceList& list = g_ServiceManager.ListOf(bFleet ? nullptr : pszComputer);
    // The whole text: a large selection is acted on whole, never in part.
    const std::wstring names = m_HostWindow.CopySelectedNames();
    size_t start = 0;
    while (start < names.size()) {
        size_t end = names.find(L"\r\n", start);
        std::wstring line = names.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
        start = end == std::wstring::npos ? names.size() : end + 2;

        bool bCut = false;
        std::wstring name = DisplayNameOfEntry(line, bCut);
        CServiceInfo* pService = nullptr;
        std::wstring displayName, computer;
        if (bFleet) {
            // Each entry names its computer; a cut one names none for sure.
            if (!bCut && SplitFleetEntry(name, displayName, computer))
                pService = FindListedService(computer.empty() ? nullptr : computer.c_str(), displayName.c_str());
        } else if (!name.empty()) {
            pService = bCut ? FindCutEntry(list, name) : FindListedService(pszComputer, name.c_str());
        }
        if (pService)
            selection.push_back(*pService);
    }
}
