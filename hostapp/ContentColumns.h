#pragma once
// The plugin's default view, as the file manager shows it beside the name:
// the fields FsContentGetDefaultView names, their headers and widths, and
// each cell's text through FsContentGetValueW (FsContentGetValue for a host
// that calls the 8-bit entry points).
#include <windows.h>

#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

struct ContentColumn {
    std::wstring header;
    int nField = -1;
    // In the host's pixels at 96 DPI.
    int cxWidth = 100;
};

class CContentColumns {
public:
    CContentColumns();
    ~CContentColumns();
    CContentColumns(const CContentColumns&) = delete;
    CContentColumns& operator=(const CContentColumns&) = delete;

    // Reads the view of `hModule`; no column when the module has no content
    // interface or names a field it does not declare.
    void Read(HMODULE hModule, bool bAnsi);
    // Before the module goes: the cells being read are stopped and their
    // thread ends.
    void Clear() noexcept;
    const std::vector<ContentColumn>& Columns() const noexcept { return m_Columns; }
    // The name column's width the view asks for, at 96 DPI.
    int NameWidth() const noexcept { return m_cxName; }
    // The cell of `strRemote` (the plugin's path of an entry) in the column;
    // empty when the plugin has no value for it. As the file manager does, a
    // cell the plugin delays (ft_delayed) is asked for again on a thread of
    // its own, and `hRepaint` is repainted when it has come.
    std::wstring Cell(const std::wstring& strRemote, const ContentColumn& column, HWND hRepaint = nullptr) const;
    // A panel leaves its folder or lists it again: the delayed cells still
    // being read are stopped (FsContentStopGetValue) and forgotten.
    void Forget(const std::wstring& strFolder);
    // Delayed cells are still being read.
    bool Pending() const;

private:
    struct Request {
        std::wstring path;
        int nField;
        HWND hRepaint;
    };
    using StopWFn = void(__stdcall*)(WCHAR*);
    using StopFn = void(__stdcall*)(char*);
    StopWFn m_pStopW = nullptr;
    StopFn m_pStop = nullptr;
    HMODULE m_hModule = nullptr;
    // The delayed cells: asked for while painting, read on their thread.
    mutable CRITICAL_SECTION m_cs;
    HANDLE m_hWork = nullptr; // set while requests wait
    mutable HANDLE m_hThread = nullptr;
    volatile LONG m_nGeneration = 0;
    bool m_bQuit = false;
    mutable bool m_bThreadDone = false;
    mutable std::deque<Request> m_Queue;
    std::map<std::pair<std::wstring, int>, std::wstring> m_Delayed;
    int Ask(const std::wstring& strRemote, int nField, int nFlags, char* pValue) const;
    static DWORD WINAPI DelayedThread(void* pSelf);
    void RunDelayed();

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
