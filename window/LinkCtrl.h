#pragma once
// A hyperlink laid over a static control of a dialog: the text underlined in
// the link colour (another colour once visited), a hand cursor, and a click
// (or Enter or Space while it has the focus) opens the target with the shell.
// The static is subclassed for its life; no exception leaves its procedure.
#include "platform/Handles.h"
#include "window/Window.h"

#include <string>

class CLinkCtrl : public CWindow {
public:
    CLinkCtrl() = default;
    ~CLinkCtrl();
    CLinkCtrl(const CLinkCtrl&) = delete;
    CLinkCtrl& operator=(const CLinkCtrl&) = delete;

    // Takes over the static; false when it is no window or is taken already.
    bool Attach(HWND hStatic);
    // The text shown and what the shell opens ("https://...", "mailto:...").
    void SetLink(const wchar_t* pszText, const wchar_t* pszTarget);
    const std::wstring& Target() const noexcept { return m_strTarget; }
    bool IsVisited() const noexcept { return m_bVisited; }

    // Asks the shell to open the target with the verb "open"; the link shows
    // as visited when that succeeded.
    bool Open();

private:
    static LRESULT CALLBACK WindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
    LRESULT Dispatch(UINT uMsg, WPARAM wParam, LPARAM lParam);
    void Paint();
    HFONT LinkFont();
    void Detach() noexcept;

    WNDPROC m_pfnStatic = nullptr;
    std::wstring m_strTarget;
    bool m_bVisited = false;
    bool m_bPressed = false;
    // The static's font, underlined; made when first painted.
    corvel::UniqueGdiObject m_hLinkFont;
    HFONT m_hLinkFontOf = nullptr;
};
