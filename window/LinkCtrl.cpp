/*
 * Turns a static control into a clickable link by replacing its window procedure. Attach stores
 * the object in a window property and WindowProc finds it there; Dispatch then draws, handles
 * mouse and keys, and passes what is left to the static's old procedure. A click, Enter and Space
 * all end in Open, whose success changes the colour Paint uses. Detach undoes the takeover, from
 * the destructor or when the window is destroyed, whichever comes first.
 */
#include "window/LinkCtrl.h"

#include <shellapi.h>

namespace {
constexpr wchar_t kSelfProperty[] = L"CorvelLink";
constexpr COLORREF kLinkColour = RGB(0, 0, 255);
constexpr COLORREF kVisitedColour = RGB(128, 0, 128);
} // namespace

CLinkCtrl::~CLinkCtrl() { Detach(); }

bool CLinkCtrl::Attach(HWND hStatic)
{
    // One object serves one static, and the property marks a static that already has a link, so a
    // second Attach on either side fails and changes nothing.
    if (m_hWnd || !hStatic || !::IsWindow(hStatic) || ::GetPropW(hStatic, kSelfProperty))
        return false;
    // The property must be in place before the procedure is swapped, because WindowProc reaches
    // the object only through it.
    m_hWnd = hStatic;
    ::SetPropW(hStatic, kSelfProperty, this);
    m_pfnStatic = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrW(hStatic, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CLinkCtrl::WindowProc)));
    if (!m_pfnStatic) {
        ::RemovePropW(hStatic, kSelfProperty);
        m_hWnd = nullptr;
        return false;
    }
    // Reachable with the Tab key like any other control of the page.
    ::SetWindowLongPtrW(hStatic, GWL_STYLE, ::GetWindowLongPtrW(hStatic, GWL_STYLE) | WS_TABSTOP);
    return true;
}

void CLinkCtrl::Detach() noexcept
{
    // After WM_NCDESTROY has detached the object, the destructor's call ends here and does not
    // touch the dead window handle.
    if (!m_hWnd)
        return;
    if (m_pfnStatic)
        ::SetWindowLongPtrW(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnStatic));
    ::RemovePropW(m_hWnd, kSelfProperty);
    m_hWnd = nullptr;
    m_pfnStatic = nullptr;
}

void CLinkCtrl::SetLink(const wchar_t* pszText, const wchar_t* pszTarget)
{
    m_strTarget = pszTarget ? pszTarget : L"";
    if (m_hWnd) {
        ::SetWindowTextW(m_hWnd, pszText ? pszText : L"");
        ::InvalidateRect(m_hWnd, nullptr, TRUE);
    }
}

bool CLinkCtrl::Open()
{
    if (m_strTarget.empty())
        return false;
    HINSTANCE hResult = ::ShellExecuteW(m_hWnd ? ::GetParent(m_hWnd) : nullptr, L"open", m_strTarget.c_str(), nullptr,
                                        nullptr, SW_SHOWNORMAL);
    // ShellExecuteW reports success by a value above 32; 2, for example, means the file was not
    // found.
    if (reinterpret_cast<INT_PTR>(hResult) <= 32)
        return false;
    m_bVisited = true;
    if (m_hWnd)
        ::InvalidateRect(m_hWnd, nullptr, TRUE);
    return true;
}

HFONT CLinkCtrl::LinkFont()
{
    auto hFont = reinterpret_cast<HFONT>(::SendMessageW(m_hWnd, WM_GETFONT, 0, 0));
    // The underlined copy is reused while the static reports the same font handle, and rebuilt
    // after a WM_SETFONT with another one.
    if (m_hLinkFont && m_hLinkFontOf == hFont)
        return static_cast<HFONT>(m_hLinkFont.get());
    LOGFONTW font{};
    if (!::GetObjectW(hFont ? static_cast<HGDIOBJ>(hFont) : ::GetStockObject(DEFAULT_GUI_FONT), sizeof(font), &font))
        return hFont;
    font.lfUnderline = TRUE;
    m_hLinkFont.reset(::CreateFontIndirectW(&font));
    m_hLinkFontOf = hFont;
    return m_hLinkFont ? static_cast<HFONT>(m_hLinkFont.get()) : hFont;
}

void CLinkCtrl::Paint()
{
    PAINTSTRUCT ps{};
    HDC hdc = ::BeginPaint(m_hWnd, &ps);
    if (!hdc)
        return;
    RECT rc{};
    ::GetClientRect(m_hWnd, &rc);
    // The page's own background, as the dialog gives it to its statics.
    auto hBrush = reinterpret_cast<HBRUSH>(
        ::SendMessageW(::GetParent(m_hWnd), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(hdc),
                       reinterpret_cast<LPARAM>(m_hWnd)));
    ::FillRect(hdc, &rc, hBrush ? hBrush : ::GetSysColorBrush(COLOR_BTNFACE));
    HGDIOBJ hOld = ::SelectObject(hdc, LinkFont());
    ::SetBkMode(hdc, TRANSPARENT);
    ::SetTextColor(hdc, m_bVisited ? kVisitedColour : kLinkColour);
    std::wstring text = GetWindowText();
    RECT rcText = rc;
    ::DrawTextW(hdc, text.c_str(), static_cast<int>(text.size()), &rcText,
                DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS | DT_LEFT | DT_TOP);
    if (::GetFocus() == m_hWnd) {
        RECT rcFocus = rc;
        ::DrawTextW(hdc, text.c_str(), static_cast<int>(text.size()), &rcFocus,
                    DT_SINGLELINE | DT_NOPREFIX | DT_LEFT | DT_TOP | DT_CALCRECT);
        // DT_CALCRECT measures the whole text, without the ellipsis: a text 150 wide in a client
        // area 120 wide gives 150, cut here to 120.
        if (rcFocus.right > rc.right)
            rcFocus.right = rc.right;
        ::DrawFocusRect(hdc, &rcFocus);
    }
    ::SelectObject(hdc, hOld);
    ::EndPaint(m_hWnd, &ps);
}

LRESULT CLinkCtrl::Dispatch(UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    switch (uMsg) {
    case WM_PAINT:
        Paint();
        return 0;
    case WM_NCHITTEST:
        // A plain static lets the mouse through to the page.
        return HTCLIENT;
    case WM_SETCURSOR: {
        // The hand cursor is Windows 2000's; older systems keep the arrow.
        HCURSOR hHand = ::LoadCursorW(nullptr, MAKEINTRESOURCEW(32649));
        ::SetCursor(hHand ? hHand : ::LoadCursorW(nullptr, MAKEINTRESOURCEW(32512)));
        return TRUE;
    }
    case WM_LBUTTONDOWN:
        m_bPressed = true;
        ::SetFocus(m_hWnd);
        return 0;
    case WM_LBUTTONUP:
        if (m_bPressed) {
            // Cleared before Open, so one press opens the target at most once; a release outside
            // the client area opens nothing.
            m_bPressed = false;
            POINT pt{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
            RECT rc{};
            ::GetClientRect(m_hWnd, &rc);
            if (::PtInRect(&rc, pt))
                Open();
        }
        return 0;
    case WM_GETDLGCODE: {
        // Enter opens the link instead of pressing the sheet's default button.
        auto* pMsg = reinterpret_cast<const MSG*>(lParam);
        // lParam is null when the query is not about a particular message. Space arrives through
        // DLGC_WANTCHARS as WM_CHAR, while Tab and the arrow keys are not claimed and still move
        // the focus.
        if (pMsg && pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_RETURN)
            return DLGC_WANTMESSAGE;
        return DLGC_WANTCHARS;
    }
    case WM_KEYDOWN:
        if (wParam == VK_RETURN) {
            Open();
            return 0;
        }
        break;
    case WM_CHAR:
        if (wParam == ' ') {
            Open();
            return 0;
        }
        break;
    // The static still handles these; the invalidated area is repainted by a later WM_PAINT, when
    // the new focus or text is in place.
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_SETTEXT:
    case WM_ENABLE:
        ::InvalidateRect(m_hWnd, nullptr, TRUE);
        break;
    default: break;
    }
    return ::CallWindowProcW(m_pfnStatic, m_hWnd, uMsg, wParam, lParam);
}

LRESULT CALLBACK CLinkCtrl::WindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    auto* self = static_cast<CLinkCtrl*>(::GetPropW(hWnd, kSelfProperty));
    if (!self || !self->m_pfnStatic)
        return ::DefWindowProcW(hWnd, uMsg, wParam, lParam);
    if (uMsg == WM_NCDESTROY) {
        // Detach clears m_pfnStatic, so the procedure is saved first to let the static finish its
        // own WM_NCDESTROY.
        WNDPROC pfn = self->m_pfnStatic;
        self->Detach();
        return ::CallWindowProcW(pfn, hWnd, uMsg, wParam, lParam);
    }
    try {
        return self->Dispatch(uMsg, wParam, lParam);
    } catch (...) {
        return 0;
    }
}
