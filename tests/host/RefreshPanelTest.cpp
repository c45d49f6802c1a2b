// The panel reread: the host's command sent to its main window.
#include "host/HostCommands.h"
#include "plugin/ServicePlugin.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Seen {
    UINT uMsg;
    WPARAM wParam;
    LPARAM lParam;
};
std::vector<Seen> g_Seen;

LRESULT CALLBACK RecordingProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    // Only the command message is recorded. Creating and destroying the window also sends it
    // messages, and these would spoil the count of one checked below.
    if (uMsg == kHostCommandMessage)
        g_Seen.push_back({uMsg, wParam, lParam});
    return ::DefWindowProcA(hWnd, uMsg, wParam, lParam);
}

} // namespace

TEST(RefreshPanel, SendsTheRereadCommandAndReturnsAfterTheHostActed)
{
    WNDCLASSA wc{};
    wc.lpfnWndProc = RecordingProc;
    wc.hInstance = ::GetModuleHandleA(nullptr);
    wc.lpszClassName = "RefreshRecorder";
    ::RegisterClassA(&wc);
    HWND hHost = ::CreateWindowA("RefreshRecorder", "", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                                 wc.hInstance, nullptr);
    ASSERT_NE(hHost, nullptr);

    HWND hSaved = g_Plugin.m_hHostWnd;
    g_Plugin.m_hHostWnd = hHost;
    g_Seen.clear();
    g_Plugin.RefreshPanel();
    // The record is read straight after the call, with no message loop run in between. A posted
    // command would still be waiting in the queue and the count would be 0, so a count of 1 shows
    // that it was sent.
    ASSERT_EQ(g_Seen.size(), 1u);
    EXPECT_EQ(g_Seen[0].wParam, 540u);
    EXPECT_EQ(g_Seen[0].lParam, 0);

    // Without a host window it goes nowhere.
    g_Plugin.m_hHostWnd = nullptr;
    g_Plugin.RefreshPanel();
    // The count stays at 1 from the first call, so the second one added nothing.
    EXPECT_EQ(g_Seen.size(), 1u);
    g_Plugin.m_hHostWnd = hSaved;
    ::DestroyWindow(hHost);
}
