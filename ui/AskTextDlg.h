#pragma once
// Asks for one text: a prompt, a field (hidden as it is typed for a
// password), OK and Cancel.
#include "window/Dialog.h"

#include <string>

class CAskTextDlg : public CDialog {
public:
    // `strPrompt` carries its mnemonic (&).
    CAskTextDlg(std::wstring strPrompt, std::wstring strText, bool bPassword);
    ~CAskTextDlg() override;

    // IDOK with the text typed, IDCANCEL otherwise.
    INT_PTR DoModal(HWND hOwner);
    // The text; a password is wiped when the dialog object ends.
    std::wstring m_strText;

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WORD wId, WORD wNotifyCode, HWND hControl) override;

private:
    std::wstring m_strPrompt;
    bool m_bPassword;
};

// Wipes a text that held a secret before its memory is given back.
void WipeText(std::wstring& text) noexcept;
