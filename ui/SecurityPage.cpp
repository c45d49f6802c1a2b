#include "ui/SecurityPage.h"

#include "platform/ErrorCode.h"
#include "res/StringIds.h"
#include "res/resource.h"
#include "service/ServiceManager.h"
#include "service/ServiceSecurity.h"
#include "ui/SecurityEditor.h"
#include "ui/Strings.h"

#include <commctrl.h>

namespace {

constexpr int kSddlControls[] = {IDC_SEC_SDDL_LABEL, IDC_SEC_SDDL};

void Show(HWND hDlg, int nId, bool bShow) { ::ShowWindow(::GetDlgItem(hDlg, nId), bShow ? SW_SHOW : SW_HIDE); }

// One line an item, in a list of one column as wide as its longest line.
void ShowLines(HWND hList, const std::vector<std::wstring>& lines)
{
    ::SendMessageW(hList, LVM_DELETEALLITEMS, 0, 0);
    if (::SendMessageW(hList, LVM_GETCOLUMNWIDTH, 0, 0) == 0) {
        LVCOLUMNW column{};
        column.mask = LVCF_WIDTH;
        column.cx = 100;
        ::SendMessageW(hList, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&column));
    }
    for (size_t i = 0; i < lines.size(); ++i) {
        std::wstring text = lines[i];
        LVITEMW item{};
        item.mask = LVIF_TEXT;
        item.iItem = static_cast<int>(i);
        item.pszText = text.data();
        ::SendMessageW(hList, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    }
    ::SendMessageW(hList, LVM_SETCOLUMNWIDTH, 0, LVSCW_AUTOSIZE);
}

} // namespace

CSecurityPage::CSecurityPage(CServiceInfo* pService) : CServicePage(IDD_SECURITY_PAGE, pService) {}

BOOL CSecurityPage::OnInitDialog()
{
    LocalizeDialog(m_hWnd);
    SetupColumns();
    {
        CManagerSession session(Computer(), GENERIC_READ);
        if (!session) {
            m_dwReadError = corvel::LastFailureCode();
        } else {
            m_dwReadError = corvel::QueryServiceSecurity(session.Handle(), m_pService->m_strName.c_str(), m_Read);
            corvel::QueryExtendedConfig(session.Handle(), m_pService->m_strName.c_str(), m_Extended);
        }
    }
    m_Current = m_Read;
    m_bEditor = m_dwReadError == 0 && HasSecurityEditor();
    Show(m_hWnd, IDC_SEC_EDIT, m_bEditor);
    for (int nId : kSddlControls)
        Show(m_hWnd, nId, !m_bEditor);
    if (m_dwReadError) {
        // Nothing that could be taken for the service's permissions.
        for (int nId : kSddlControls)
            ::EnableWindow(GetDlgItem(nId), FALSE);
    } else if (!m_bEditor) {
        corvel::SddlFromDescriptor(m_Read, corvel::kOwnerAndAccess, m_strShownSddl);
        SetDlgItemText(IDC_SEC_SDDL, m_strShownSddl.c_str());
    }
    ShowDescriptor();
    ShowStartReasons();
    return TRUE;
}

void CSecurityPage::SetupColumns()
{
    HWND hList = GetDlgItem(IDC_SEC_LIST);
    ListView_SetExtendedListViewStyle(hList, LVS_EX_FULLROWSELECT);
    // Widths in dialog units, so that they grow with the font and the DPI.
    RECT units = {0, 0, 74, 0};
    ::MapDialogRect(m_hWnd, &units);
    const int nAccount = units.right;
    units = {0, 0, 46, 0};
    ::MapDialogRect(m_hWnd, &units);
    const int nAccess = units.right;
    RECT client{};
    ::GetClientRect(hList, &client);
    const int nRights = std::max<int>(client.right - nAccount - nAccess - ::GetSystemMetrics(SM_CXVSCROLL), nAccess);
    const UINT ids[] = {IDS_SEC_COL_ACCOUNT, IDS_SEC_COL_ACCESS, IDS_SEC_COL_RIGHTS};
    const int widths[] = {nAccount, nAccess, nRights};
    for (int i = 0; i < 3; ++i) {
        std::wstring text = LoadResString(ids[i]);
        LVCOLUMNW column{};
        column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
        column.pszText = text.data();
        column.cx = widths[i];
        column.iSubItem = i;
        ::SendMessageW(hList, LVM_INSERTCOLUMNW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&column));
    }
}

std::wstring CSecurityPage::AccountName(PSID pSid)
{
    const std::wstring key = corvel::SidText(pSid);
    auto it = m_Names.find(key);
    if (it != m_Names.end())
        return it->second;
    // As the service's computer names the account, in its language.
    wchar_t name[256] = {}, domain[256] = {};
    DWORD cchName = 256, cchDomain = 256;
    SID_NAME_USE use{};
    std::wstring text;
    if (::LookupAccountSidW(Computer(), pSid, name, &cchName, domain, &cchDomain, &use)) {
        text = domain[0] ? std::wstring(domain) + L"\\" + name : std::wstring(name);
    }
    m_Names[key] = text;
    return text;
}

void CSecurityPage::ShowDescriptor()
{
    m_Rows = SecurityRows(m_Current, [this](PSID pSid) { return AccountName(pSid); });
    HWND hList = GetDlgItem(IDC_SEC_LIST);
    ::SendMessageW(hList, LVM_DELETEALLITEMS, 0, 0);
    for (size_t i = 0; i < m_Rows.size(); ++i) {
        std::wstring* texts[] = {&m_Rows[i].account, &m_Rows[i].access, &m_Rows[i].rights};
        LVITEMW item{};
        item.mask = LVIF_TEXT;
        item.iItem = static_cast<int>(i);
        item.pszText = texts[0]->data();
        const int nIndex =
            static_cast<int>(::SendMessageW(hList, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
        for (int n = 1; n < 3; ++n) {
            LVITEMW sub{};
            sub.iSubItem = n;
            sub.pszText = texts[n]->data();
            ::SendMessageW(hList, LVM_SETITEMTEXTW, static_cast<WPARAM>(nIndex), reinterpret_cast<LPARAM>(&sub));
        }
    }
    ShowRisk();
}

void CSecurityPage::ShowRisk()
{
    std::vector<std::wstring> lines;
    if (m_dwReadError) {
        lines.push_back(FormatResString(IDS_SEC_UNREAD, FormatErrorText(m_dwReadError)));
    } else {
        std::vector<corvel::WeakGrant> grants = corvel::WeakServiceGrants(m_Current);
        if (!grants.empty()) {
            std::wstring accounts;
            for (const corvel::WeakGrant& grant : grants) {
                corvel::SecurityBlock sid = grant.sidBytes;
                std::wstring name = sid.empty() ? std::wstring() : AccountName(sid.data());
                if (!accounts.empty())
                    accounts += L", ";
                accounts += name.empty() ? grant.sid : name;
            }
            lines.push_back(FormatResString(IDS_RISK_WEAK, accounts));
        }
    }
    DWORD dwRisk = 0, dwProgramError = 0;
    std::wstring firstTried;
    if (m_pHost && m_pService && m_pHost->ListedPathRisk(*m_pService, dwRisk, dwProgramError, firstTried)) {
        if (dwRisk & corvel::kRiskUnquotedPath)
            lines.push_back(FormatResString(IDS_RISK_UNQUOTED, firstTried));
        if (dwRisk & corvel::kRiskWritableProgram)
            lines.push_back(LoadResString(IDS_RISK_WRITABLE));
        if (dwProgramError)
            lines.push_back(FormatResString(IDS_RISK_PROGRAM_UNREAD, FormatErrorText(dwProgramError)));
    }
    if (lines.empty())
        lines.push_back(LoadResString(IDS_RISK_NONE));
    ShowLines(GetDlgItem(IDC_SEC_RISK), lines);
}

void CSecurityPage::ShowStartReasons() { ShowLines(GetDlgItem(IDC_SEC_START), StartReasonLines(m_Extended)); }

BOOL CSecurityPage::OnCommand(WORD wId, WORD wNotifyCode, HWND)
{
    if (wId == IDC_SEC_EDIT && wNotifyCode == BN_CLICKED) {
        bool bChanged = false;
        if (EditServiceSecurity(GetSheet(), Computer(), m_pService->m_strDisplayName, m_Current, bChanged) &&
            bChanged) {
            ShowDescriptor();
            MarkChanged();
        }
        return TRUE;
    }
    if (wId == IDC_SEC_SDDL && wNotifyCode == EN_CHANGE) {
        MarkChanged();
        return TRUE;
    }
    return FALSE;
}

bool CSecurityPage::Apply()
{
    if (!m_bModified || m_dwReadError)
        return true;
    if (!m_bEditor) {
        const std::wstring text = GetDlgItemText(IDC_SEC_SDDL);
        // The text as shown stands for the descriptor as read.
        if (text == m_strShownSddl) {
            m_bModified = false;
            return true;
        }
        corvel::SecurityBlock parsed;
        if (DWORD dwError = corvel::DescriptorFromSddl(text, parsed)) {
            ShowError(dwError);
            return false;
        }
        m_Current = std::move(parsed);
    }
    DWORD dwResult = 0;
    {
        CManagerSession session(Computer(), GENERIC_READ);
        dwResult = session ? corvel::ChangeServiceSecurity(session.Handle(), m_pService->m_strName.c_str(), m_Read,
                                                           m_Current)
                           : corvel::LastFailureCode();
    }
    if (dwResult) {
        ShowError(dwResult);
        return false;
    }
    m_Read = m_Current;
    if (!m_bEditor)
        corvel::SddlFromDescriptor(m_Read, corvel::kOwnerAndAccess, m_strShownSddl);
    m_bModified = false;
    ShowDescriptor();
    return true;
}
