#pragma once
// A modal dialog: one static procedure stores the object at WM_INITDIALOG and
// hands each message to a small virtual handler. No exception leaves it.
#include "window/DialogProc.h"
#include "window/Window.h"

class CDialog : public CWindow {
public:
    CDialog() = default;
    virtual ~CDialog() = default;
    CDialog(const CDialog&) = delete;
    CDialog& operator=(const CDialog&) = delete;

    // From a dialog resource of `hInstance`.
    INT_PTR DoModal(HINSTANCE hInstance, UINT uTemplateId, HWND hOwner);
    // From a template built in memory (DLGTEMPLATE or DLGTEMPLATEEX).
    INT_PTR DoModalIndirect(HINSTANCE hInstance, const void* pTemplate, HWND hOwner);
    BOOL EndDialog(INT_PTR nResult) const noexcept { return ::EndDialog(m_hWnd, nResult); }

protected:
    // TRUE lets the system set the focus.
    virtual BOOL OnInitDialog() { return TRUE; }
    // TRUE when handled.
    virtual BOOL OnCommand(WORD wId, WORD wNotifyCode, HWND hControl);
    virtual BOOL OnNotify(int nId, NMHDR* pHeader, LRESULT& lResult);
    // Any other message: TRUE when handled, with its result in lResult.
    virtual BOOL OnMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult);
    virtual void OnDestroy() {}

private:
    template <class T> friend INT_PTR corvel::DispatchToObject(HWND, UINT, WPARAM, LPARAM, const wchar_t*, T*) noexcept;
    static INT_PTR CALLBACK DialogProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
    INT_PTR Dispatch(UINT uMsg, WPARAM wParam, LPARAM lParam);
};
