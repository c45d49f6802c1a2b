/*
 * Runs one file panel: a list box with a caption and a column header above it, showing either a
 * local folder or a folder of the plugin. ShowLocal and ShowPlugin set the path and call Reread,
 * which fills m_Entries and then adds one list box item per entry. Item number and index in
 * m_Entries are the same, and drawing, marking and opening rely on that. Keys and double clicks
 * arrive in ListProc and act on the cursor or the marked entries. The classes must be registered
 * first, then the list created, then the panel above it, before a folder is shown.
 */
#include "hostapp/Panel.h"

#include "hostapp/FontMetrics.h"
#include "hostapp/HostFrame.h"

#include <commctrl.h>
#include <shellapi.h>
#include <shlwapi.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cwchar>

namespace {

// The system list box's own procedure, stored by RegisterClasses before a list can exist. ListProc
// passes on to it whatever it does not handle itself.
WNDPROC g_pfnListBox = nullptr;
// The system's small icons: 16 pixels at 96 DPI, 24 at 144.
int IconSize() noexcept { return ::GetSystemMetrics(SM_CXSMICON); }

// Null until CreateList or CreatePanel has attached the panel, so the window procedures must
// expect null for messages sent during creation.
CPanel* PanelOf(HWND hWnd) { return reinterpret_cast<CPanel*>(::GetWindowLongPtrW(hWnd, GWLP_USERDATA)); }

// Takes folders with or without the closing backslash: "C:\" and "C:\Temp" with "a.txt" give
// "C:\a.txt" and "C:\Temp\a.txt".
std::wstring JoinFolder(const std::wstring& folder, const std::wstring& name)
{
    if (!folder.empty() && folder.back() == L'\\')
        return folder + name;
    return folder + L"\\" + name;
}

std::wstring SizeText(const PanelEntry& entry)
{
    if (entry.IsFolder())
        return L"<DIR>";
    // The high half is widened before the shift, which would otherwise lose it: high 1 and low 0
    // give 4294967296.
    unsigned long long size = (static_cast<unsigned long long>(entry.fd.nFileSizeHigh) << 32) | entry.fd.nFileSizeLow;
    wchar_t text[32];
    std::swprintf(text, 32, L"%llu", size);
    return text;
}

std::wstring DateText(const FILETIME& ft)
{
    // All ones: no date behind the entry.
    if (ft.dwHighDateTime == 0xFFFFFFFF && ft.dwLowDateTime == 0xFFFFFFFF)
        return {};
    // Zero counts as no date as well; formatted, it would show up as a day around the start of
    // 1601.
    if (ft.dwHighDateTime == 0 && ft.dwLowDateTime == 0)
        return {};
    return DateTimeText(ft);
}

// The date column takes the whole date and time in the header's font.
int DateWidth(HWND hHeader)
{
    // The least width, and also the answer when no device context can be had to measure with.
    int cx = hostapp::ScaledToFont(110);
    if (HDC hdc = ::GetDC(hHeader)) {
        auto hOld = ::SelectObject(hdc, ::GetStockObject(DEFAULT_GUI_FONT));
        SIZE size{};
        // The sample has the 16 characters DateTimeText produces; the added 16 scaled pixels leave
        // a margin around them.
        if (::GetTextExtentPoint32W(hdc, L"00.00.0000 00:00", 16, &size))
            cx = std::max(cx, static_cast<int>(size.cx) + hostapp::ScaledToFont(16));
        ::SelectObject(hdc, hOld);
        ::ReleaseDC(hHeader, hdc);
    }
    return cx;
}

void AddColumn(HWND hHeader, int nIndex, const wchar_t* pszText, int cx, int fmt)
{
    HDITEMW item{};
    item.mask = HDI_TEXT | HDI_WIDTH | HDI_FORMAT;
    // The structure wants a writable pointer, but inserting an item only reads the text and the
    // header keeps its own copy.
    item.pszText = const_cast<wchar_t*>(pszText);
    item.cxy = cx;
    item.fmt = fmt | HDF_STRING;
    ::SendMessageW(hHeader, HDM_INSERTITEMW, nIndex, reinterpret_cast<LPARAM>(&item));
}

} // namespace

bool PanelEntry::IsParent() const noexcept { return std::wcscmp(fd.cFileName, L"..") == 0; }

// Builds the list and header classes from the system's own, keeping their extra window bytes and
// other settings, which the original procedures depend on. The first failure ends it with false.
bool CPanel::RegisterClasses(HINSTANCE hInstance)
{
    WNDCLASSW wc{};
    // The file list: a list box under the host's class name.
    if (!::GetClassInfoW(nullptr, L"LISTBOX", &wc))
        return false;
    // Saved before the line below replaces it; the other way round ListProc would end up calling
    // itself.
    g_pfnListBox = wc.lpfnWndProc;
    wc.lpfnWndProc = ListProc;
    wc.hInstance = hInstance;
    wc.lpszClassName = kHostListClass;
    // Without this flag the class belongs to `hInstance` alone and does not become visible to the
    // whole process.
    wc.style &= ~CS_GLOBALCLASS;
    if (!::RegisterClassW(&wc))
        return false;

    WNDCLASSW header{};
    // The header class is there only after the common controls have been initialised, which
    // CHostFrame::RegisterClasses does before it calls this.
    if (!::GetClassInfoW(nullptr, WC_HEADERW, &header))
        return false;
    header.hInstance = hInstance;
    header.lpszClassName = kHostHeaderClass;
    header.style &= ~CS_GLOBALCLASS;
    if (!::RegisterClassW(&header))
        return false;

    WNDCLASSW panel{};
    panel.lpfnWndProc = CaptionProc;
    panel.hInstance = hInstance;
    panel.hCursor = ::LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
    panel.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    panel.lpszClassName = kHostPanelClass;
    if (!::RegisterClassW(&panel))
        return false;

    // Shares instance, cursor and background with the panel class; just the procedure and the name
    // differ.
    WNDCLASSW tabs = panel;
    tabs.lpfnWndProc = TabsProc;
    tabs.lpszClassName = kHostTabClass;
    return ::RegisterClassW(&tabs) != 0;
}

bool CPanel::CreateList(HWND hMain, int nId)
{
    // Owner-drawn without LBS_HASSTRINGS, so the box stores a number per item instead of text.
    // LBS_SORT is absent too, so items keep the order in which Fill adds them. `nId` comes back in
    // WM_DRAWITEM, where the frame uses it to tell the two lists apart.
    m_hList = ::CreateWindowExW(WS_EX_CLIENTEDGE, kHostListClass, L"",
                                WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_TABSTOP | LBS_OWNERDRAWFIXED | LBS_NOTIFY |
                                    LBS_NOINTEGRALHEIGHT | LBS_WANTKEYBOARDINPUT,
                                0, 0, 10, 10, hMain, reinterpret_cast<HMENU>(static_cast<INT_PTR>(nId)),
                                ::GetModuleHandleW(nullptr), nullptr);
    if (!m_hList)
        return false;
    ::SetWindowLongPtrW(m_hList, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    return true;
}

// Needs the list from CreateList, which gets its font here. The windows are nested: the tabs lie
// in the panel, and caption and header lie in the tabs, so the header's notifications arrive in
// TabsProc.
bool CPanel::CreatePanel(HWND hMain)
{
    HINSTANCE hInstance = ::GetModuleHandleW(nullptr);
    auto font = reinterpret_cast<WPARAM>(::GetStockObject(DEFAULT_GUI_FONT));
    m_hPanel = ::CreateWindowExW(0, kHostPanelClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 10, 10, hMain,
                                 nullptr, hInstance, nullptr);
    m_hTabs = ::CreateWindowExW(0, kHostTabClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 10, 10, m_hPanel,
                                nullptr, hInstance, nullptr);
    m_hCaption = ::CreateWindowExW(0, kHostPanelClass, L"", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, m_hTabs, nullptr,
                                   hInstance, nullptr);
    m_hHeader = ::CreateWindowExW(0, kHostHeaderClass, L"", WS_CHILD | WS_VISIBLE | HDS_HORZ | HDS_BUTTONS, 0, 0, 10,
                                  10, m_hTabs, nullptr, hInstance, nullptr);
    // One check is enough for all four: a child window whose parent is null is not created either,
    // so an earlier failure shows up here.
    if (!m_hPanel || !m_hTabs || !m_hCaption || !m_hHeader)
        return false;
    // The header is left out, since it runs the system's procedure, which does not look for a
    // panel.
    for (HWND h : {m_hPanel, m_hTabs, m_hCaption, m_hList})
        ::SetWindowLongPtrW(h, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    for (HWND h : {m_hCaption, m_hHeader, m_hList})
        ::SendMessageW(h, WM_SETFONT, font, FALSE);
    // Gives the header its first columns before a folder has been listed; Reread swaps them later
    // if the plugin's view calls for others.
    UpdateHeader();
    return true;
}

// `cyList` is the height of the whole panel, with caption and header included. At 96 DPI a
// `cyList` of 500 puts the list 40 pixels below `y` and makes it 460 high. Tabs, caption and
// header are placed relative to their parents, hence their zeros.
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

// Stores the path without a closing backslash, except for the root, which is the backslash itself:
// "\docs\" becomes "\docs". RemotePath and GoToParent count on this form.
void CPanel::ShowPlugin(const std::wstring& strPath)
{
    m_bPlugin = true;
    m_strPath = strPath.empty() ? L"\\" : strPath;
    if (m_strPath.size() > 1 && m_strPath.back() == L'\\')
        m_strPath.pop_back();
    // Emptied before Reread, which would otherwise carry the old folder's cursor name and marks
    // over to entries of the same name in the new one.
    ClearEntries();
    Reread();
}

// A local path is kept the other way round, with its closing backslash, because ReadLocal appends
// the search pattern and Open the folder name directly.
void CPanel::ShowLocal(const std::wstring& strFolder)
{
    m_bPlugin = false;
    m_strPath = strFolder;
    if (m_strPath.empty() || m_strPath.back() != L'\\')
        m_strPath += L'\\';
    ClearEntries();
    Reread();
}

// Destroys the icons the panel owns and leaves those the plugin keeps. Pointers and references
// into m_Entries end here, which includes those returned by ActedOn.
void CPanel::ClearEntries()
{
    for (PanelEntry& entry : m_Entries) {
        if (entry.bDestroyIcon && entry.hIcon)
            ::DestroyIcon(entry.hIcon);
    }
    m_Entries.clear();
    // The list may not exist yet: the frame's Close also runs when creating the windows has
    // failed.
    if (m_hList)
        ::SendMessageW(m_hList, LB_RESETCONTENT, 0, 0);
}

// Remembers cursor and marks by name, not by index, since entries may have come, gone or moved
// when the folder is read again. The names are copied out before ClearEntries drops the entries
// that hold them.
void CPanel::Reread()
{
    std::wstring cursor;
    int nCursor = CursorIndex();
    if (nCursor >= 0 && nCursor < static_cast<int>(m_Entries.size()))
        cursor = m_Entries[nCursor].fd.cFileName;
    std::vector<std::wstring> marked;
    for (const PanelEntry& entry : m_Entries) {
        if (entry.bSelected)
            marked.emplace_back(entry.fd.cFileName);
    }
    ClearEntries();
    if (m_bPlugin)
        ReadPlugin();
    else
        ReadLocal();
    // Comes after the reading, because the list items are indexes into the finished m_Entries.
    Fill(cursor, marked);
    UpdateHeader();
    UpdateCaption();
}

// The root already is a backslash, so "a" gives "\a" there and not "\\a"; in "\docs" it gives
// "\docs\a".
std::wstring CPanel::RemotePath(const std::wstring& name) const
{
    return m_strPath == L"\\" ? L"\\" + name : m_strPath + L"\\" + name;
}

// Keeps the order in which the plugin lists its entries, unlike ReadLocal, which sorts.
void CPanel::ReadPlugin()
{
    CPluginModule& plugin = m_Frame.m_Plugin;
    if (!plugin.Loaded())
        return;
    // Added before the search starts, so a folder that cannot be listed still offers the way up.
    if (m_strPath != L"\\") {
        PanelEntry parent;
        parent.fd.dwFileAttributes = FILE_ATTRIBUTE_DIRECTORY;
        std::wcscpy(parent.fd.cFileName, L"..");
        m_Entries.push_back(parent);
    }
    PanelEntry entry;
    HANDLE hSearch = plugin.FindFirst(m_strPath, &entry.fd);
    if (hSearch == INVALID_HANDLE_VALUE)
        return;
    do {
        // Ends the name inside its array in case the plugin filled all of it.
        entry.fd.cFileName[MAX_PATH - 1] = L'\0';
        if (!Passes(entry.fd)) {
            // A fresh entry for the next call, so no field of this one lingers if the plugin fills
            // in only some. The `continue` goes to the loop's condition, so FindNext is still
            // called.
            entry = PanelEntry{};
            continue;
        }
        m_Entries.push_back(entry);
        entry = PanelEntry{};
    } while (plugin.FindNext(hSearch, &entry.fd));
    plugin.FindClose(hSearch);

    if (!plugin.CanExtractIcons())
        return;
    // Icons are asked for once the search has been closed, so the two kinds of call do not
    // overlap.
    for (PanelEntry& item : m_Entries) {
        if (item.IsParent())
            continue;
        HICON hIcon = nullptr;
        int nResult = plugin.ExtractCustomIcon(RemotePath(item.fd.cFileName), FS_ICONFLAG_SMALL, &hIcon);
        // 1: the plugin keeps the icon; 2: the host destroys it.
        if ((nResult == 1 || nResult == 2) && hIcon) {
            item.hIcon = hIcon;
            item.bDestroyIcon = nResult == 2;
        }
    }
}

void CPanel::ReadLocal()
{
    WIN32_FIND_DATAW fd{};
    HANDLE hFind = ::FindFirstFileW((m_strPath + L"*").c_str(), &fd);
    if (hFind == INVALID_HANDLE_VALUE)
        return;
    do {
        // The parent entry ".." stays in, as Passes lets folders through whatever the filter says.
        if (std::wcscmp(fd.cFileName, L".") == 0 || !Passes(fd))
            continue;
        PanelEntry entry;
        entry.fd = fd;
        if (!entry.IsParent()) {
            SHFILEINFOW info{};
            // SHGFI_USEFILEATTRIBUTES takes the icon from name and attributes without opening the
            // file, which is why the bare name without its folder is enough.
            if (::SHGetFileInfoW(fd.cFileName, fd.dwFileAttributes, &info, sizeof(info),
                                 SHGFI_ICON | SHGFI_SMALLICON | SHGFI_USEFILEATTRIBUTES)) {
                entry.hIcon = info.hIcon;
                // The shell hands over an icon the caller has to destroy; ClearEntries does that.
                entry.bDestroyIcon = true;
            }
        }
        m_Entries.push_back(entry);
    } while (::FindNextFileW(hFind, &fd));
    ::FindClose(hFind);
    // Folders first, each group by name, ".." on top.
    std::stable_sort(m_Entries.begin(), m_Entries.end(), [](const PanelEntry& a, const PanelEntry& b) {
        if (a.IsParent() != b.IsParent())
            return a.IsParent();
        if (a.IsFolder() != b.IsFolder())
            return a.IsFolder();
        // Compares without regard to case and by the user's locale; the stable sort leaves names
        // that compare equal in the order they were found.
        return ::lstrcmpiW(a.fd.cFileName, b.fd.cFileName) < 0;
    });
}

// Expects an emptied list box, so that the item added for `i` also gets position `i`. Marks whose
// names are gone are dropped, and if the cursor's name is gone the cursor goes to the first entry.
void CPanel::Fill(const std::wstring& strKeepCursor, const std::vector<std::wstring>& marked)
{
    int nCursor = 0;
    for (size_t i = 0; i < m_Entries.size(); ++i) {
        PanelEntry& entry = m_Entries[i];
        entry.bSelected = std::find(marked.begin(), marked.end(), entry.fd.cFileName) != marked.end();
        if (strKeepCursor == entry.fd.cFileName)
            nCursor = static_cast<int>(i);
        ::SendMessageW(m_hList, LB_ADDSTRING, 0, static_cast<LPARAM>(i));
    }
    SetCursor(nCursor);
}

// Folders pass any filter, so one can still move around. With "*.txt;*.log", "a.log" fails the
// first pattern and passes on the second.
bool CPanel::Passes(const WIN32_FIND_DATAW& fd) const
{
    if ((fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || m_strFilter.empty() || m_strFilter == L"*.*")
        return true;
    // A list of patterns, ';' between them.
    for (const std::wstring& spec : SplitViewList(m_strFilter, L';')) {
        // Two separators in a row, or one at the end, leave an empty pattern, which is skipped.
        if (!spec.empty() && ::PathMatchSpecW(fd.cFileName, spec.c_str()))
            return true;
    }
    return false;
}

// Both UpdateHeader and DrawItem ask this, so the header's columns and the cells drawn under them
// follow the same view.
bool CPanel::ShowsContentColumns() const { return m_bPlugin && !m_Frame.m_Columns.Columns().empty(); }

void CPanel::UpdateHeader()
{
    // As the file manager: a plugin's default view puts its columns after
    // the name in place of size and date.
    const bool bContent = ShowsContentColumns();
    // The header is left alone while the kind of view stays the same, so column widths the user
    // has dragged survive a reread.
    if (bContent == m_bHeaderHasContent && ::SendMessageW(m_hHeader, HDM_GETITEMCOUNT, 0, 0) > 0)
        return;
    m_bHeaderHasContent = bContent;
    // Deleting item 0 moves the rest down, so repeating it empties the header.
    while (::SendMessageW(m_hHeader, HDM_GETITEMCOUNT, 0, 0) > 0)
        ::SendMessageW(m_hHeader, HDM_DELETEITEM, 0, 0);
    if (!bContent) {
        // Widths for the font at 96 DPI, scaled to the font's.
        AddColumn(m_hHeader, 0, L"Name", hostapp::ScaledToFont(250), HDF_LEFT);
        AddColumn(m_hHeader, 1, L"Size", hostapp::ScaledToFont(80), HDF_RIGHT);
        AddColumn(m_hHeader, 2, L"Date", DateWidth(m_hHeader), HDF_LEFT);
        return;
    }
    const CContentColumns& view = m_Frame.m_Columns;
    AddColumn(m_hHeader, 0, L"Name", hostapp::ScaledToFont(view.NameWidth()), HDF_LEFT);
    // Item 0 is the name, so the view's column `i` becomes header item `i + 1`; DrawItem finds its
    // rectangle by the same rule.
    int nIndex = 1;
    for (const ContentColumn& column : view.Columns())
        AddColumn(m_hHeader, nIndex++, column.header.c_str(), hostapp::ScaledToFont(column.cxWidth), HDF_LEFT);
}

// For a root name Root, the folder "\docs" and the filter "*.txt", the caption reads
// "\\\Root\docs\*.txt"; in the plugin's root it is "\\\Root\*.txt".
void CPanel::UpdateCaption()
{
    // As the file manager writes it: a plugin's folder after three
    // backslashes and its root, a local folder as it stands, then the filter.
    std::wstring caption = m_bPlugin ? L"\\\\\\" + m_Frame.m_strRootName + (m_strPath == L"\\" ? L"\\" : m_strPath + L"\\")
                                    : m_strPath;
    caption += m_strFilter.empty() ? L"*.*" : m_strFilter;
    ::SetWindowTextW(m_hCaption, caption.c_str());
    ::InvalidateRect(m_hCaption, nullptr, TRUE);
}

// The box has a single selection, which serves as the cursor; marks live in the entries'
// bSelected. With no selection the result is LB_ERR, that is -1, so callers check the range.
int CPanel::CursorIndex() const { return static_cast<int>(::SendMessageW(m_hList, LB_GETCURSEL, 0, 0)); }

void CPanel::SetCursor(int nIndex)
{
    // With no entries the upper limit below would be -1, under the lower one, which std::clamp
    // does not allow.
    if (m_Entries.empty())
        return;
    nIndex = std::clamp(nIndex, 0, static_cast<int>(m_Entries.size()) - 1);
    ::SendMessageW(m_hList, LB_SETCURSEL, nIndex, 0);
}

// Out-of-range indexes and ".." are ignored, so callers can pass CursorIndex unchecked. The list
// box knows nothing of marks, so the row has to be repainted by hand.
void CPanel::ToggleMark(int nIndex)
{
    if (nIndex < 0 || nIndex >= static_cast<int>(m_Entries.size()) || m_Entries[nIndex].IsParent())
        return;
    m_Entries[nIndex].bSelected = !m_Entries[nIndex].bSelected;
    RECT rc{};
    if (::SendMessageW(m_hList, LB_GETITEMRECT, nIndex, reinterpret_cast<LPARAM>(&rc)) != LB_ERR)
        ::InvalidateRect(m_hList, &rc, TRUE);
}

// Marked entries take precedence: with entry 2 marked and the cursor on 5, just entry 2 is
// returned. The cursor's entry counts when nothing is marked, and ".." is left out. The pointers
// lead into m_Entries and hold until the next ClearEntries.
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

// Line breaks stand between the names, with none after the last; with nothing to act on the text
// is empty.
std::wstring CPanel::SelectedNames() const
{
    std::wstring names;
    for (const PanelEntry* entry : ActedOn()) {
        if (!names.empty())
            names += L"\r\n";
        names += entry->fd.cFileName;
    }
    return names;
}

// Acts on the cursor's entry and ignores marks. Folders are entered unless properties are wanted;
// local files, and properties in a local folder, do nothing.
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
    // A copy of the name, because moving to another folder clears m_Entries and `entry` with it.
    std::wstring name = entry.fd.cFileName;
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
    if (!plugin.CanExecute())
        return;
    std::wstring remote = RemotePath(name);
    int nResult = plugin.ExecuteFile(m_Frame.m_hWnd, remote, bProperties ? L"properties" : L"open");
    // After the call `remote` is read as the destination: "\docs" is a plugin folder, "C:\Temp" a
    // local one. A path starting with two backslashes fits neither test and just has the panel
    // read again.
    if (nResult == FS_EXEC_SYMLINK) {
        // The plugin names the folder to go to: one of its own, or a local one.
        if (remote.size() > 1 && remote[0] == L'\\' && remote[1] != L'\\')
            ShowPlugin(remote);
        else if (remote.size() > 1 && remote[1] == L':')
            ShowLocal(remote);
        else
            Reread();
    }
}

// In the plugin the root has no parent; locally a drive's root has none.
void CPanel::GoToParent()
{
    if (m_bPlugin) {
        if (m_strPath == L"\\")
            return;
        // Taken before ShowPlugin replaces m_strPath. From "\docs\a" it is "a", and the last
        // backslash at 5 leaves "\docs" to show. From "\docs" the backslash is at 0, which would
        // leave nothing, so the root is named outright.
        std::wstring leaving = m_strPath.substr(m_strPath.rfind(L'\\') + 1);
        size_t slash = m_strPath.rfind(L'\\');
        ShowPlugin(slash == 0 ? L"\\" : m_strPath.substr(0, slash));
        // Puts the cursor on the folder just left; ShowPlugin itself starts at the top.
        for (size_t i = 0; i < m_Entries.size(); ++i) {
            if (leaving == m_Entries[i].fd.cFileName)
                SetCursor(static_cast<int>(i));
        }
        return;
    }
    // Without its closing backslash "C:\Temp\" is "C:\Temp", whose last backslash leads to "C:\".
    // "C:\" turns into "C:", which has none, and the panel stays where it is.
    std::wstring folder = m_strPath.substr(0, m_strPath.size() - 1);
    size_t slash = folder.rfind(L'\\');
    if (slash == std::wstring::npos)
        return;
    ShowLocal(folder.substr(0, slash + 1));
}

// Copies to a local folder only; when the other panel shows the plugin nothing happens. Folders
// among the entries are passed over.
void CPanel::CopyToOther()
{
    CPanel& other = m_Frame.Other(*this);
    if (other.m_bPlugin)
        return;
    CPluginModule& plugin = m_Frame.m_Plugin;
    for (const PanelEntry* entry : ActedOn()) {
        if (entry->IsFolder())
            continue;
        std::wstring target = JoinFolder(other.m_strPath, entry->fd.cFileName);
        // Between two local folders the system copies, and an existing target file is overwritten.
        if (!m_bPlugin) {
            ::CopyFileW(JoinFolder(m_strPath, entry->fd.cFileName).c_str(), target.c_str(), FALSE);
            continue;
        }
        if (!plugin.CanGetFile())
            continue;
        // Size, time and attributes come from the listing already held, so the plugin is not asked
        // for them again.
        FsRemoteInfo info{};
        info.dwSizeLow = entry->fd.nFileSizeLow;
        info.dwSizeHigh = entry->fd.nFileSizeHigh;
        info.ftLastWriteTime = entry->fd.ftLastWriteTime;
        info.nAttr = static_cast<int>(entry->fd.dwFileAttributes);
        plugin.GetFile(RemotePath(entry->fd.cFileName), target, &info);
    }
    // Read again whatever the copies returned, so the other panel shows what is really there.
    other.Reread();
}

// Works in the plugin's panel alone; in a local one the key does nothing.
void CPanel::DeleteActedOn()
{
    CPluginModule& plugin = m_Frame.m_Plugin;
    std::vector<const PanelEntry*> entries = ActedOn();
    if (!m_bPlugin || entries.empty())
        return;
    // A single entry is asked about by name, several by number: three give "Delete 3 entries?".
    std::wstring question = entries.size() == 1
                                ? L"Delete \"" + std::wstring(entries.front()->fd.cFileName) + L"\"?"
                                : L"Delete " + std::to_wstring(entries.size()) + L" entries?";
    if (::MessageBoxW(m_Frame.m_hWnd, question.c_str(), L"Delete", MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    for (const PanelEntry* entry : entries) {
        const std::wstring remote = RemotePath(entry->fd.cFileName);
        // A folder goes to the plugin as one request; its contents are not walked here.
        if (entry->IsFolder())
            plugin.RemoveDir(remote);
        else
            plugin.DeleteFile(remote);
    }
    // Must wait until the loop is done, since it clears the entries that `entries` points at.
    Reread();
}

// True means the key is used up and the list box does not see it; false leaves keys such as the
// arrows to the list box.
bool CPanel::OnKey(WPARAM wKey, bool bAlt)
{
    int nCursor = CursorIndex();
    switch (wKey) {
    case VK_TAB:
        m_Frame.Other(*this).Focus();
        return true;
    case VK_INSERT:
        ToggleMark(nCursor);
        // On the last entry SetCursor limits the index, so the cursor stays there.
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

// Paints one row when the frame receives WM_DRAWITEM. The background comes first, so a row without
// an entry behind it is still wiped.
void CPanel::DrawItem(const DRAWITEMSTRUCT& item) const
{
    HDC hdc = item.hDC;
    RECT rc = item.rcItem;
    const bool bCursor = (item.itemState & ODS_SELECTED) != 0;
    const bool bFocused = ::GetFocus() == m_hList;
    ::FillRect(hdc, &rc, ::GetSysColorBrush(bCursor && bFocused ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    // An empty list asks for item -1 to show its focus; the second test covers items that outlast
    // their entries.
    if (item.itemID == static_cast<UINT>(-1) || item.itemID >= m_Entries.size())
        return;
    const PanelEntry& entry = m_Entries[item.itemID];
    // Marked entries stay red under the cursor too, so a mark remains visible there.
    COLORREF text = entry.bSelected ? RGB(220, 0, 0)
                                    : ::GetSysColor(bCursor && bFocused ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT);
    ::SetTextColor(hdc, text);
    ::SetBkMode(hdc, TRANSPARENT);
    // Without the focus the cursor is just a frame, which tells the panel in use from the other.
    if (bCursor && !bFocused)
        ::DrawFocusRect(hdc, &rc);

    const int kIconSize = IconSize();
    const int nColumns = static_cast<int>(::SendMessageW(m_hHeader, HDM_GETITEMCOUNT, 0, 0));
    // At least three rectangles, so that indexes 0 to 2 exist even when the header has fewer
    // items; those missing stay empty. They are fetched at every paint, so cells follow a dragged
    // column.
    std::vector<RECT> columns(static_cast<size_t>(std::max(nColumns, 3)), RECT{});
    for (int i = 0; i < nColumns; ++i)
        ::SendMessageW(m_hHeader, HDM_GETITEMRECT, i, reinterpret_cast<LPARAM>(&columns[static_cast<size_t>(i)]));
    // Centres the icon: a 16-pixel icon in an 18-pixel row starts 1 pixel down.
    const int yIcon = rc.top + (rc.bottom - rc.top - kIconSize) / 2;
    if (entry.hIcon)
        ::DrawIconEx(hdc, rc.left + 2, yIcon, entry.hIcon, kIconSize, kIconSize, 0, nullptr, DI_NORMAL);
    RECT cell = {rc.left + kIconSize + 6, rc.top, columns[0].right - 2, rc.bottom};
    std::wstring name = entry.IsFolder() && !entry.IsParent() ? std::wstring(L"[") + entry.fd.cFileName + L"]"
                                                              : entry.fd.cFileName;
    ::DrawTextW(hdc, name.c_str(), -1, &cell, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
    if (ShowsContentColumns()) {
        // The plugin's cells, asked for at every paint as the file manager
        // does.
        if (entry.IsParent())
            return;
        const std::vector<ContentColumn>& extra = m_Frame.m_Columns.Columns();
        const std::wstring remote = RemotePath(entry.fd.cFileName);
        // The second test stops at the columns the header has, should the view name more.
        for (size_t i = 0; i < extra.size() && 1 + i < columns.size(); ++i) {
            const RECT& column = columns[1 + i];
            cell = {column.left + 4, rc.top, column.right - 2, rc.bottom};
            ::DrawTextW(hdc, m_Frame.m_Columns.Cell(remote, extra[i]).c_str(), -1, &cell,
                        DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
        }
        return;
    }
    cell = {columns[1].left + 2, rc.top, columns[1].right - 4, rc.bottom};
    ::DrawTextW(hdc, SizeText(entry).c_str(), -1, &cell, DT_SINGLELINE | DT_VCENTER | DT_RIGHT | DT_NOPREFIX);
    cell = {columns[2].left + 4, rc.top, columns[2].right - 2, rc.bottom};
    ::DrawTextW(hdc, DateText(entry.fd.ftLastWriteTime).c_str(), -1, &cell,
                DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
}

LRESULT CALLBACK CPanel::ListProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    CPanel* self = PanelOf(hWnd);
    if (self) {
        switch (uMsg) {
        case WM_GETDLGCODE:
            // Claims Tab, Enter and the other keys, which dialog-style keyboard handling would
            // otherwise take before OnKey sees them.
            return DLGC_WANTALLKEYS;
        case WM_KEYDOWN:
            if (self->OnKey(wParam, false))
                return 0;
            break;
        case WM_SYSKEYDOWN:
            // Enter with Alt arrives as a system key, not as WM_KEYDOWN, so properties are opened
            // from here. Other Alt combinations go on to the default handling.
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
            // Only gaining the focus changes the active panel. Losing it does not, so the frame
            // can give the focus back to the same list later. Both repaint list and caption, whose
            // colours depend on the focus.
            if (uMsg == WM_SETFOCUS)
                self->m_Frame.SetActive(*self);
            ::InvalidateRect(hWnd, nullptr, TRUE);
            ::InvalidateRect(self->m_hCaption, nullptr, TRUE);
            break;
        case WM_LBUTTONDBLCLK: {
            // The list box goes first, so that the cursor is on the clicked row before Open reads
            // it.
            LRESULT r = ::CallWindowProcW(g_pfnListBox, hWnd, uMsg, wParam, lParam);
            self->Open(false);
            return r;
        }
        default:
            break;
        }
    }
    return ::CallWindowProcW(g_pfnListBox, hWnd, uMsg, wParam, lParam);
}

LRESULT CALLBACK CPanel::TabsProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (uMsg == WM_NOTIFY) {
        // The columns moved: the list draws its cells again.
        auto* header = reinterpret_cast<NMHDR*>(lParam);
        CPanel* self = PanelOf(hWnd);
        // The header may send either the 8-bit or the wide form of a notification, so both codes
        // are tested.
        if (self && header && (header->code == HDN_ITEMCHANGEDA || header->code == HDN_ITEMCHANGEDW ||
                               header->code == HDN_ENDTRACKA || header->code == HDN_ENDTRACKW))
            ::InvalidateRect(self->m_hList, nullptr, TRUE);
        return 0;
    }
    return ::DefWindowProcW(hWnd, uMsg, wParam, lParam);
}

// The caption line (and the plain panel behind it): its text, on the active
// colour while its list has the focus.
LRESULT CALLBACK CPanel::CaptionProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    CPanel* self = PanelOf(hWnd);
    // The outer panel uses this procedure and carries the same pointer, so the handle is compared
    // as well; other windows get the default painting.
    if (uMsg == WM_PAINT && self && hWnd == self->m_hCaption) {
        PAINTSTRUCT ps;
        HDC hdc = ::BeginPaint(hWnd, &ps);
        RECT rc;
        ::GetClientRect(hWnd, &rc);
        const bool bActive = ::GetFocus() == self->m_hList;
        ::FillRect(hdc, &rc, ::GetSysColorBrush(bActive ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION));
        ::SetBkMode(hdc, TRANSPARENT);
        ::SetTextColor(hdc, ::GetSysColor(bActive ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT));
        // The old font is put back before EndPaint, as the device context must not be returned
        // with another one selected.
        auto hOld = ::SelectObject(hdc, ::GetStockObject(DEFAULT_GUI_FONT));
        wchar_t szText[MAX_PATH] = {};
        ::GetWindowTextW(hWnd, szText, MAX_PATH);
        rc.left += 4;
        ::DrawTextW(hdc, szText, -1, &rc, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_PATH_ELLIPSIS);
        ::SelectObject(hdc, hOld);
        ::EndPaint(hWnd, &ps);
        return 0;
    }
    return ::DefWindowProcW(hWnd, uMsg, wParam, lParam);
}
