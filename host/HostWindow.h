#pragma once
// The plugin's hold on the host's main window.
#include <windows.h>
#include <string>

class CHostWindow {
public:
    CHostWindow() = default;
    ~CHostWindow();
    CHostWindow(const CHostWindow&) = delete;
    CHostWindow& operator=(const CHostWindow&) = delete;

    // Remembers the root name that identifies the plugin's panel and takes
    // hold of the host window, when there is one.
    void Attach(HWND hHostWnd, const char* pszRootName);
    void Detach();

    HWND m_hHostWnd = nullptr;
    std::string m_strRootName;
};
