/*
 * Measures a control's text with DrawTextA, using the font the control reports, and compares the
 * result with its client area. The window class and style decide how much width is on offer and
 * whether lines may wrap. An empty text, or a control that is neither a Button nor a Static,
 * counts as fitting without being measured.
 */
#include "support/TextFit.h"

namespace testbed {

bool TextFits(HWND hControl, std::string& reason)
{
    int n = ::GetWindowTextLengthA(hControl);
    if (n <= 0)
        return true;
    std::string text(static_cast<size_t>(n) + 1, '\0');
    // The reported length may exceed what is copied, so the string is cut to the count
    // GetWindowTextA returns.
    text.resize(static_cast<size_t>(::GetWindowTextA(hControl, text.data(), n + 1)));
    RECT client{};
    ::GetClientRect(hControl, &client);
    char cls[32] = {};
    ::GetClassNameA(hControl, cls, sizeof(cls));
    auto style = static_cast<DWORD>(::GetWindowLongPtrA(hControl, GWL_STYLE));
    int available = client.right;
    // A mnemonic's "&" takes no room: it underlines the letter after it.
    UINT format = DT_CALCRECT;
    bool bButton = ::lstrcmpiA(cls, "Button") == 0;
    if (bButton) {
        DWORD type = style & BS_TYPEMASK;
        if (type == BS_AUTOCHECKBOX || type == BS_CHECKBOX || type == BS_AUTORADIOBUTTON || type == BS_RADIOBUTTON)
            available -= ::GetSystemMetrics(SM_CXMENUCHECK) + 4; // the box and the gap after it
        else
            available -= 6; // the push button's frame
        format |= (style & BS_MULTILINE) ? DT_WORDBREAK : DT_SINGLELINE;
    } else if (::lstrcmpiA(cls, "Static") == 0) {
        format |= (style & SS_TYPEMASK) == SS_LEFTNOWORDWRAP ? DT_SINGLELINE : DT_WORDBREAK;
        if (style & SS_NOPREFIX)
            format |= DT_NOPREFIX;
    } else {
        return true;
    }
    HDC hdc = ::GetDC(hControl);
    HGDIOBJ hOld = ::SelectObject(hdc, reinterpret_cast<HGDIOBJ>(::SendMessageA(hControl, WM_GETFONT, 0, 0)));
    RECT need{0, 0, available, 0};
    ::DrawTextA(hdc, text.c_str(), static_cast<int>(text.size()), &need, format);
    ::SelectObject(hdc, hOld);
    ::ReleaseDC(hControl, hdc);
    // A wrapped text grows downwards and a single line to the right, so both sides are compared. A
    // word too long to wrap also widens the rectangle.
    if (need.right > available || need.bottom > client.bottom) {
        reason = "\"" + text + "\" needs " + std::to_string(need.right) + " x " + std::to_string(need.bottom) +
                 " pixels, has " + std::to_string(available) + " x " + std::to_string(client.bottom);
        return false;
    }
    return true;
}

} // namespace testbed
