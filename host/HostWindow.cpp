#include "host/HostWindow.h"

#include "host/HostCommands.h"
#include "platform/Text.h"

#include <shlwapi.h>

#include <cstring>
#include <cwchar>
#include <new>

namespace {

CHostWindow* g_pHostWindow = nullptr;

// Keystroke flags as a keyboard hook receives them.
constexpr LPARAM kKeyWasDown = LPARAM(1) << 30;
constexpr LPARAM kKeyReleased = LPARAM(1) << 31;

// The class names of the host's windows, compared case-sensitively.
constexpr wchar_t kMainClass[] = L"TTOTAL_CMD";
constexpr wchar_t kListClass[] = L"TMyListBox";
constexpr wchar_t kPanelClass[] = L"TMyPanel";
constexpr wchar_t kTabClass[] = L"TMyTabControl";
constexpr wchar_t kHeaderClass[] = L"THeaderClick";

bool HasClass(HWND hWnd, const wchar_t* pszClass) noexcept
{
    wchar_t szClass[256];
    return ::GetClassNameW(hWnd, szClass, 256) > 0 && std::wcscmp(szClass, pszClass) == 0;
}

// Down through the first tab control of each level, where the panel keeps
// its header and its caption line.
HWND InnermostTab(HWND hWnd) noexcept
{
    while (HWND hTab = ::FindWindowExW(hWnd, nullptr, kTabClass, nullptr))
        hWnd = hTab;
    return hWnd;
}

} // namespace

CHostWindow::CHostWindow() : m_hWndHost(::FindWindowW(kMainClass, nullptr)) { g_pHostWindow = this; }

CHostWindow::~CHostWindow()
{
    Unsubclass();
    Hook(false);
    delete[] m_pszName;
    m_pszName = nullptr;
}

bool CHostWindow::OnHotKey(WPARAM, LPARAM) { return false; }
bool CHostWindow::OnInitMenuPopup(HMENU, LPARAM, BOOL) { return false; }
bool CHostWindow::OnCommand(WPARAM) { return false; }
bool CHostWindow::WantsKey(WPARAM) { return true; }

void CHostWindow::SetName(const wchar_t* pszName)
{
    delete[] m_pszName;
    m_pszName = nullptr;
    if (!pszName)
        return;
    size_t n = std::wcslen(pszName);
    m_pszName = new (std::nothrow) wchar_t[n + 1];
    if (m_pszName)
        std::wmemcpy(m_pszName, pszName, n + 1);
}

void CHostWindow::Hook(bool bInstall)
{
    if (bInstall) {
        if (!m_hHook)
            m_hHook = ::SetWindowsHookExA(WH_KEYBOARD, KeyboardHookProc, nullptr, ::GetCurrentThreadId());
        return;
    }
    if (m_hHook)
        ::UnhookWindowsHookEx(m_hHook);
    m_hHook = nullptr;
    m_wTakenKey = 0;
}

void CHostWindow::Subclass()
{
    if (!m_hWndHost || m_pfnOldWndProc)
        return;
    m_pfnOldWndProc = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrA(m_hWndHost, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(HostWndProc)));
}

void CHostWindow::Unsubclass()
{
    if (!m_hWndHost || !m_pfnOldWndProc)
        return;
    ::SetWindowLongPtrA(m_hWndHost, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnOldWndProc));
    m_pfnOldWndProc = nullptr;
}

// Runs for every keystroke the host receives: it stops at the first step
// that fails, looks at each window once and allocates nothing.
bool CHostWindow::HandleKey(WPARAM wVirtualKey, LPARAM lKeyFlags)
{
    if (!m_pszName || !*m_pszName || !WantsKey(wVirtualKey))
        return false;
    HWND hList = ::GetFocus();
    if (!hList || !HasClass(hList, kListClass))
        return false;
    HWND hMain = ::GetParent(hList);
    if (!hMain || !HasClass(hMain, kMainClass))
        return false;
    // The host's first list is followed by its second one.
    HWND hNext = ::GetWindow(hList, GW_HWNDNEXT);
    int nSide = hNext && HasClass(hNext, kListClass) ? 1 : 0;

    HWND hPanelTabs = nullptr;
    int nPosition = 0;
    for (HWND hPanel = ::FindWindowExW(hMain, nullptr, kPanelClass, nullptr); hPanel;
         hPanel = ::FindWindowExW(hMain, hPanel, kPanelClass, nullptr)) {
        HWND hTabs = InnermostTab(hPanel);
        if (!::FindWindowExW(hTabs, nullptr, kHeaderClass, nullptr))
            continue;
        if (nPosition++ == nSide) {
            hPanelTabs = hTabs;
            break;
        }
    }
    if (!hPanelTabs)
        return false;

    wchar_t szCaption[260];
    for (HWND hCaption = ::FindWindowExW(hPanelTabs, nullptr, kPanelClass, nullptr); hCaption;
         hCaption = ::FindWindowExW(hPanelTabs, hCaption, kPanelClass, nullptr)) {
        szCaption[0] = L'\0';
        ::GetWindowTextW(hCaption, szCaption, 260);
        if (::StrStrW(szCaption, m_pszName))
            return OnHotKey(wVirtualKey, lKeyFlags);
    }
    return false;
}

std::wstring CHostWindow::CopySelectedNames()
{
    std::wstring names;
    if (!m_hWndHost)
        return names;
    ::SendMessageA(m_hWndHost, kHostCommandMessage, kHostCopyNames, 0);
    const bool bWide = ::IsClipboardFormatAvailable(CF_UNICODETEXT) != FALSE;
    if ((!bWide && !::IsClipboardFormatAvailable(CF_TEXT)) || !::OpenClipboard(m_hWndHost))
        return names;
    if (HANDLE hText = ::GetClipboardData(bWide ? CF_UNICODETEXT : CF_TEXT)) {
        if (const void* pText = ::GlobalLock(hText)) {
            // Bounded by the memory block: a text without its NUL is not
            // read past its end.
            size_t cbBlock = ::GlobalSize(hText);
            try {
                if (bWide) {
                    const auto* pszText = static_cast<const wchar_t*>(pText);
                    names.assign(pszText, wcsnlen(pszText, cbBlock / sizeof(wchar_t)));
                } else {
                    const auto* pszText = static_cast<const char*>(pText);
                    names = corvel::AnsiToWide(pszText, static_cast<int>(strnlen(pszText, cbBlock)));
                }
            } catch (...) {
                names.clear();
            }
            ::GlobalUnlock(hText);
        }
    }
    ::CloseClipboard();
    return names;
}

LRESULT CHostWindow::OnKeyboard(int nCode, WPARAM wParam, LPARAM lParam)
{
    // A keystroke the host only peeks at is handled when it is taken.
    if (nCode == HC_ACTION) {
        const bool bReleased = (lParam & kKeyReleased) != 0;
        const bool bRepeat = (lParam & kKeyWasDown) != 0;
        // While the handler runs, a dialog's message loop can be handed the
        // very keystroke being handled once more (Wine does so): it is
        // swallowed like the key's repeats and its release.
        if (m_wTakenKey == wParam && (bReleased || bRepeat || m_bHandling)) {
            if (bReleased)
                m_wTakenKey = 0;
            return 1;
        }
        if (!bReleased && !bRepeat && !m_bHandling) {
            // Marked before the handler runs: a dialog it shows may see the
            // key's release first, which then ends the mark.
            m_wTakenKey = wParam;
            m_bHandling = true;
            bool bTaken = HandleKey(wParam, lParam);
            m_bHandling = false;
            if (bTaken)
                return 1;
            m_wTakenKey = 0;
        }
    }
    return ::CallNextHookEx(m_hHook, nCode, wParam, lParam);
}

LRESULT CALLBACK CHostWindow::KeyboardHookProc(int nCode, WPARAM wParam, LPARAM lParam)
{
    CHostWindow* self = g_pHostWindow;
    if (!self)
        return ::CallNextHookEx(nullptr, nCode, wParam, lParam);
    try {
        return self->OnKeyboard(nCode, wParam, lParam);
    } catch (...) {
        self->m_bHandling = false;
        self->m_wTakenKey = 0;
        return ::CallNextHookEx(self->m_hHook, nCode, wParam, lParam);
    }
}

LRESULT CALLBACK CHostWindow::HostWndProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    CHostWindow* self = g_pHostWindow;
    if (!self || !self->m_pfnOldWndProc)
        return ::DefWindowProcA(hWnd, uMsg, wParam, lParam);
    try {
        if (uMsg == WM_COMMAND && HIWORD(wParam) == 0 && self->OnCommand(wParam))
            return 0;
        if (uMsg == WM_INITMENUPOPUP &&
            self->OnInitMenuPopup(reinterpret_cast<HMENU>(wParam), lParam, HIWORD(lParam)))
            return 0;
    } catch (...) {
    }
    return ::CallWindowProcA(self->m_pfnOldWndProc, hWnd, uMsg, wParam, lParam);
}
