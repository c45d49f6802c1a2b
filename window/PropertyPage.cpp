/*
 * Describes a property sheet page to the system and routes its messages to virtual handlers.
 * Describe puts the object into the page's lParam; DialogProc takes it back out at WM_INITDIALOG,
 * and DispatchToObject passes messages on to Dispatch. Sheet notifications go to OnSheetNotify and
 * its handlers, the controls' own to OnNotify, and their answers return through Result.
 */
#include "window/PropertyPage.h"

#include "window/DialogProc.h"

namespace {
constexpr wchar_t kSelfProperty[] = L"CorvelPropertyPage";
}

PROPSHEETPAGEW CPropertyPage::Describe(HINSTANCE hInstance) noexcept
{
    PROPSHEETPAGEW page{};
    page.dwSize = sizeof(page);
    page.dwFlags = PSP_DEFAULT;
    page.hInstance = hInstance;
    page.pszTemplate = MAKEINTRESOURCEW(m_uTemplateId);
    page.pfnDlgProc = DialogProc;
    // The description holds bare pointers to this object and, below, to its title text: the object
    // must outlive the page, and the title must not change before the sheet has read it.
    page.lParam = reinterpret_cast<LPARAM>(this);
    if (!m_strTitle.empty()) {
        page.dwFlags |= PSP_USETITLE;
        page.pszTitle = m_strTitle.c_str();
    }
    return page;
}

void CPropertyPage::SetModified(BOOL bChanged) const noexcept
{
    HWND hSheet = GetSheet();
    if (hSheet)
        ::SendMessageW(hSheet, bChanged ? PSM_CHANGED : PSM_UNCHANGED, reinterpret_cast<WPARAM>(m_hWnd), 0);
}

INT_PTR CALLBACK CPropertyPage::DialogProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    // The sheet passes its copy of the page's description.
    CPropertyPage* init = nullptr;
    if (uMsg == WM_INITDIALOG && lParam)
        init = reinterpret_cast<CPropertyPage*>(reinterpret_cast<const PROPSHEETPAGEW*>(lParam)->lParam);
    return corvel::DispatchToObject(hWnd, uMsg, wParam, lParam, kSelfProperty, init);
}

INT_PTR CPropertyPage::Result(LRESULT lResult) const noexcept
{
    ::SetWindowLongPtrW(m_hWnd, DWLP_MSGRESULT, lResult);
    return TRUE;
}

INT_PTR CPropertyPage::Dispatch(UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    switch (uMsg) {
    case WM_INITDIALOG: {
        m_bInitialising = true;
        // The destructor clears the flag on every way out, including an exception from
        // OnInitDialog, which DispatchToObject catches further up.
        struct Done {
            bool& flag;
            ~Done() { flag = false; }
        } done{m_bInitialising};
        return OnInitDialog();
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == IDCANCEL && !GetDlgItem(IDCANCEL))
            return ForwardCancel();
        return OnCommand(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam));
    case WM_NOTIFY: {
        auto* header = reinterpret_cast<NMHDR*>(lParam);
        if (!header)
            return FALSE;
        LRESULT lResult = 0;
        // The PSN codes count downwards from PSN_FIRST, so the first is the largest: PSN_APPLY is
        // PSN_FIRST - 2 and falls inside. A code in this range does not reach OnNotify.
        if (header->code <= PSN_FIRST && header->code >= PSN_LAST)
            return OnSheetNotify(*header, lResult) ? Result(lResult) : FALSE;
        if (!OnNotify(static_cast<int>(wParam), header, lResult))
            return FALSE;
        return Result(lResult);
    }
    case WM_DESTROY:
        OnDestroy();
        return FALSE;
    default: {
        LRESULT lResult = 0;
        if (!OnMessage(uMsg, wParam, lParam, lResult))
            return FALSE;
        return Result(lResult);
    }
    }
}

BOOL CPropertyPage::ForwardCancel() const noexcept
{
    // Esc in a multi-line field closes the page as if it were a dialog of
    // its own (WM_CLOSE, then IDCANCEL); the Cancel is the sheet's.
    HWND hSheet = GetSheet();
    // Posted, not sent, so the page finishes this message before the sheet acts on the Cancel.
    if (HWND hCancel = hSheet ? ::GetDlgItem(hSheet, IDCANCEL) : nullptr; hCancel && ::IsWindowEnabled(hCancel))
        ::PostMessageW(hSheet, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(hCancel));
    return TRUE;
}

bool CPropertyPage::OnSheetNotify(const NMHDR& header, LRESULT& lResult)
{
    // Only the sheet or the page itself counts as sender; a control's notification with a code in
    // this range stays unhandled.
    if (header.hwndFrom != GetSheet() && header.hwndFrom != m_hWnd)
        return false;
    switch (header.code) {
    case PSN_APPLY:
        lResult = OnApply();
        return true;
    case PSN_SETACTIVE:
        lResult = OnSetActive();
        return true;
    case PSN_KILLACTIVE:
        lResult = OnKillActive();
        return true;
    case PSN_QUERYCANCEL:
        lResult = OnQueryCancel();
        return true;
    case PSN_RESET:
        OnReset();
        return true;
    default:
        return false;
    }
}
