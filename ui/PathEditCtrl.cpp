#include "ui/PathEditCtrl.h"

#include "platform/OsVersion.h"
#include "ui/Strings.h"

#include <commdlg.h>

namespace {

constexpr wchar_t kSelfProperty[] = L"CorvelPathEdit";
constexpr DWORD kFileBufferChars = 260;
constexpr DWORD kOpenFlags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;

// A module's window class stays registered after the module is unloaded,
// with its procedure pointing into freed code: the last control object to go
// unregisters it, so a reloaded plugin registers it afresh.
LONG g_nLiveControls = 0;

// True when the class is registered with this very procedure. A stale class cannot be unregistered
// while a window of it still exists; registration then fails and no control is created.
bool RegisterPathEditClass(WNDPROC pfnProc)
{
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    if (::GetClassInfoExW(ResourceInstance(), CPathEditCtrl::kClassName, &wc)) {
        // Left by an earlier load of the module at another address.
        if (wc.lpfnWndProc == pfnProc)
            return true;
        if (!::UnregisterClassW(CPathEditCtrl::kClassName, ResourceInstance()))
            return false;
    }
    // GetClassInfoExW may have filled the structure with the stale class's values, so it is
    // cleared before being filled again.
    wc = {};
    wc.cbSize = sizeof(wc);
    wc.style = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS;
    wc.lpfnWndProc = pfnProc;
    wc.hInstance = ResourceInstance();
    wc.hCursor = ::LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1));
    wc.lpszClassName = CPathEditCtrl::kClassName;
    return ::RegisterClassExW(&wc) != 0;
}

// Text of a window, whatever its length.
std::wstring TextOf(HWND hWnd) { return CWindow(hWnd).GetWindowText(); }

} // namespace

CPathEditCtrl::~CPathEditCtrl()
{
    // Destroying the window runs WM_NCDESTROY while the object is still alive, which lowers the
    // count before it is tested below.
    if (m_hWnd && ::IsWindow(m_hWnd))
        ::DestroyWindow(m_hWnd);
    if (g_nLiveControls == 0)
        ::UnregisterClassW(kClassName, ResourceInstance());
}

// "Programs\n*.exe" becomes the two parts "Programs" and "*.exe" followed by two zero characters;
// a null or empty text becomes just the two zeros.
void CPathEditCtrl::SetFilter(const wchar_t* pszFilter)
{
    m_strFilter = pszFilter ? pszFilter : L"";
    for (wchar_t& c : m_strFilter)
        if (c == L'\n')
            c = L'\0';
    // Two zero characters end the list even when the text lacked its last
    // line feeds.
    while (m_strFilter.size() < 2 || m_strFilter[m_strFilter.size() - 1] != L'\0' ||
           m_strFilter[m_strFilter.size() - 2] != L'\0')
        m_strFilter.push_back(L'\0');
}

HWND CPathEditCtrl::ReplaceEdit(HWND hEdit)
{
    // Here the edit is left as it is: there is nothing to replace, or this object already has a
    // window. Past this point the edit is destroyed whatever happens.
    if (!hEdit || !::IsWindow(hEdit) || m_hWnd)
        return nullptr;
    HWND hDlg = ::GetParent(hEdit);
    int nId = ::GetDlgCtrlID(hEdit);
    RECT rc{};
    ::GetWindowRect(hEdit, &rc);
    ::MapWindowPoints(nullptr, hDlg, reinterpret_cast<POINT*>(&rc), 2);
    // Style, position and font are read now because the edit is gone by the end; the inner edit is
    // created with the same styles.
    auto dwStyle = static_cast<DWORD>(::GetWindowLongPtrW(hEdit, GWL_STYLE));
    auto dwExStyle = static_cast<DWORD>(::GetWindowLongPtrW(hEdit, GWL_EXSTYLE));
    auto hFont = reinterpret_cast<HFONT>(::SendMessageW(hDlg, WM_GETFONT, 0, 0));

    HWND hWnd = nullptr;
    if (RegisterPathEditClass(&CPathEditCtrl::WindowProc)) {
        // Tab and the dialog's keys reach the inner edit through this one.
        hWnd = ::CreateWindowExW(WS_EX_CONTROLPARENT, kClassName, L"", WS_CHILD | WS_VISIBLE, rc.left, rc.top,
                                 rc.right - rc.left, rc.bottom - rc.top, hDlg,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(nId)), ResourceInstance(), this);
    }
    // This must come before the edit is destroyed, since the new window is placed directly behind
    // it in the z-order.
    if (hWnd) {
        // The edit's place in the tab order.
        ::SetWindowPos(hWnd, hEdit, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        // On failure, destroying the outer window also takes any child already made, and
        // WM_NCDESTROY resets m_hWnd and m_hEdit, so the object holds no dead handles.
        if (!CreateChildren(dwStyle, dwExStyle, rc.right - rc.left, rc.bottom - rc.top, hFont)) {
            ::DestroyWindow(hWnd);
            hWnd = nullptr;
        }
    }
    ::DestroyWindow(hEdit);
    return hWnd;
}

bool CPathEditCtrl::CreateChildren(DWORD dwEditStyle, DWORD dwEditExStyle, int cx, int cy, HFONT hFont)
{
    // The button is 4 wider than the control is high. With cx = 200 and cy = 20, the edit is 176
    // wide and the button 24 wide and 22 high, starting one pixel above.
    int nEditWidth = cx - cy - 4;
    m_hEdit = ::CreateWindowExW(dwEditExStyle, L"EDIT", L"", dwEditStyle | WS_CLIPSIBLINGS, 0, 0,
                                nEditWidth, cy, m_hWnd, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kIdEdit)),
                                ResourceInstance(), nullptr);
    HWND hButton = ::CreateWindowExW(0, L"BUTTON", L"...", WS_CHILD | WS_VISIBLE | WS_TABSTOP, nEditWidth, -1,
                                     cx - nEditWidth, cy + 2, m_hWnd,
                                     reinterpret_cast<HMENU>(static_cast<INT_PTR>(kIdBrowse)), ResourceInstance(),
                                     nullptr);
    if (!m_hEdit || !hButton)
        return false;
    ::SendMessageW(m_hEdit, WM_SETFONT, reinterpret_cast<WPARAM>(hFont), TRUE);
    ::SendMessageW(hButton, WM_SETFONT, reinterpret_cast<WPARAM>(hFont), TRUE);
    ::SetWindowTextW(m_hEdit, m_strPath.c_str());
    return true;
}

void CPathEditCtrl::OnBrowse()
{
    // Zeroed, so the dialog opens without a suggested name. A path that does not fit the buffer
    // makes the call fail, which leaves the current path unchanged, as cancelling does.
    wchar_t szFile[kFileBufferChars] = {};
    OPENFILENAMEW ofn{};
    // Windows NT 4.0 refuses the larger structure of Windows 2000.
    ofn.lStructSize = g_OsVersion.dwMajorVersion >= 5 || g_OsVersion.dwMajorVersion == 0 ? sizeof(ofn)
                                                                                       : OPENFILENAME_SIZE_VERSION_400W;
    ofn.hwndOwner = ::GetActiveWindow();
    ofn.lpstrFilter = m_strFilter.empty() ? nullptr : m_strFilter.c_str();
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = szFile;
    ofn.nMaxFile = kFileBufferChars;
    ofn.Flags = kOpenFlags;
    if (!::GetOpenFileNameW(&ofn))
        return;
    m_strPath = szFile;
    ::SetWindowTextW(m_hEdit, m_strPath.c_str());
}

LRESULT CPathEditCtrl::Dispatch(UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    switch (uMsg) {
    case WM_SETTEXT: {
        auto pszText = reinterpret_cast<const wchar_t*>(lParam);
        // Stored first, so a text set before the inner edit exists is kept; CreateChildren shows
        // it later.
        m_strPath = pszText ? pszText : L"";
        if (m_hEdit)
            ::SetWindowTextW(m_hEdit, m_strPath.c_str());
        return TRUE;
    }
    case WM_GETTEXT: {
        auto pszOut = reinterpret_cast<wchar_t*>(lParam);
        if (!pszOut || wParam == 0)
            return 0;
        // wParam counts the terminator: with room for 5, a path of 10 characters gives 4 and a
        // zero. The test for 0 above keeps wParam - 1 from wrapping round.
        size_t n = m_strPath.size() < wParam - 1 ? m_strPath.size() : wParam - 1;
        m_strPath.copy(pszOut, n);
        pszOut[n] = L'\0';
        return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH:
        return static_cast<LRESULT>(m_strPath.size());
    case WM_SETFOCUS:
        if (m_hEdit)
            ::SetFocus(m_hEdit);
        return 0;
    case WM_ENABLE:
        if (m_hEdit)
            ::EnableWindow(m_hEdit, static_cast<BOOL>(wParam));
        ::EnableWindow(::GetDlgItem(m_hWnd, kIdBrowse), static_cast<BOOL>(wParam));
        return 0;
    case WM_COMMAND: {
        HWND hFrom = reinterpret_cast<HWND>(lParam);
        // Compared by handle, so changes are taken only from the inner edit, and only once m_hEdit
        // is set.
        if (hFrom && hFrom == m_hEdit && HIWORD(wParam) == EN_CHANGE) {
            m_strPath = TextOf(m_hEdit);
            return 0;
        }
        if (LOWORD(wParam) == kIdBrowse && HIWORD(wParam) == BN_CLICKED) {
            OnBrowse();
            return 0;
        }
        break;
    }
    default: break;
    }
    return ::DefWindowProcW(m_hWnd, uMsg, wParam, lParam);
}

LRESULT CALLBACK CPathEditCtrl::WindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    auto* self = static_cast<CPathEditCtrl*>(::GetPropW(hWnd, kSelfProperty));
    // The property is set here, so that later messages find the object. Messages that arrive
    // earlier have no object and get default handling. Returning FALSE makes CreateWindowExW fail,
    // with nothing counted.
    if (uMsg == WM_NCCREATE) {
        auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        self = static_cast<CPathEditCtrl*>(create->lpCreateParams);
        if (!self || !::SetPropW(hWnd, kSelfProperty, self))
            return FALSE;
        self->m_hWnd = hWnd;
        ++g_nLiveControls;
    }
    if (!self)
        return ::DefWindowProcW(hWnd, uMsg, wParam, lParam);
    if (uMsg == WM_NCDESTROY) {
        ::RemovePropW(hWnd, kSelfProperty);
        // The object may outlive its window; with m_hWnd null the destructor does not destroy it
        // again, and ReplaceEdit can be used once more.
        self->m_hWnd = nullptr;
        self->m_hEdit = nullptr;
        --g_nLiveControls;
        return ::DefWindowProcW(hWnd, uMsg, wParam, lParam);
    }
    // String allocation can throw, and an exception must not leave a procedure that the system
    // calls.
    try {
        return self->Dispatch(uMsg, wParam, lParam);
    } catch (...) {
        return 0;
    }
}
