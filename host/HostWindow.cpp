#include "host/HostWindow.h"

#include "host/ClipboardKeeper.h"
#include "host/HostCommands.h"
#include "platform/Text.h"

#include <cstring>
#include <cwchar>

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
// A caption holds a folder of up to MAX_PATH and the filter after it.
constexpr int kCaptionSize = 1024;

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

LONG_PTR GetProc(HWND hWnd) noexcept
{
    return ::IsWindowUnicode(hWnd) ? ::GetWindowLongPtrW(hWnd, GWLP_WNDPROC) : ::GetWindowLongPtrA(hWnd, GWLP_WNDPROC);
}

LONG_PTR SetProc(HWND hWnd, LONG_PTR proc) noexcept
{
    return ::IsWindowUnicode(hWnd) ? ::SetWindowLongPtrW(hWnd, GWLP_WNDPROC, proc)
                                   : ::SetWindowLongPtrA(hWnd, GWLP_WNDPROC, proc);
}

} // namespace

HWND FindHostMainWindow() noexcept
{
    const DWORD dwProcess = ::GetCurrentProcessId();
    for (HWND hWnd = ::FindWindowExW(nullptr, nullptr, kMainClass, nullptr); hWnd;
         hWnd = ::FindWindowExW(nullptr, hWnd, kMainClass, nullptr)) {
        DWORD dwOwner = 0;
        ::GetWindowThreadProcessId(hWnd, &dwOwner);
        if (dwOwner == dwProcess)
            return hWnd;
    }
    return nullptr;
}

CHostWindow::CHostWindow() : m_hWndHost(FindHostMainWindow()) { g_pHostWindow = this; }

CHostWindow::~CHostWindow()
{
    Unsubclass();
    Hook(false);
}

bool CHostWindow::OnHotKey(WPARAM, LPARAM, const std::wstring&) { return false; }
bool CHostWindow::OnInitMenuPopup(HMENU, LPARAM, BOOL) { return false; }
bool CHostWindow::OnCommand(WPARAM) { return false; }
bool CHostWindow::WantsKey(WPARAM) { return true; }

void CHostWindow::SetName(const wchar_t* pszName)
{
    try {
        m_strName = pszName ? pszName : L"";
    } catch (...) {
        m_strName.clear();
    }
}

void CHostWindow::Hook(bool bInstall)
{
    if (bInstall) {
        if (!m_hHook)
            m_hHook = ::SetWindowsHookExW(WH_KEYBOARD, KeyboardHookProc, nullptr, ::GetCurrentThreadId());
        return;
    }
    if (m_hHook)
        ::UnhookWindowsHookEx(m_hHook);
    m_hHook = nullptr;
    m_wTakenKey = 0;
}

void CHostWindow::Subclass()
{
    if (!m_hWndHost || m_pProc)
        return;
    corvel::CForwardingProc* pProc =
        corvel::CForwardingProc::Create(FilterHostMessage, ::IsWindowUnicode(m_hWndHost) != FALSE);
    if (!pProc)
        return;
    // Known before the first message can arrive.
    pProc->SetPrevious(reinterpret_cast<WNDPROC>(GetProc(m_hWndHost)));
    LONG_PTR previous = SetProc(m_hWndHost, reinterpret_cast<LONG_PTR>(pProc->Proc()));
    if (!previous) {
        pProc->DropFilter();
        return;
    }
    pProc->SetPrevious(reinterpret_cast<WNDPROC>(previous));
    m_pProc = pProc;
}

void CHostWindow::Unsubclass()
{
    if (!m_pProc)
        return;
    // Whoever subclassed after us saved our procedure and calls it: it stays
    // and forwards. Where ours is on top, the host's goes back.
    if (m_hWndHost && GetProc(m_hWndHost) == reinterpret_cast<LONG_PTR>(m_pProc->Proc()))
        SetProc(m_hWndHost, reinterpret_cast<LONG_PTR>(m_pProc->Previous()));
    m_pProc->DropFilter();
    m_pProc = nullptr;
}

bool CHostWindow::ShowsPlugin(HWND hCaption, std::wstring& strPath) const
{
    wchar_t szCaption[kCaptionSize];
    szCaption[0] = L'\0';
    ::GetWindowTextW(hCaption, szCaption, kCaptionSize);
    return PluginFolderOfCaption(szCaption, m_strName, strPath);
}

bool PluginFolderOfCaption(const wchar_t* pszCaption, const std::wstring& strRoot, std::wstring& strFolder)
{
    // A plugin's caption: three backslashes, the root, the folder, a
    // backslash and the panel's file filter ("\\\Corvel\SERVER1\*.*"). A
    // local folder ("C:\Corvel\*.*") or a share ("\\Corvel\x\*.*") of the
    // same name is not the plugin, nor is a root that only begins with ours.
    if (strRoot.empty() || std::wcsncmp(pszCaption, L"\\\\\\", 3) != 0 || pszCaption[3] == L'\\')
        return false;
    const wchar_t* p = pszCaption + 3;
    const size_t cchRoot = strRoot.size();
    if (std::wcsncmp(p, strRoot.c_str(), cchRoot) != 0)
        return false;
    p += cchRoot;
    if (*p != L'\0' && *p != L'\\')
        return false;
    // The last part is the filter, never a folder.
    std::wstring rest(p);
    const size_t slash = rest.rfind(L'\\');
    strFolder = slash == std::wstring::npos ? std::wstring() : rest.substr(0, slash + 1);
    return true;
}

// Runs for every keystroke the host receives: it stops at the first step
// that fails, looks at each window once and allocates nothing.
bool CHostWindow::HandleKey(WPARAM wVirtualKey, LPARAM lKeyFlags)
{
    if (m_strName.empty() || !WantsKey(wVirtualKey))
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

    for (HWND hCaption = ::FindWindowExW(hPanelTabs, nullptr, kPanelClass, nullptr); hCaption;
         hCaption = ::FindWindowExW(hPanelTabs, hCaption, kPanelClass, nullptr)) {
        std::wstring strPath;
        if (ShowsPlugin(hCaption, strPath))
            return OnHotKey(wVirtualKey, lKeyFlags, strPath);
    }
    return false;
}

std::wstring CHostWindow::CopySelectedNames()
{
    std::wstring names;
    if (!m_hWndHost)
        return names;
    // The host hands the names over through the clipboard: what the user had
    // there goes back when they have been read.
    corvel::CClipboardKeeper keeper(m_hWndHost);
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

BOOL CALLBACK CHostWindow::FilterHostMessage(HWND, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    CHostWindow* self = g_pHostWindow;
    if (!self)
        return FALSE;
    try {
        if (uMsg == WM_COMMAND && HIWORD(wParam) == 0 && self->OnCommand(wParam))
            return TRUE;
        if (uMsg == WM_INITMENUPOPUP &&
            self->OnInitMenuPopup(reinterpret_cast<HMENU>(wParam), lParam, HIWORD(lParam)))
            return TRUE;
    } catch (...) {
    }
    return FALSE;
}
