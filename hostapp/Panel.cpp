#include "hostapp/Panel.h"

#include "hostapp/FontMetrics.h"
#include "hostapp/HostFrame.h"

#include <commctrl.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

WNDPROC g_pfnListBox = nullptr;
constexpr int kIconSize = 16;

CPanel* PanelOf(HWND hWnd) { return reinterpret_cast<CPanel*>(::GetWindowLongPtrA(hWnd, GWLP_USERDATA)); }

std::string JoinFolder(const std::string& folder, const std::string& name)
{
    if (!folder.empty() && folder.back() == '\\')
        return folder + name;
    return folder + "\\" + name;
}

std::string SizeText(const PanelEntry& entry)
{
    if (entry.IsFolder())
        return "<DIR>";
    unsigned long long size = (static_cast<unsigned long long>(entry.fd.nFileSizeHigh) << 32) | entry.fd.nFileSizeLow;
    char text[32];
    std::snprintf(text, sizeof(text), "%llu", size);
    return text;
}

std::string DateText(const FILETIME& ft)
{
    // All ones: no date behind the entry.
    if (ft.dwHighDateTime == 0xFFFFFFFF && ft.dwLowDateTime == 0xFFFFFFFF)
        return {};
    if (ft.dwHighDateTime == 0 && ft.dwLowDateTime == 0)
        return {};
    FILETIME local{};
    SYSTEMTIME st{};
    if (!::FileTimeToLocalFileTime(&ft, &local) || !::FileTimeToSystemTime(&local, &st))
        return {};
    char text[32];
    std::snprintf(text, sizeof(text), "%02u.%02u.%04u %02u:%02u", st.wDay, st.wMonth, st.wYear, st.wHour, st.wMinute);
    return text;
}

void AddColumn(HWND hHeader, int nIndex, const char* pszText, int cx, int fmt)
{
    HDITEMA item{};
    item.mask = HDI_TEXT | HDI_WIDTH | HDI_FORMAT;
    item.pszText = const_cast<char*>(pszText);
    item.cxy = cx;
    item.fmt = fmt | HDF_STRING;
    ::SendMessageA(hHeader, HDM_INSERTITEMA, nIndex, reinterpret_cast<LPARAM>(&item));
}

} // namespace

bool PanelEntry::IsParent() const noexcept { return std::strcmp(fd.cFileName, "..") == 0; }

bool CPanel::RegisterClasses(HINSTANCE hInstance)
{
    WNDCLASSA wc{};
    // The file list: a list box under the host's class name.
    if (!::GetClassInfoA(nullptr, "LISTBOX", &wc))
        return false;
    g_pfnListBox = wc.lpfnWndProc;
    wc.lpfnWndProc = ListProc;
    wc.hInstance = hInstance;
    wc.lpszClassName = kHostListClass;
    wc.style &= ~CS_GLOBALCLASS;
    if (!::RegisterClassA(&wc))
        return false;

    WNDCLASSA header{};
    if (!::GetClassInfoA(nullptr, WC_HEADERA, &header))
        return false;
    header.hInstance = hInstance;
    header.lpszClassName = kHostHeaderClass;
    header.style &= ~CS_GLOBALCLASS;
    if (!::RegisterClassA(&header))
        return false;

    WNDCLASSA panel{};
    panel.lpfnWndProc = CaptionProc;
    panel.hInstance = hInstance;
    panel.hCursor = ::LoadCursorA(nullptr, IDC_ARROW);
    panel.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    panel.lpszClassName = kHostPanelClass;
    if (!::RegisterClassA(&panel))
        return false;

    WNDCLASSA tabs = panel;
    tabs.lpfnWndProc = TabsProc;
    tabs.lpszClassName = kHostTabClass;
    return ::RegisterClassA(&tabs) != 0;
}

bool CPanel::CreateList(HWND hMain, int nId)
{
    m_hList = ::CreateWindowExA(WS_EX_CLIENTEDGE, kHostListClass, "",
                                WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_TABSTOP | LBS_OWNERDRAWFIXED | LBS_NOTIFY |
                                    LBS_NOINTEGRALHEIGHT | LBS_WANTKEYBOARDINPUT,
                                0, 0, 10, 10, hMain, reinterpret_cast<HMENU>(static_cast<INT_PTR>(nId)),
                                ::GetModuleHandleA(nullptr), nullptr);
    if (!m_hList)
        return false;
    ::SetWindowLongPtrA(m_hList, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    return true;
}

bool CPanel::CreatePanel(HWND hMain)
{
    HINSTANCE hInstance = ::GetModuleHandleA(nullptr);
    auto font = reinterpret_cast<WPARAM>(::GetStockObject(DEFAULT_GUI_FONT));
    m_hPanel = ::CreateWindowExA(0, kHostPanelClass, "", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 10, 10, hMain,
                                 nullptr, hInstance, nullptr);
    m_hTabs = ::CreateWindowExA(0, kHostTabClass, "", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 10, 10, m_hPanel,
                                nullptr, hInstance, nullptr);
    m_hCaption = ::CreateWindowExA(0, kHostPanelClass, "", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, m_hTabs, nullptr,
                                   hInstance, nullptr);
    m_hHeader = ::CreateWindowExA(0, kHostHeaderClass, "", WS_CHILD | WS_VISIBLE | HDS_HORZ | HDS_BUTTONS, 0, 0, 10,
                                  10, m_hTabs, nullptr, hInstance, nullptr);
    if (!m_hPanel || !m_hTabs || !m_hCaption || !m_hHeader)
        return false;
    for (HWND h : {m_hPanel, m_hTabs, m_hCaption, m_hList})
        ::SetWindowLongPtrA(h, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    for (HWND h : {m_hCaption, m_hHeader, m_hList})
        ::SendMessageA(h, WM_SETFONT, font, FALSE);
    // Widths for the font at 96 DPI, scaled to the font's.
    AddColumn(m_hHeader, 0, "Name", hostapp::ScaledToFont(250), HDF_LEFT);
    AddColumn(m_hHeader, 1, "Size", hostapp::ScaledToFont(80), HDF_RIGHT);
    AddColumn(m_hHeader, 2, "Date", hostapp::ScaledToFont(110), HDF_LEFT);
    return true;
}

void CPanel::Layout(int x, int y, int cx, int cyList)
{
    // 20 pixels each for the font at 96 DPI.
    const int kCaption = hostapp::ScaledToFont(20), kHeader = hostapp::ScaledToFont(20);
    ::MoveWindow(m_hPanel, x, y, cx, kCaption + kHeader, TRUE);
    ::MoveWindow(m_hTabs, 0, 0, cx, kCaption + kHeader, TRUE);
    ::MoveWindow(m_hCaption, 0, 0, cx, kCaption, TRUE);
    ::MoveWindow(m_hHeader, 0, kCaption, cx, kHeader, TRUE);
    ::MoveWindow(m_hList, x, y + kCaption + kHeader, cx, cyList - kCaption - kHeader, TRUE);
}

void CPanel::ShowPlugin(const std::string& strPath)
{
    m_bPlugin = true;
    m_strPath = strPath.empty() ? "\\" : strPath;
    if (m_strPath.size() > 1 && m_strPath.back() == '\\')
        m_strPath.pop_back();
    ClearEntries();
    Reread();
}

void CPanel::ShowLocal(const std::string& strFolder)
{
    m_bPlugin = false;
    m_strPath = strFolder;
    if (m_strPath.empty() || m_strPath.back() != '\\')
        m_strPath += '\\';
    ClearEntries();
    Reread();
}

void CPanel::ClearEntries()
{
    for (PanelEntry& entry : m_Entries) {
        if (entry.bDestroyIcon && entry.hIcon)
            ::DestroyIcon(entry.hIcon);
    }
    m_Entries.clear();
    if (m_hList)
        ::SendMessageA(m_hList, LB_RESETCONTENT, 0, 0);
}

void CPanel::Reread()
{
    std::string cursor;
    int nCursor = CursorIndex();
    if (nCursor >= 0 && nCursor < static_cast<int>(m_Entries.size()))
        cursor = m_Entries[nCursor].fd.cFileName;
    std::vector<std::string> marked;
    for (const PanelEntry& entry : m_Entries) {
        if (entry.bSelected)
            marked.emplace_back(entry.fd.cFileName);
    }
    ClearEntries();
    if (m_bPlugin)
        ReadPlugin();
    else
        ReadLocal();
    Fill(cursor, marked);
    UpdateCaption();
}

std::string CPanel::RemotePath(const std::string& name) const
{
    return m_strPath == "\\" ? "\\" + name : m_strPath + "\\" + name;
}

void CPanel::ReadPlugin()
{
    CPluginModule& plugin = m_Frame.m_Plugin;
    if (!plugin.Loaded())
        return;
    if (m_strPath != "\\") {
        PanelEntry parent;
        parent.fd.dwFileAttributes = FILE_ATTRIBUTE_DIRECTORY;
        std::strcpy(parent.fd.cFileName, "..");
        m_Entries.push_back(parent);
    }
    char szPath[MAX_PATH] = {};
    ::lstrcpynA(szPath, m_strPath.c_str(), MAX_PATH);
    PanelEntry entry;
    HANDLE hSearch = plugin.m_pFindFirst(szPath, &entry.fd);
    if (hSearch == INVALID_HANDLE_VALUE)
        return;
    do {
        entry.fd.cFileName[MAX_PATH - 1] = '\0';
        m_Entries.push_back(entry);
        entry = PanelEntry{};
    } while (plugin.m_pFindNext(hSearch, &entry.fd));
    if (plugin.m_pFindClose)
        plugin.m_pFindClose(hSearch);

    if (!plugin.m_pExtractCustomIcon)
        return;
    for (PanelEntry& item : m_Entries) {
        if (item.IsParent())
            continue;
        char szRemote[MAX_PATH] = {};
        ::lstrcpynA(szRemote, RemotePath(item.fd.cFileName).c_str(), MAX_PATH);
        HICON hIcon = nullptr;
        int nResult = plugin.m_pExtractCustomIcon(szRemote, FS_ICONFLAG_SMALL, &hIcon);
        // 1: the plugin keeps the icon; 2: the host destroys it.
        if ((nResult == 1 || nResult == 2) && hIcon) {
            item.hIcon = hIcon;
            item.bDestroyIcon = nResult == 2;
        }
    }
}

void CPanel::ReadLocal()
{
    WIN32_FIND_DATAA fd{};
    HANDLE hFind = ::FindFirstFileA((m_strPath + "*").c_str(), &fd);
    if (hFind == INVALID_HANDLE_VALUE)
        return;
    do {
        if (std::strcmp(fd.cFileName, ".") == 0)
            continue;
        PanelEntry entry;
        entry.fd = fd;
        if (!entry.IsParent()) {
            SHFILEINFOA info{};
            if (::SHGetFileInfoA(fd.cFileName, fd.dwFileAttributes, &info, sizeof(info),
                                 SHGFI_ICON | SHGFI_SMALLICON | SHGFI_USEFILEATTRIBUTES)) {
                entry.hIcon = info.hIcon;
                entry.bDestroyIcon = true;
            }
        }
        m_Entries.push_back(entry);
    } while (::FindNextFileA(hFind, &fd));
    ::FindClose(hFind);
    // Folders first, each group by name, ".." on top.
    std::stable_sort(m_Entries.begin(), m_Entries.end(), [](const PanelEntry& a, const PanelEntry& b) {
        if (a.IsParent() != b.IsParent())
            return a.IsParent();
        if (a.IsFolder() != b.IsFolder())
            return a.IsFolder();
        return ::lstrcmpiA(a.fd.cFileName, b.fd.cFileName) < 0;
    });
}

void CPanel::Fill(const std::string& strKeepCursor, const std::vector<std::string>& marked)
{
    int nCursor = 0;
    for (size_t i = 0; i < m_Entries.size(); ++i) {
        PanelEntry& entry = m_Entries[i];
        entry.bSelected = std::find(marked.begin(), marked.end(), entry.fd.cFileName) != marked.end();
        if (strKeepCursor == entry.fd.cFileName)
            nCursor = static_cast<int>(i);
        ::SendMessageA(m_hList, LB_ADDSTRING, 0, static_cast<LPARAM>(i));
    }
    SetCursor(nCursor);
}

void CPanel::UpdateCaption()
{
    std::string caption = m_bPlugin ? "\\\\" + m_Frame.m_strRootName + (m_strPath == "\\" ? "\\" : m_strPath + "\\")
                                    : m_strPath + "*.*";
    ::SetWindowTextA(m_hCaption, caption.c_str());
    ::InvalidateRect(m_hCaption, nullptr, TRUE);
}

int CPanel::CursorIndex() const { return static_cast<int>(::SendMessageA(m_hList, LB_GETCURSEL, 0, 0)); }

void CPanel::SetCursor(int nIndex)
{
    if (m_Entries.empty())
        return;
    nIndex = std::clamp(nIndex, 0, static_cast<int>(m_Entries.size()) - 1);
    ::SendMessageA(m_hList, LB_SETCURSEL, nIndex, 0);
}

void CPanel::ToggleMark(int nIndex)
{
    if (nIndex < 0 || nIndex >= static_cast<int>(m_Entries.size()) || m_Entries[nIndex].IsParent())
        return;
    m_Entries[nIndex].bSelected = !m_Entries[nIndex].bSelected;
    RECT rc{};
    if (::SendMessageA(m_hList, LB_GETITEMRECT, nIndex, reinterpret_cast<LPARAM>(&rc)) != LB_ERR)
        ::InvalidateRect(m_hList, &rc, TRUE);
}

std::vector<const PanelEntry*> CPanel::ActedOn() const
{
    std::vector<const PanelEntry*> entries;
    for (const PanelEntry& entry : m_Entries) {
        if (entry.bSelected)
            entries.push_back(&entry);
    }
    int nCursor = CursorIndex();
    if (entries.empty() && nCursor >= 0 && nCursor < static_cast<int>(m_Entries.size()) &&
        !m_Entries[nCursor].IsParent())
        entries.push_back(&m_Entries[nCursor]);
    return entries;
}

std::string CPanel::SelectedNames() const
{
    std::string names;
    for (const PanelEntry* entry : ActedOn()) {
        if (!names.empty())
            names += "\r\n";
        names += entry->fd.cFileName;
    }
    return names;
}

void CPanel::Open(bool bProperties)
{
    int nCursor = CursorIndex();
    if (nCursor < 0 || nCursor >= static_cast<int>(m_Entries.size()))
        return;
    const PanelEntry& entry = m_Entries[nCursor];
    if (entry.IsParent()) {
        if (!bProperties)
            GoToParent();
        return;
    }
    std::string name = entry.fd.cFileName;
    if (!m_bPlugin) {
        if (entry.IsFolder() && !bProperties)
            ShowLocal(m_strPath + name);
        return;
    }
    if (entry.IsFolder() && !bProperties) {
        ShowPlugin(RemotePath(name));
        return;
    }
    CPluginModule& plugin = m_Frame.m_Plugin;
    if (!plugin.m_pExecuteFile)
        return;
    char szRemote[MAX_PATH] = {};
    ::lstrcpynA(szRemote, RemotePath(name).c_str(), MAX_PATH);
    char szVerb[16] = {};
    ::lstrcpynA(szVerb, bProperties ? "properties" : "open", sizeof(szVerb));
    int nResult = plugin.m_pExecuteFile(m_Frame.m_hWnd, szRemote, szVerb);
    if (nResult == FS_EXEC_SYMLINK) {
        // The plugin names the folder to go to: one of its own, or a local one.
        szRemote[MAX_PATH - 1] = '\0';
        if (szRemote[0] == '\\' && szRemote[1] != '\\')
            ShowPlugin(szRemote);
        else if (szRemote[0] && szRemote[1] == ':')
            ShowLocal(szRemote);
        else
            Reread();
    }
}

void CPanel::GoToParent()
{
    if (m_bPlugin) {
        if (m_strPath == "\\")
            return;
        std::string leaving = m_strPath.substr(m_strPath.rfind('\\') + 1);
        size_t slash = m_strPath.rfind('\\');
        ShowPlugin(slash == 0 ? "\\" : m_strPath.substr(0, slash));
        for (size_t i = 0; i < m_Entries.size(); ++i) {
            if (leaving == m_Entries[i].fd.cFileName)
                SetCursor(static_cast<int>(i));
        }
        return;
    }
    std::string folder = m_strPath.substr(0, m_strPath.size() - 1);
    size_t slash = folder.rfind('\\');
    if (slash == std::string::npos)
        return;
    ShowLocal(folder.substr(0, slash + 1));
}

void CPanel::CopyToOther()
{
    CPanel& other = m_Frame.Other(*this);
    if (other.m_bPlugin)
        return;
    CPluginModule& plugin = m_Frame.m_Plugin;
    for (const PanelEntry* entry : ActedOn()) {
        if (entry->IsFolder())
            continue;
        std::string target = JoinFolder(other.m_strPath, entry->fd.cFileName);
        if (!m_bPlugin) {
            ::CopyFileA(JoinFolder(m_strPath, entry->fd.cFileName).c_str(), target.c_str(), FALSE);
            continue;
        }
        if (!plugin.m_pGetFile)
            continue;
        char szRemote[MAX_PATH] = {};
        char szLocal[MAX_PATH] = {};
        ::lstrcpynA(szRemote, RemotePath(entry->fd.cFileName).c_str(), MAX_PATH);
        ::lstrcpynA(szLocal, target.c_str(), MAX_PATH);
        FsRemoteInfo info{};
        info.dwSizeLow = entry->fd.nFileSizeLow;
        info.dwSizeHigh = entry->fd.nFileSizeHigh;
        info.ftLastWriteTime = entry->fd.ftLastWriteTime;
        info.nAttr = static_cast<int>(entry->fd.dwFileAttributes);
        plugin.m_pGetFile(szRemote, szLocal, 0, &info);
    }
    other.Reread();
}

void CPanel::DeleteActedOn()
{
    CPluginModule& plugin = m_Frame.m_Plugin;
    std::vector<const PanelEntry*> entries = ActedOn();
    if (!m_bPlugin || entries.empty())
        return;
    char szQuestion[320];
    if (entries.size() == 1)
        std::snprintf(szQuestion, sizeof(szQuestion), "Delete \"%s\"?", entries.front()->fd.cFileName);
    else
        std::snprintf(szQuestion, sizeof(szQuestion), "Delete %u entries?", static_cast<unsigned>(entries.size()));
    if (::MessageBoxA(m_Frame.m_hWnd, szQuestion, "Delete", MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    for (const PanelEntry* entry : entries) {
        char szRemote[MAX_PATH] = {};
        ::lstrcpynA(szRemote, RemotePath(entry->fd.cFileName).c_str(), MAX_PATH);
        if (entry->IsFolder() && plugin.m_pRemoveDir)
            plugin.m_pRemoveDir(szRemote);
        else if (!entry->IsFolder() && plugin.m_pDeleteFile)
            plugin.m_pDeleteFile(szRemote);
    }
    Reread();
}

bool CPanel::OnKey(WPARAM wKey, bool bAlt)
{
    int nCursor = CursorIndex();
    switch (wKey) {
    case VK_TAB:
        m_Frame.Other(*this).Focus();
        return true;
    case VK_INSERT:
        ToggleMark(nCursor);
        SetCursor(nCursor + 1);
        return true;
    case VK_SPACE:
        ToggleMark(nCursor);
        return true;
    case VK_BACK:
        GoToParent();
        return true;
    case VK_RETURN:
        Open(bAlt);
        return true;
    case VK_F5:
        CopyToOther();
        return true;
    case VK_DELETE:
        DeleteActedOn();
        return true;
    default:
        return false;
    }
}

void CPanel::DrawItem(const DRAWITEMSTRUCT& item) const
{
    HDC hdc = item.hDC;
    RECT rc = item.rcItem;
    const bool bCursor = (item.itemState & ODS_SELECTED) != 0;
    const bool bFocused = ::GetFocus() == m_hList;
    ::FillRect(hdc, &rc, ::GetSysColorBrush(bCursor && bFocused ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    if (item.itemID == static_cast<UINT>(-1) || item.itemID >= m_Entries.size())
        return;
    const PanelEntry& entry = m_Entries[item.itemID];
    COLORREF text = entry.bSelected ? RGB(220, 0, 0)
                                    : ::GetSysColor(bCursor && bFocused ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT);
    ::SetTextColor(hdc, text);
    ::SetBkMode(hdc, TRANSPARENT);
    if (bCursor && !bFocused)
        ::DrawFocusRect(hdc, &rc);

    RECT columns[3] = {};
    for (int i = 0; i < 3; ++i)
        ::SendMessageA(m_hHeader, HDM_GETITEMRECT, i, reinterpret_cast<LPARAM>(&columns[i]));
    const int yIcon = rc.top + (rc.bottom - rc.top - kIconSize) / 2;
    if (entry.hIcon)
        ::DrawIconEx(hdc, rc.left + 2, yIcon, entry.hIcon, kIconSize, kIconSize, 0, nullptr, DI_NORMAL);
    RECT cell = {rc.left + kIconSize + 6, rc.top, columns[0].right - 2, rc.bottom};
    std::string name = entry.IsFolder() && !entry.IsParent() ? std::string("[") + entry.fd.cFileName + "]"
                                                              : entry.fd.cFileName;
    ::DrawTextA(hdc, name.c_str(), -1, &cell, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
    cell = {columns[1].left + 2, rc.top, columns[1].right - 4, rc.bottom};
    ::DrawTextA(hdc, SizeText(entry).c_str(), -1, &cell, DT_SINGLELINE | DT_VCENTER | DT_RIGHT | DT_NOPREFIX);
    cell = {columns[2].left + 4, rc.top, columns[2].right - 2, rc.bottom};
    ::DrawTextA(hdc, DateText(entry.fd.ftLastWriteTime).c_str(), -1, &cell,
                DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
}

LRESULT CALLBACK CPanel::ListProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    CPanel* self = PanelOf(hWnd);
    if (self) {
        switch (uMsg) {
        case WM_GETDLGCODE:
            return DLGC_WANTALLKEYS;
        case WM_KEYDOWN:
            if (self->OnKey(wParam, false))
                return 0;
            break;
        case WM_SYSKEYDOWN:
            if (wParam == VK_RETURN) {
                self->Open(true);
                return 0;
            }
            break;
        case WM_CHAR:
            // Letters do not jump around the list; the space bar marks.
            return 0;
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            if (uMsg == WM_SETFOCUS)
                self->m_Frame.SetActive(*self);
            ::InvalidateRect(hWnd, nullptr, TRUE);
            ::InvalidateRect(self->m_hCaption, nullptr, TRUE);
            break;
        case WM_LBUTTONDBLCLK: {
            LRESULT r = ::CallWindowProcA(g_pfnListBox, hWnd, uMsg, wParam, lParam);
            self->Open(false);
            return r;
        }
        default:
            break;
        }
    }
    return ::CallWindowProcA(g_pfnListBox, hWnd, uMsg, wParam, lParam);
}

LRESULT CALLBACK CPanel::TabsProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (uMsg == WM_NOTIFY) {
        // The columns moved: the list draws its cells again.
        auto* header = reinterpret_cast<NMHDR*>(lParam);
        CPanel* self = PanelOf(hWnd);
        if (self && header && (header->code == HDN_ITEMCHANGEDA || header->code == HDN_ITEMCHANGEDW ||
                               header->code == HDN_ENDTRACKA || header->code == HDN_ENDTRACKW))
            ::InvalidateRect(self->m_hList, nullptr, TRUE);
        return 0;
    }
    return ::DefWindowProcA(hWnd, uMsg, wParam, lParam);
}

// The caption line (and the plain panel behind it): its text, on the active
// colour while its list has the focus.
LRESULT CALLBACK CPanel::CaptionProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    CPanel* self = PanelOf(hWnd);
    if (uMsg == WM_PAINT && self && hWnd == self->m_hCaption) {
        PAINTSTRUCT ps;
        HDC hdc = ::BeginPaint(hWnd, &ps);
        RECT rc;
        ::GetClientRect(hWnd, &rc);
        const bool bActive = ::GetFocus() == self->m_hList;
        ::FillRect(hdc, &rc, ::GetSysColorBrush(bActive ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION));
        ::SetBkMode(hdc, TRANSPARENT);
        ::SetTextColor(hdc, ::GetSysColor(bActive ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT));
        auto hOld = ::SelectObject(hdc, ::GetStockObject(DEFAULT_GUI_FONT));
        char szText[MAX_PATH] = {};
        ::GetWindowTextA(hWnd, szText, sizeof(szText));
        rc.left += 4;
        ::DrawTextA(hdc, szText, -1, &rc, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_PATH_ELLIPSIS);
        ::SelectObject(hdc, hOld);
        ::EndPaint(hWnd, &ps);
        return 0;
    }
    return ::DefWindowProcA(hWnd, uMsg, wParam, lParam);
}
