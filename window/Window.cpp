#include "window/Window.h"

#include "window/MonitorArea.h"

std::wstring CWindow::GetDlgItemText(int nId) const
{
    HWND item = GetDlgItem(nId);
    return item ? CWindow(item).GetWindowText() : std::wstring();
}

std::wstring CWindow::GetWindowText() const
{
    int n = ::GetWindowTextLengthW(m_hWnd);
    if (n <= 0)
        return {};
    std::wstring text(static_cast<size_t>(n) + 1, L'\0');
    int got = ::GetWindowTextW(m_hWnd, text.data(), n + 1);
    text.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return text;
}

void CWindow::CenterWindow(HWND hOver) const noexcept
{
    RECT self{};
    if (!::GetWindowRect(m_hWnd, &self))
        return;
    // The owner's monitor, wherever the owner is shown: a host on a second
    // monitor keeps its windows there.
    const RECT work = corvel::MonitorWorkArea(hOver);
    RECT area = work;
    if (hOver && ::IsWindowVisible(hOver) && !::IsIconic(hOver))
        ::GetWindowRect(hOver, &area);
    int w = self.right - self.left;
    int h = self.bottom - self.top;
    int x = area.left + ((area.right - area.left) - w) / 2;
    int y = area.top + ((area.bottom - area.top) - h) / 2;
    // Kept inside the work area, its top left corner first.
    if (x + w > work.right)
        x = work.right - w;
    if (y + h > work.bottom)
        y = work.bottom - h;
    if (x < work.left)
        x = work.left;
    if (y < work.top)
        y = work.top;
    ::SetWindowPos(m_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}
