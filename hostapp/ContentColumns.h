#pragma once
// The plugin's default view, as the file manager shows it beside the name:
// the fields FsContentGetDefaultView names, their headers and widths, and
// each cell's text through FsContentGetValueW (FsContentGetValue for a host
// that calls the 8-bit entry points).
#include <windows.h>

#include <string>
#include <vector>

struct ContentColumn {
    std::wstring header;
    int nField = -1;
    // In the host's pixels at 96 DPI.
    int cxWidth = 100;
};

class CContentColumns {
public:
    // Reads the view of `hModule`; no column when the module has no content
    // interface or names a field it does not declare.
    void Read(HMODULE hModule, bool bAnsi);
    void Clear() noexcept { m_Columns.clear(); }
    const std::vector<ContentColumn>& Columns() const noexcept { return m_Columns; }
    // The name column's width the view asks for, at 96 DPI.
    int NameWidth() const noexcept { return m_cxName; }
    // The cell of `strRemote` (the plugin's path of an entry) in the column;
    // empty when the plugin has no value for it.
    std::wstring Cell(const std::wstring& strRemote, const ContentColumn& column) const;

private:
    using GetValueFn = int(__stdcall*)(char*, int, int, void*, int, int);
    using GetValueWFn = int(__stdcall*)(WCHAR*, int, int, void*, int, int);
    GetValueFn m_pGetValue = nullptr;
    GetValueWFn m_pGetValueW = nullptr;
    std::vector<ContentColumn> m_Columns;
    int m_cxName = 250;
};

// A file time as the panels show it, in local time: "28.12.2026 23:58".
std::wstring DateTimeText(const FILETIME& ft);

// The view's parts: "\n" (a backslash and an n) between the entries.
std::vector<std::wstring> SplitViewList(const std::wstring& text, wchar_t chSeparator = 0);
