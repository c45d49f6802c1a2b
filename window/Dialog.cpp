/*
 * Runs modal dialogs, from a resource or from memory, and turns their raw messages into virtual
 * calls. Both DoModal variants pass `this` as the creation parameter; DialogProc receives it with
 * WM_INITDIALOG, and DispatchToObject ties it to the window and calls Dispatch. The base handlers
 * close the dialog on OK or Cancel and leave the rest to the system.
 */
#include "window/Dialog.h"

#include "window/DialogProc.h"
#include "window/VisualStyles.h"

namespace {
constexpr wchar_t kSelfProperty[] = L"CorvelDialog";
}

INT_PTR CDialog::DoModal(HINSTANCE hInstance, UINT uTemplateId, HWND hOwner)
{
    CVisualStyles styles(hInstance);
    return ::DialogBoxParamW(hInstance, MAKEINTRESOURCEW(uTemplateId), hOwner, DialogProc,
                             reinterpret_cast<LPARAM>(this));
}

INT_PTR CDialog::DoModalIndirect(HINSTANCE hInstance, const void* pTemplate, HWND hOwner)
{
    CVisualStyles styles(hInstance);
    return ::DialogBoxIndirectParamW(hInstance, static_cast<LPCDLGTEMPLATEW>(pTemplate), hOwner, DialogProc,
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
    // Only at WM_INITDIALOG is lParam the object; messages that arrive earlier, such as
    // WM_SETFONT, find no property and get FALSE.
    auto* init = uMsg == WM_INITDIALOG ? reinterpret_cast<CDialog*>(lParam) : nullptr;
    return corvel::DispatchToObject(hWnd, uMsg, wParam, lParam, kSelfProperty, init);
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
        // For a notification the return value only says whether it was handled, so the result
        // itself goes through DWLP_MSGRESULT.
        if (!OnNotify(static_cast<int>(wParam), reinterpret_cast<NMHDR*>(lParam), lResult))
            return FALSE;
        ::SetWindowLongPtrW(m_hWnd, DWLP_MSGRESULT, lResult);
        return TRUE;
    }
    case WM_DESTROY:
        OnDestroy();
        return FALSE;
    default: {
        LRESULT lResult = 0;
        if (!OnMessage(uMsg, wParam, lParam, lResult))
            return FALSE;
        ::SetWindowLongPtrW(m_hWnd, DWLP_MSGRESULT, lResult);
        return TRUE;
    }
    }
}
