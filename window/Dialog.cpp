#include "window/Dialog.h"

namespace {
constexpr char kSelfProperty[] = "CorvelDialog";
}

INT_PTR CDialog::DoModal(HINSTANCE hInstance, UINT uTemplateId, HWND hOwner)
{
    return ::DialogBoxParamA(hInstance, MAKEINTRESOURCEA(uTemplateId), hOwner, DialogProc,
                             reinterpret_cast<LPARAM>(this));
}

INT_PTR CDialog::DoModalIndirect(HINSTANCE hInstance, const void* pTemplate, HWND hOwner)
{
    return ::DialogBoxIndirectParamA(hInstance, static_cast<LPCDLGTEMPLATEA>(pTemplate), hOwner, DialogProc,
                                     reinterpret_cast<LPARAM>(this));
}

BOOL CDialog::OnCommand(WORD wId, WORD, HWND)
{
    if (wId == IDOK || wId == IDCANCEL) {
        EndDialog(wId);
        return TRUE;
    }
    return FALSE;
}

BOOL CDialog::OnNotify(int, NMHDR*, LRESULT&) { return FALSE; }
BOOL CDialog::OnMessage(UINT, WPARAM, LPARAM, LRESULT&) { return FALSE; }

INT_PTR CALLBACK CDialog::DialogProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    CDialog* self = nullptr;
    if (uMsg == WM_INITDIALOG) {
        self = reinterpret_cast<CDialog*>(lParam);
        ::SetPropA(hWnd, kSelfProperty, self);
        if (self)
            self->m_hWnd = hWnd;
    } else {
        self = static_cast<CDialog*>(::GetPropA(hWnd, kSelfProperty));
    }
    if (!self)
        return FALSE;
    INT_PTR result = FALSE;
    try {
        result = self->Dispatch(uMsg, wParam, lParam);
    } catch (...) {
        result = FALSE;
    }
    if (uMsg == WM_NCDESTROY) {
        ::RemovePropA(hWnd, kSelfProperty);
        self->m_hWnd = nullptr;
    }
    return result;
}

INT_PTR CDialog::Dispatch(UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    switch (uMsg) {
    case WM_INITDIALOG:
        return OnInitDialog();
    case WM_COMMAND:
        return OnCommand(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam));
    case WM_NOTIFY: {
        LRESULT lResult = 0;
        if (!OnNotify(static_cast<int>(wParam), reinterpret_cast<NMHDR*>(lParam), lResult))
            return FALSE;
        ::SetWindowLongPtrA(m_hWnd, DWLP_MSGRESULT, lResult);
        return TRUE;
    }
    case WM_DESTROY:
        OnDestroy();
        return FALSE;
    default: {
        LRESULT lResult = 0;
        if (!OnMessage(uMsg, wParam, lParam, lResult))
            return FALSE;
        ::SetWindowLongPtrA(m_hWnd, DWLP_MSGRESULT, lResult);
        return TRUE;
    }
    }
}
