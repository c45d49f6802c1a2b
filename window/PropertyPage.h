#pragma once
// One page of a property sheet, on a dialog template of a module: one static
// procedure stores the object at WM_INITDIALOG and hands each message to a
// small virtual handler; the sheet's notifications go to their own handlers.
// No exception leaves it.
#include "window/DialogProc.h"
#include "window/Window.h"

#include <commctrl.h>
#include <string>

class CPropertyPage : public CWindow {
public:
    explicit CPropertyPage(UINT uTemplateId) noexcept : m_uTemplateId(uTemplateId) {}
    virtual ~CPropertyPage() = default;
    CPropertyPage(const CPropertyPage&) = delete;
    CPropertyPage& operator=(const CPropertyPage&) = delete;

    UINT TemplateId() const noexcept { return m_uTemplateId; }
    // The tab title; empty keeps the template's caption.
    void SetTitle(const std::wstring& strTitle) { m_strTitle = strTitle; }
    const std::wstring& Title() const noexcept { return m_strTitle; }

    // The platform's description of the page, on the template of hInstance.
    // The page object must outlive the sheet it is shown in.
    PROPSHEETPAGEW Describe(HINSTANCE hInstance) noexcept;

    HWND GetSheet() const noexcept { return ::GetParent(m_hWnd); }
    // Enables (or, with FALSE, takes back) the sheet's Apply for this page.
    void SetModified(BOOL bChanged = TRUE) const noexcept;
    // True while WM_INITDIALOG is being handled: the fields being filled are
    // not the user's edits.
    bool IsInitialising() const noexcept { return m_bInitialising; }

protected:
    // TRUE lets the system set the focus.
    virtual BOOL OnInitDialog() { return TRUE; }
    // TRUE when handled.
    virtual BOOL OnCommand(WORD, WORD, HWND) { return FALSE; }
    // Notifications other than the sheet's.
    virtual BOOL OnNotify(int, NMHDR*, LRESULT&) { return FALSE; }
    // Any other message: TRUE when handled, with its result in lResult.
    virtual BOOL OnMessage(UINT, WPARAM, LPARAM, LRESULT&) { return FALSE; }
    virtual void OnDestroy() {}

    // The sheet's notifications, with the platform's default answers.
    // PSNRET_NOERROR, PSNRET_INVALID or PSNRET_INVALID_NOCHANGEPAGE.
    virtual LRESULT OnApply() { return PSNRET_NOERROR; }
    // 0 shows the page.
    virtual LRESULT OnSetActive() { return 0; }
    // FALSE lets the page be left.
    virtual LRESULT OnKillActive() { return FALSE; }
    // FALSE lets the sheet be cancelled.
    virtual LRESULT OnQueryCancel() { return FALSE; }
    virtual void OnReset() {}

private:
    template <class T> friend INT_PTR corvel::DispatchToObject(HWND, UINT, WPARAM, LPARAM, const wchar_t*, T*) noexcept;
    static INT_PTR CALLBACK DialogProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
    INT_PTR Dispatch(UINT uMsg, WPARAM wParam, LPARAM lParam);
    INT_PTR Result(LRESULT lResult) const noexcept;
    // The sheet's notification, taken only from this page's own sheet (or the
    // page itself): another window cannot make the page apply.
    bool OnSheetNotify(const NMHDR& header, LRESULT& lResult);
    // IDCANCEL on a page, which has no Cancel button: the sheet's Cancel.
    BOOL ForwardCancel() const noexcept;

    UINT m_uTemplateId;
    std::wstring m_strTitle;
    bool m_bInitialising = false;
};
