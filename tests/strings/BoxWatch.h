#pragma once
// A real message box opened on the test's thread, read and answered from a
// second thread as a user would.
#include "support/Ui.h"

#include <string>
#include <thread>
#include <vector>

namespace stringtest {

struct SeenBox {
    bool bFound = false;
    bool bClosedByPress = false;
    std::string strCaption;
    std::string strText;
    // The same, whole, in UTF-16.
    std::wstring wstrCaption;
    std::wstring wstrText;
    HICON hIcon = nullptr;
    std::vector<int> buttons; // visible push buttons, by id, in id order
    int nDefault = 0;        // the button drawn as the default
    HWND hOwner = nullptr;
};

inline void ReadBox(HWND hBox, SeenBox& seen)
{
    seen.strCaption = testbed::WindowText(hBox);
    seen.wstrCaption = testbed::WindowTextW(hBox);
    for (HWND h = ::GetWindow(hBox, GW_CHILD); h; h = ::GetWindow(h, GW_HWNDNEXT)) {
        char szClass[32] = {};
        ::GetClassNameA(h, szClass, sizeof(szClass));
        if (lstrcmpiA(szClass, "Static") != 0)
            continue;
        if ((::GetWindowLongPtrA(h, GWL_STYLE) & SS_TYPEMASK) == SS_ICON)
            seen.hIcon = reinterpret_cast<HICON>(::SendMessageA(h, STM_GETICON, 0, 0));
        else if (seen.strText.empty()) {
            seen.strText = testbed::WindowText(h);
            seen.wstrText = testbed::WindowTextW(h);
        }
    }
    for (int nId : {IDOK, IDCANCEL, IDABORT, IDRETRY, IDIGNORE, IDYES, IDNO}) {
        HWND h = ::GetDlgItem(hBox, nId);
        if (!h || !::IsWindowVisible(h))
            continue;
        seen.buttons.push_back(nId);
        if ((::GetWindowLongPtrA(h, GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON)
            seen.nDefault = nId;
    }
    seen.hOwner = ::GetWindow(hBox, GW_OWNER);
}

// Runs `show` here; the watcher finds the dialog box this thread opens,
// reads it and presses `nPress`.
template <class F>
SeenBox WatchBox(F&& show, int nPress)
{
    SeenBox seen;
    DWORD dwThread = ::GetCurrentThreadId();
    std::thread watcher([&] {
        HWND hBox = testbed::WaitForWindow("#32770", nullptr, dwThread);
        if (!hBox)
            return;
        seen.bFound = true;
        ReadBox(hBox, seen);
        testbed::PressButton(hBox, nPress);
        seen.bClosedByPress = testbed::WaitForWindowGone(hBox);
        if (!seen.bClosedByPress)
            ::PostMessageA(hBox, WM_COMMAND, nPress, 0);
    });
    show();
    watcher.join();
    return seen;
}

} // namespace stringtest
