#pragma once
// A path field with a "..." button that picks a file with the open-file
// dialog. It takes the place, the size and the control id of an edit of a
// dialog; reading the dialog item's text gives the path.
#include "window/Window.h"

#include <string>

class CPathEditCtrl : public CWindow {
public:
    enum : int { kIdEdit = 1002, kIdBrowse = 1001 };
    static constexpr wchar_t kClassName[] = L"WTL_PathEditCtrl";

    // The path, always the inner edit's text.
    std::wstring m_strPath;
    // The open-file dialog's filter: its parts separated by zero characters,
    // ending in two.
    std::wstring m_strFilter;

    CPathEditCtrl() = default;
    ~CPathEditCtrl();
    CPathEditCtrl(const CPathEditCtrl&) = delete;
    CPathEditCtrl& operator=(const CPathEditCtrl&) = delete;

    // Creates the control over the edit and destroys the edit (also when the
    // control cannot be created). The control's window, or null.
    HWND ReplaceEdit(HWND hEdit);
    // Every line feed of the text becomes a zero character.
    void SetFilter(const wchar_t* pszFilter);
    // The open-file dialog; the chosen file becomes the path.
    void OnBrowse();

private:
    static LRESULT CALLBACK WindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
    LRESULT Dispatch(UINT uMsg, WPARAM wParam, LPARAM lParam);
    bool CreateChildren(DWORD dwEditStyle, DWORD dwEditExStyle, int cx, int cy, HFONT hFont);

    HWND m_hEdit = nullptr;
};
