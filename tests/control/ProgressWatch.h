#pragma once
// Runs a control operation on a thread of its own, as the host's thread would,
// while this thread watches the progress window it shows, as a user would.
#include <windows.h>
#include <functional>
#include <string>
#include <vector>

struct ProgressTrace {
    bool bSeen = false;
    DWORD dwWindowThread = 0;
    LONG_PTR nStyle = 0;
    LONG_PTR nExStyle = 0;
    std::string strMessage;
    std::string strThirdLine;
    std::string strCancel;
    std::string strBarClass;
    // The bar positions seen, each change once, in order.
    std::vector<int> positions;
    DWORD dwElapsedMs = 0;
};

// Called on every sample while the window exists.
using SampleHook = std::function<void(HWND hDlg, const ProgressTrace& trace)>;

// Runs `operation` and samples its window until the operation has returned
// (bounded generously); gives the operation's result.
DWORD RunWatched(const std::function<DWORD()>& operation, ProgressTrace& trace, const SampleHook& onSample = {});

// The bar's position, or -1 when the window does not answer.
int BarPosition(HWND hDlg);

// True when the window and its thread have both ended.
bool WindowAndThreadGone(const ProgressTrace& trace);
