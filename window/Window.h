#pragma once
// A non-owning window handle with the few calls the plugin's dialogs need.
#include <windows.h>
#include <string>

class CWindow {
public:
    CWindow() noexcept = default;
    explicit CWindow(HWND hWnd) noexcept : m_hWnd(hWnd) {}

    HWND m_hWnd = nullptr;

    operator HWND() const noexcept { return m_hWnd; }
    bool IsWindow() const noexcept { return m_hWnd && ::IsWindow(m_hWnd); }

    HWND GetDlgItem(int nId) const noexcept { return ::GetDlgItem(m_hWnd, nId); }
    LRESULT SendDlgItemMessage(int nId, UINT uMsg, WPARAM wParam = 0, LPARAM lParam = 0) const noexcept
    {
        return ::SendDlgItemMessageW(m_hWnd, nId, uMsg, wParam, lParam);
    }
    BOOL SetDlgItemText(int nId, const wchar_t* pszText) const noexcept { return ::SetDlgItemTextW(m_hWnd, nId, pszText); }
    std::wstring GetDlgItemText(int nId) const;
    std::wstring GetWindowText() const;

    // Centres the window over another one, kept inside the work area of that
    // one's monitor; over that work area when the other one is hidden or
    // minimised, over the primary monitor's when there is none.
    void CenterWindow(HWND hOver = nullptr) const noexcept;
};
