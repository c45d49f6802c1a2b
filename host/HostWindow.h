#pragma once
// The plugin's hold on the host's main window: its window procedure in front
// of the host's, a keyboard hook on the host's thread, and the test that
// tells whether a keystroke was typed into a panel that shows the plugin.
#include "host/ForwardingProc.h"

#include <windows.h>
#include <string>

class CHostWindow {
public:
    // Finds the host's main window; the hook and the window procedure reach
    // this object through a module-wide pointer set here.
    CHostWindow();
    // Lets go of the host's window procedure, removes the hook.
    ~CHostWindow();
    CHostWindow(const CHostWindow&) = delete;
    CHostWindow& operator=(const CHostWindow&) = delete;

    // true: handled, the keystroke or message is not passed on.
    // `strPanelPath`: the plugin's folder the panel shows, as its caption
    // names it after the root ("\SERVER1\", "\" or empty for the root).
    virtual bool OnHotKey(WPARAM wVirtualKey, LPARAM lKeyFlags, const std::wstring& strPanelPath);
    virtual bool OnInitMenuPopup(HMENU hMenu, LPARAM lIndex, BOOL bSystemMenu);
    virtual bool OnCommand(WPARAM wParam);
    // false when OnHotKey would let this key through whatever panel it was
    // typed in: the panel test is then skipped. Runs for every keystroke the
    // host receives, so it must cost next to nothing.
    virtual bool WantsKey(WPARAM wVirtualKey);

    // The plugin's root: a panel shows the plugin when its caption line
    // begins with it (after the backslashes of a plugin's path).
    void SetName(const wchar_t* pszName);
    // Installs (true) or removes (false) the keyboard hook of this thread.
    void Hook(bool bInstall);
    // Puts our window procedure in front of the host's.
    void Subclass();
    // Puts the host's procedure back where ours is still the window's; under
    // a subclass installed after ours, ours stays in that chain and only
    // forwards from now on (it is not part of the module, which may go).
    void Unsubclass();

    // The panel test; OnHotKey's answer when the focused list's panel shows
    // the plugin, else false.
    bool HandleKey(WPARAM wVirtualKey, LPARAM lKeyFlags);

    // Has the host put the selected entries' names on the clipboard and
    // reads them back whole (the UTF-16 text, else the 8-bit one converted);
    // empty when there is no text.
    std::wstring CopySelectedNames();

    static LRESULT CALLBACK KeyboardHookProc(int nCode, WPARAM wParam, LPARAM lParam);
    // The module's part of the window procedure: TRUE when the message was
    // handled (it then returns 0 and goes no further).
    static BOOL CALLBACK FilterHostMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);

    HWND m_hWndHost = nullptr;
    HHOOK m_hHook = nullptr;
    std::wstring m_strName;
    // Our window procedure while it is the host window's or in its chain.
    corvel::CForwardingProc* m_pProc = nullptr;

private:
    // The key whose press was taken: its auto-repeats and its release are
    // swallowed too, so the host never sees half a keystroke.
    WPARAM m_wTakenKey = 0;
    // A hot-key handler is running (with its dialogs, boxes and progress
    // windows): no keystroke starts another one.
    bool m_bHandling = false;

    LRESULT OnKeyboard(int nCode, WPARAM wParam, LPARAM lParam);
    // True when the caption shows the plugin; `strPath` is then the folder.
    bool ShowsPlugin(HWND hCaption, std::wstring& strPath) const;
};

// The folder of the plugin that a panel's caption names after the root
// ("\SERVER1\", "\" for the root), the file filter taken off; false when
// the caption is not of the plugin named `strRoot`.
bool PluginFolderOfCaption(const wchar_t* pszCaption, const std::wstring& strRoot, std::wstring& strFolder);

// The host's main window: the top-level "TTOTAL_CMD" window of this
// process (another instance's window is never taken); null when none.
HWND FindHostMainWindow() noexcept;
