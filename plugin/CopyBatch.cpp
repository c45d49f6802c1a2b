#include "plugin/CopyBatch.h"

#include "res/StringIds.h"
#include "ui/AskTextDlg.h"
#include "ui/Strings.h"

#include <cwctype>

void CCopyBatch::End() noexcept
{
    for (auto& entry : m_Passwords) {
        if (entry.second)
            WipeText(*entry.second);
    }
    m_Passwords.clear();
    m_bOpen = false;
}

std::optional<std::wstring> CCopyBatch::Password(HWND hOwner, const std::wstring& account)
{
    std::wstring key = account;
    for (wchar_t& c : key)
        c = static_cast<wchar_t>(std::towlower(c));
    auto found = m_Passwords.find(key);
    if (found != m_Passwords.end())
        return found->second;
    CAskTextDlg dialog(FormatResString(IDS_ASK_PASSWORD, account), L"", true);
    std::optional<std::wstring> answer;
    if (dialog.DoModal(hOwner) == IDOK)
        answer = dialog.m_strText;
    m_Passwords[key] = answer;
    return answer;
}
