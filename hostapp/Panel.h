#pragma once
// One panel of the host program: a caption line naming its folder, a column
// header and the file list, nested in the window classes the file manager
// uses, showing a local folder or a folder of the plugin.
#include <windows.h>
#include <string>
#include <vector>

class CHostFrame;

struct PanelEntry {
    WIN32_FIND_DATAW fd{};
    HICON hIcon = nullptr;
    bool bDestroyIcon = false;
    bool bSelected = false;

    bool IsFolder() const noexcept { return (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }
    bool IsParent() const noexcept;
};

class CPanel {
public:
    CPanel(CHostFrame& frame, int nSide) : m_Frame(frame), m_nSide(nSide) {}
    ~CPanel() { ClearEntries(); }
    CPanel(const CPanel&) = delete;
    CPanel& operator=(const CPanel&) = delete;

    // The list is a child of the main window, the rest nests in the panel.
    bool CreateList(HWND hMain, int nId);
    bool CreatePanel(HWND hMain);
    void Layout(int x, int y, int cx, int cyList);

    // A folder of the plugin ("\", "\SERVER1") or a local folder ("C:\x\").
    void ShowPlugin(const std::wstring& strPath);
    void ShowLocal(const std::wstring& strFolder);
    void Reread();
    void ClearEntries();

    // Entries marked with Insert or the space bar, else the one under the
    // cursor; never "..".
    std::vector<const PanelEntry*> ActedOn() const;
    // Their names, CR LF between them.
    std::wstring SelectedNames() const;
    int CursorIndex() const;
    void SetCursor(int nIndex);
    void ToggleMark(int nIndex);

    // What the keys of the file list do.
    void Open(bool bProperties);
    void GoToParent();
    void CopyToOther();
    void DeleteActedOn();

    void Focus() const { ::SetFocus(m_hList); }
    void DrawItem(const DRAWITEMSTRUCT& item) const;

    bool m_bPlugin = false;
    // The file filter; folders are shown whatever it says.
    std::wstring m_strFilter = L"*.*";
    std::wstring m_strPath;
    std::vector<PanelEntry> m_Entries;
    HWND m_hList = nullptr;
    HWND m_hPanel = nullptr;
    HWND m_hTabs = nullptr;
    HWND m_hCaption = nullptr;
    HWND m_hHeader = nullptr;

private:
    CHostFrame& m_Frame;
    int m_nSide;

    // The host path of an entry of a plugin folder.
    std::wstring RemotePath(const std::wstring& name) const;
    void ReadPlugin();
    void ReadLocal();
    void Fill(const std::wstring& strKeepCursor, const std::vector<std::wstring>& marked);
    void UpdateCaption();
    // Name, Size, Date, and in a plugin's panel the plugin's columns.
    void UpdateHeader();
    bool ShowsContentColumns() const;
    bool m_bHeaderHasContent = false;
    bool Passes(const WIN32_FIND_DATAW& fd) const;
    bool OnKey(WPARAM wKey, bool bAlt);
    static LRESULT CALLBACK ListProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK TabsProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK CaptionProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);

    friend class CHostFrame;
    static bool RegisterClasses(HINSTANCE hInstance);
};
