/*
 * Finds the visible top-level windows of this process that have control 1018 and reports each
 * one's text when first sampled. A window that opens and closes between two samples goes unseen.
 */
#include "support/ProgressLog.h"

#include "support/Ui.h"

#include <algorithm>

namespace testbed {

namespace {

// A progress window of this process: it has the message line 1018.
BOOL CALLBACK CollectProgress(HWND hWnd, LPARAM lParam)
{
    auto* found = reinterpret_cast<std::vector<HWND>*>(lParam);
    DWORD pid = 0;
    ::GetWindowThreadProcessId(hWnd, &pid);
    if (pid == ::GetCurrentProcessId() && ::IsWindowVisible(hWnd) && ::GetDlgItem(hWnd, 1018))
        found->push_back(hWnd);
    return TRUE;
}

} // namespace

void ProgressLog::Sample(std::vector<std::string>& messages)
{
    // Closed windows go first, so that a new window with a reused handle value still counts as
    // new.
    std::erase_if(m_Live, [](HWND h) { return !::IsWindow(h); });
    std::vector<HWND> now;
    ::EnumWindows(CollectProgress, reinterpret_cast<LPARAM>(&now));
    for (HWND h : now) {
        if (std::find(m_Live.begin(), m_Live.end(), h) != m_Live.end())
            continue;
        m_Live.push_back(h);
        messages.push_back(ControlText(h, 1018));
    }
}

} // namespace testbed
