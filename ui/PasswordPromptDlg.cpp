#include "ui/PasswordPromptDlg.h"

#include "res/StringIds.h"
#include "res/resource.h"
#include "service/ComputerLogon.h"
#include "ui/Strings.h"

CPasswordPromptDlg::CPasswordPromptDlg(const wchar_t* pszComputer, const wchar_t* pszUser, wchar_t* szPassword,
                                       int cchPassword)
    : m_strComputer(pszComputer ? pszComputer : L""), m_strUser(pszUser ? pszUser : L""),
      m_szPassword(szPassword), m_cchPassword(cchPassword)
{
}

INT_PTR CPasswordPromptDlg::DoModal(HWND hOwner)
{
    return CDialog::DoModal(ResourceInstance(), IDD_COMPUTER_PASSWORD, hOwner);
}

BOOL CPasswordPromptDlg::OnInitDialog()
{
    CenterWindow(::GetWindow(m_hWnd, GW_OWNER));
    SetDlgItemText(IDC_PASSWORD_PROMPT_TEXT,
                   FormatResString(IDS_PASSWORD_FOR, m_strUser.c_str(), m_strComputer.c_str()).c_str());
    HWND hEdit = GetDlgItem(IDC_PASSWORD_PROMPT_EDIT);
    ::SendMessageW(hEdit, EM_LIMITTEXT, static_cast<WPARAM>(m_cchPassword - 1), 0);
    ::SetFocus(hEdit);
    return FALSE;
}

BOOL CPasswordPromptDlg::OnCommand(WORD wId, WORD wNotifyCode, HWND)
{
    if (wNotifyCode != 0 || (wId != IDOK && wId != IDCANCEL))
        return FALSE;
    if (wId == IDOK)
        ::GetWindowTextW(GetDlgItem(IDC_PASSWORD_PROMPT_EDIT), m_szPassword, m_cchPassword);
    // The edit control's own copy goes before the window does.
    SetDlgItemText(IDC_PASSWORD_PROMPT_EDIT, L"");
    EndDialog(wId);
    return TRUE;
}

bool AskComputerPassword(const wchar_t* pszComputer, const wchar_t* pszUser, wchar_t* szPassword)
{
    try {
        CPasswordPromptDlg dlg(pszComputer, pszUser, szPassword, corvel::kMaxPasswordChars);
        return dlg.DoModal(::GetForegroundWindow()) == IDOK;
    } catch (...) {
        return false;
    }
}
