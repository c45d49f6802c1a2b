#include "hostapp/HostFrame.h"

#include "host/HostCommands.h"
#include "hostapp/FontMetrics.h"
#include "platform/Text.h"

#include <commctrl.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr int kLeftListId = 101;
constexpr int kRightListId = 102;
// For the font at 96 DPI; scaled to the font's line (ScaledToFont).
constexpr int kRowHeight = 18;
constexpr int kCommandLineHeight = 22;

// A block holding the bytes, null when it could not be had or filled.
HGLOBAL BlockOf(const void* pData, size_t cb)
{
    HGLOBAL hBlock = ::GlobalAlloc(GMEM_MOVEABLE, cb);
    if (!hBlock)
        return nullptr;
    // A block that could not be filled is never handed over.
    void* p = ::GlobalLock(hBlock);
    if (!p) {
        ::GlobalFree(hBlock);
        return nullptr;
    }
    std::memcpy(p, pData, cb);
    ::GlobalUnlock(hBlock);
    return hBlock;
}

// The text as the file manager puts it there: UTF-16, and the 8-bit form
// beside it for readers that take only that.
bool PutTextOnClipboard(HWND hOwner, const std::wstring& text)
{
    const std::string ansi = corvel::WideToAnsi(text);
    HGLOBAL hWide = BlockOf(text.c_str(), (text.size() + 1) * sizeof(wchar_t));
    HGLOBAL hAnsi = BlockOf(ansi.c_str(), ansi.size() + 1);
    if (!hWide || !hAnsi || !::OpenClipboard(hOwner)) {
        for (HGLOBAL h : {hWide, hAnsi})
            if (h)
                ::GlobalFree(h);
        return false;
    }
    ::EmptyClipboard();
    bool ok = ::SetClipboardData(CF_UNICODETEXT, hWide) != nullptr;
    if (!ok)
        ::GlobalFree(hWide);
    if (!::SetClipboardData(CF_TEXT, hAnsi)) {
        ::GlobalFree(hAnsi);
        ok = false;
    }
    ::CloseClipboard();
    return ok;
}

} // namespace

CHostFrame::CHostFrame() : m_pLeft(new CPanel(*this, 0)), m_pRight(new CPanel(*this, 1)) {}

CHostFrame::~CHostFrame() { Close(); }

bool CHostFrame::RegisterClasses(HINSTANCE hInstance)
{
    static bool s_bRegistered = false;
    if (s_bRegistered)
        return true;
    INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_WIN95_CLASSES};
    ::InitCommonControlsEx(&icc);
    WNDCLASSW wc{};
    wc.lpfnWndProc = WndProc;
    wc.hInstance = hInstance;
    wc.hCursor = ::LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
    wc.hIcon = ::LoadIconW(nullptr, MAKEINTRESOURCEW(32512));
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = kHostMainClass;
    s_bRegistered = ::RegisterClassW(&wc) && CPanel::RegisterClasses(hInstance);
    return s_bRegistered;
}

bool CHostFrame::Create(const std::wstring& strModule, const std::wstring& strPluginPath,
                        const std::wstring& strLocalFolder, int nShow, bool bAnsi)
{
    HINSTANCE hInstance = ::GetModuleHandleW(nullptr);
    if (!RegisterClasses(hInstance))
        return false;
    // 1200 x 600 for the font at 96 DPI, scaled to the font's, within the
    // screen's work area.
    RECT work{0, 0, 1024, 768};
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    const int cx = std::min(hostapp::ScaledToFont(1200), static_cast<int>(work.right - work.left) - 40);
    const int cy = std::min(hostapp::ScaledToFont(600), static_cast<int>(work.bottom - work.top) - 40);
    m_hWnd = ::CreateWindowExW(0, kHostMainClass, L"Corvel host", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 40, 40, cx,
                               cy, nullptr, nullptr, hInstance, this);
    if (!m_hWnd)
        return false;
    // The order the plugin relies on: the first list is followed by the
    // second, and the panel of the second list comes first.
    bool ok = m_pLeft->CreateList(m_hWnd, kLeftListId) && m_pRight->CreateList(m_hWnd, kRightListId) &&
              m_pRight->CreatePanel(m_hWnd) && m_pLeft->CreatePanel(m_hWnd);
    m_hCommandLine = ::CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, 0, 0, 10,
                                       10, m_hWnd, nullptr, hInstance, nullptr);
    ::SendMessageW(m_hCommandLine, WM_SETFONT, reinterpret_cast<WPARAM>(::GetStockObject(DEFAULT_GUI_FONT)), FALSE);
    if (!ok || !m_hCommandLine || !m_Plugin.Load(strModule.c_str(), bAnsi)) {
        DWORD dwError = ::GetLastError();
        Close();
        ::SetLastError(dwError);
        return false;
    }
    m_strRootName = m_Plugin.RootName();
    m_Columns.Read(m_Plugin.Handle(), bAnsi);
    Layout();
    m_pLeft->ShowLocal(strLocalFolder);
    m_pRight->ShowPlugin(strPluginPath);
    ::ShowWindow(m_hWnd, nShow);
    ::UpdateWindow(m_hWnd);
    ::SetForegroundWindow(m_hWnd);
    m_pRight->Focus();
    return true;
}

void CHostFrame::Close()
{
    // The plugin's icons go before the plugin does.
    m_pLeft->ClearEntries();
    m_pRight->ClearEntries();
    m_Columns.Clear();
    m_Plugin.Unload();
    if (m_hWnd) {
        HWND hWnd = m_hWnd;
        m_hWnd = nullptr;
        ::SetWindowLongPtrW(hWnd, GWLP_USERDATA, 0);
        ::DestroyWindow(hWnd);
    }
}

void CHostFrame::SetActive(const CPanel& panel)
{
    m_nActive = &panel == m_pLeft.get() ? 0 : 1;
    for (CPanel* p : {m_pLeft.get(), m_pRight.get()})
        ::InvalidateRect(p->m_hCaption, nullptr, TRUE);
}

void CHostFrame::SetFilter(const std::wstring& strFilter)
{
    for (CPanel* p : {m_pLeft.get(), m_pRight.get()}) {
        p->m_strFilter = strFilter.empty() ? L"*.*" : strFilter;
        p->Reread();
    }
}

void CHostFrame::Layout()
{
    RECT rc{};
    ::GetClientRect(m_hWnd, &rc);
    int cx = rc.right / 2;
    int cyPanels = rc.bottom - hostapp::ScaledToFont(kCommandLineHeight);
    m_pLeft->Layout(0, 0, cx, cyPanels);
    m_pRight->Layout(cx, 0, rc.right - cx, cyPanels);
    ::MoveWindow(m_hCommandLine, 0, cyPanels, rc.right, hostapp::ScaledToFont(kCommandLineHeight), TRUE);
}

LRESULT CHostFrame::OnHostCommand(WPARAM wCommand)
{
    if (wCommand == kHostRereadPanel) {
        Active().Reread();
        return 1;
    }
    if (wCommand == kHostCopyNames) {
        PutTextOnClipboard(m_hWnd, Active().SelectedNames());
        return 1;
    }
    return 0;
}

LRESULT CALLBACK CHostFrame::WndProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (uMsg == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        ::SetWindowLongPtrW(hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<CHostFrame*>(::GetWindowLongPtrW(hWnd, GWLP_USERDATA));
    switch (uMsg) {
    case WM_MEASUREITEM:
        // As high as the font's line and the system's small icons.
        reinterpret_cast<MEASUREITEMSTRUCT*>(lParam)->itemHeight = static_cast<UINT>(
            std::max(hostapp::ScaledToFont(kRowHeight), ::GetSystemMetrics(SM_CYSMICON) + 2));
        return TRUE;
    case WM_DRAWITEM:
        if (self) {
            auto* item = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
            (item->CtlID == kLeftListId ? self->Left() : self->Right()).DrawItem(*item);
            return TRUE;
        }
        break;
    case WM_SIZE:
        if (self && self->m_hCommandLine)
            self->Layout();
        return 0;
    case WM_SETFOCUS:
        if (self)
            self->Active().Focus();
        return 0;
    case WM_CLOSE:
        // The plugin's window procedure is on the stack here: it is unloaded
        // (Close) once the message loop has ended, never from inside it.
        ::ShowWindow(hWnd, SW_HIDE);
        ::PostQuitMessage(0);
        return 0;
    case WM_DESTROY:
        ::PostQuitMessage(0);
        return 0;
    default:
        if (uMsg == kHostCommandMessage && self)
            return self->OnHostCommand(wParam);
        break;
    }
    return ::DefWindowProcW(hWnd, uMsg, wParam, lParam);
}
