#pragma once
// The plugin's hold on the host's main window: its window procedure in front
// of the host's, a keyboard hook on the host's thread, and the test that
// tells whether a keystroke was typed into a panel that shows the plugin.
#include <windows.h>
#include <string>

class CHostWindow {
public:
    // Finds the host's main window; the hook and the window procedure reach
    // this object through a module-wide pointer set here.
    CHostWindow();
    // Puts the host's window procedure back, removes the hook.
    ~CHostWindow();
    CHostWindow(const CHostWindow&) = delete;
    CHostWindow& operator=(const CHostWindow&) = delete;

    // true: handled, the keystroke or message is not passed on.
    virtual bool OnHotKey(WPARAM wVirtualKey, LPARAM lKeyFlags);
    virtual bool OnInitMenuPopup(HMENU hMenu, LPARAM lIndex, BOOL bSystemMenu);
    virtual bool OnCommand(WPARAM wParam);
    // false when OnHotKey would let this key through whatever panel it was
    // typed in: the panel test is then skipped. Runs for every keystroke the
    // host receives, so it must cost next to nothing.
    virtual bool WantsKey(WPARAM wVirtualKey);

    // The text a panel's caption line must contain to show the plugin.
    void SetName(const wchar_t* pszName);
    // Installs (true) or removes (false) the keyboard hook of this thread.
    void Hook(bool bInstall);
    void Subclass();
    void Unsubclass();

    // The panel test; OnHotKey's answer when the focused list's panel shows
    // the plugin, else false.
    bool HandleKey(WPARAM wVirtualKey, LPARAM lKeyFlags);

    // Has the host put the selected entries' names on the clipboard and
    // reads them back whole (the UTF-16 text, else the 8-bit one converted);
    // empty when there is no text.
    std::wstring CopySelectedNames();

    static LRESULT CALLBACK KeyboardHookProc(int nCode, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK HostWndProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);

    HWND m_hWndHost = nullptr;
    WNDPROC m_pfnOldWndProc = nullptr;
    HHOOK m_hHook = nullptr;
    wchar_t* m_pszName = nullptr;

private:
    // The key whose press was taken: its auto-repeats and its release are
    // swallowed too, so the host never sees half a keystroke.
    WPARAM m_wTakenKey = 0;
    // A hot-key handler is running (with its dialogs, boxes and progress
    // windows): no keystroke starts another one.
    bool m_bHandling = false;

    LRESULT OnKeyboard(int nCode, WPARAM wParam, LPARAM lParam);
};
