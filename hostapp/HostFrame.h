#pragma once
// The main window of the host program: class "TTOTAL_CMD", two panels side
// by side (a local folder on the left, the plugin on the right) and a
// command line, and the host's command message that the plugin sends.
#include "hostapp/ContentColumns.h"
#include "hostapp/Panel.h"
#include "hostapp/PluginModule.h"

#include <memory>
#include <string>

class CHostFrame {
public:
    CHostFrame();
    ~CHostFrame();
    CHostFrame(const CHostFrame&) = delete;
    CHostFrame& operator=(const CHostFrame&) = delete;

    // Creates the window, then loads the plugin (which finds the window as
    // it loads) and lists both panels; false when the plugin cannot be
    // loaded (the window is then gone again).
    // `bAnsi`: the plugin is called through its 8-bit entry points only.
    bool Create(const std::wstring& strModule, const std::wstring& strPluginPath, const std::wstring& strLocalFolder,
                int nShow = SW_SHOW, bool bAnsi = false);
    // Unloads the plugin first, so that it lets go of the window, then
    // destroys the window. Called once the message loop has ended (closing
    // the window ends the loop): the plugin's own code must not be on the
    // stack when it is unloaded.
    void Close();

    CPanel& Left() { return *m_pLeft; }
    CPanel& Right() { return *m_pRight; }
    CPanel& Active() { return m_nActive == 0 ? *m_pLeft : *m_pRight; }
    CPanel& Other(const CPanel& panel) { return &panel == m_pLeft.get() ? *m_pRight : *m_pLeft; }
    void SetActive(const CPanel& panel);
    // The file filter of both panels ("*.*", "*.exe", "*.txt;*.log"), as the
    // captions name it; both are read again.
    void SetFilter(const std::wstring& strFilter);

    CPluginModule m_Plugin;
    // The plugin's default view, the columns of its panels.
    CContentColumns m_Columns;
    std::wstring m_strRootName;
    HWND m_hWnd = nullptr;
    HWND m_hCommandLine = nullptr;

    static bool RegisterClasses(HINSTANCE hInstance);

private:
    std::unique_ptr<CPanel> m_pLeft;
    std::unique_ptr<CPanel> m_pRight;
    int m_nActive = 1;

    void Layout();
    LRESULT OnHostCommand(WPARAM wCommand);
    static LRESULT CALLBACK WndProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
};

// The host's window class names, as the plugin looks for them.
inline constexpr wchar_t kHostMainClass[] = L"TTOTAL_CMD";
inline constexpr wchar_t kHostListClass[] = L"TMyListBox";
inline constexpr wchar_t kHostPanelClass[] = L"TMyPanel";
inline constexpr wchar_t kHostTabClass[] = L"TMyTabControl";
inline constexpr wchar_t kHostHeaderClass[] = L"THeaderClick";
