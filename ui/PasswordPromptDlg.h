#pragma once
// Asks for the password of a computer's user when no password store holds
// it: once per computer in a session. The password is never shown, and the
// dialog's buffers are wiped when it ends.
#include "window/Dialog.h"

#include <string>

class CPasswordPromptDlg : public CDialog {
public:
    CPasswordPromptDlg(const wchar_t* pszComputer, const wchar_t* pszUser, wchar_t* szPassword, int cchPassword);

    // IDOK with the password in the caller's buffer, IDCANCEL otherwise.
    INT_PTR DoModal(HWND hOwner);

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WORD wId, WORD wNotifyCode, HWND hControl) override;

private:
    std::wstring m_strComputer;
    std::wstring m_strUser;
    wchar_t* m_szPassword;
    int m_cchPassword;
};

// The prompt for the computers' logons: true with the password in
// `szPassword` (corvel::kMaxPasswordChars units). Any thread.
bool AskComputerPassword(const wchar_t* pszComputer, const wchar_t* pszUser, wchar_t* szPassword);
