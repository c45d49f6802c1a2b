#include "ui/AskTextDlg.h"

#include "res/StringIds.h"
#include "res/resource.h"
#include "ui/Strings.h"

#include <utility>
#include <vector>

void WipeText(std::wstring& text) noexcept
{
    if (!text.empty())
        ::SecureZeroMemory(text.data(), text.size() * sizeof(wchar_t));
    text.clear();
}

CAskTextDlg::CAskTextDlg(std::wstring strPrompt, std::wstring strText, bool bPassword)
    : m_strText(std::move(strText)), m_strPrompt(std::move(strPrompt)), m_bPassword(bPassword)
{
}

CAskTextDlg::~CAskTextDlg()
{
    if (m_bPassword)
        WipeText(m_strText);
}

INT_PTR CAskTextDlg::DoModal(HWND hOwner) { return CDialog::DoModal(ResourceInstance(), IDD_ASK_TEXT, hOwner); }

BOOL CAskTextDlg::OnInitDialog()
{
    ::SetWindowTextW(m_hWnd, kCaption);
    SetDlgItemText(IDC_ASK_TEXT_PROMPT, m_strPrompt.c_str());
    SetDlgItemText(IDOK, LoadResString(IDS_ASK_OK).c_str());
    SetDlgItemText(IDCANCEL, LoadResString(IDS_ASK_CANCEL).c_str());
    HWND hField = GetDlgItem(IDC_ASK_TEXT_FIELD);
    if (m_bPassword)
        ::SendMessageW(hField, EM_SETPASSWORDCHAR, 0x25CF, 0);
    ::SetWindowTextW(hField, m_strText.c_str());
    CenterWindow(::GetWindow(m_hWnd, GW_OWNER));
    ::SetFocus(hField);
    ::SendMessageW(hField, EM_SETSEL, 0, -1);
    return FALSE;
}

BOOL CAskTextDlg::OnCommand(WORD wId, WORD wNotifyCode, HWND hControl)
{
    if (wId == IDOK && wNotifyCode == 0) {
        HWND hField = GetDlgItem(IDC_ASK_TEXT_FIELD);
        const int length = ::GetWindowTextLengthW(hField);
        std::vector<wchar_t> buffer(static_cast<size_t>(length) + 1, L'\0');
        ::GetWindowTextW(hField, buffer.data(), length + 1);
        if (m_bPassword)
            WipeText(m_strText);
        m_strText.assign(buffer.data());
        ::SecureZeroMemory(buffer.data(), buffer.size() * sizeof(wchar_t));
    }
    return CDialog::OnCommand(wId, wNotifyCode, hControl);
}
