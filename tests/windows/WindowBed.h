#pragma once
// Every page and dialog of the plugin, shown as the user gets it, and what a
// keyboard user meets on each: the labels and buttons with their mnemonics,
// the Tab stops, and keys delivered the way the keyboard delivers them.
#include "pages/PageFixture.h"
#include "support/Ui.h"

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace windowbed {

constexpr DWORD kBoundMs = 10000;

// One page of a sheet, or a dialog: `hClient` holds its controls, `hTop` is
// the window Esc closes (the sheet or the dialog itself).
struct Surface {
    std::string name;
    HWND hTop = nullptr;
    HWND hClient = nullptr;
    DWORD dwThread = 0;
    // Where a click on the page's tab leaves the focus (the sheet's tab
    // control); null for a dialog.
    HWND hTabs = nullptr;
};

// A window of the plugin shown on a thread of its own; `Result` is what the
// call that showed it returned, once the thread has ended.
class ShownWindow {
public:
    virtual ~ShownWindow() = default;
    // Its surfaces; for a sheet each page is made current when asked for.
    virtual int SurfaceCount() const = 0;
    virtual Surface ShowSurface(int nIndex) = 0;
    // True once the window has closed and its thread ended (bounded).
    virtual bool Closed() = 0;
    virtual INT_PTR Result() const = 0;
};

// How to show each of the plugin's windows, by name, for the table tests.
struct WindowCase {
    const char* name;
    // What the showing call returns when the user cancels (Esc, close box).
    INT_PTR nCancelResult;
    std::function<std::unique_ptr<ShownWindow>()> show;
};
// The service sheet of `displayName` (its four pages), the Settings sheet of
// the root, Select computer, and the dependency confirmation naming
// `displayName` with `requiredName` in its list.
std::vector<WindowCase> EveryWindow(const std::wstring& displayName, const std::wstring& requiredName);

// A control as the keyboard user meets it.
struct Control {
    HWND hWnd = nullptr;
    int nId = 0;
    std::wstring text;
    RECT rc{};  // in screen coordinates
    bool bTabStop = false;
    bool bEnabled = false;
    // A label or button whose text is its name (not a note or a link).
    bool bNamed = false;
    bool bLabel = false;
};
// The visible controls of `hClient` in their z-order (the dialog manager's
// order), and of the sheet around it, its buttons.
std::vector<Control> Controls(HWND hClient);
// The control of `controls` that is `hWnd` or holds it (a combo box for its
// edit), or null.
HWND ControlOf(const std::vector<Control>& controls, HWND hWnd);
std::vector<Control> SheetButtons(HWND hTop, HWND hClient);
// The mnemonic of a text, upper-cased; 0 when it has none ("&&" is an
// ampersand, not a mnemonic).
wchar_t Mnemonic(const std::wstring& text);
// "Start" for "&Start", in UTF-8, for messages.
std::string Describe(const Control& control);
// Whether `b` comes after `a` when reading: further down, or on the same row
// (their heights overlap) further right.
bool ReadsAfter(const RECT& a, const RECT& b);

// The window with the keyboard focus on that thread.
HWND FocusOf(DWORD dwThread);
// A key press (down and up) to the focused window, as the keyboard sends it.
void PressKey(DWORD dwThread, WORD vk);
// Alt with a letter: the character the keyboard layout gives, to the focused
// window, as the system delivers it after translation (WM_SYSCHAR).
void PressAltWith(DWORD dwThread, wchar_t ch);
// Gives `hControl` of dialog `hDlg` the focus as the dialog manager does, and
// waits until it has it.
bool FocusControl(DWORD dwThread, HWND hDlg, HWND hControl);
// Waits until the focus is somewhere other than `hFrom`; the new focus.
HWND WaitForFocusChange(DWORD dwThread, HWND hFrom);

} // namespace windowbed
