#include "ui/AdvancedPage.h"

#include "config/PluginConfig.h"
#include "platform/OsVersion.h"
#include "res/StringIds.h"
#include "res/resource.h"
#include "service/ServiceManager.h"
#include "ui/AccountPicker.h"
#include "ui/ServiceTexts.h"
#include "ui/Strings.h"

namespace {


constexpr wchar_t kLocalSystem[] = L"LocalSystem";
constexpr wchar_t kLocalService[] = L"NT AUTHORITY\\LocalService";
constexpr wchar_t kNetworkService[] = L"NT AUTHORITY\\NetworkService";

// A secret read from a field: wiped when it goes.
class CSecretText {
public:
    explicit CSecretText(std::wstring strText) : m_strText(std::move(strText)) {}
    ~CSecretText() { ::SecureZeroMemory(m_strText.data(), m_strText.size() * sizeof(wchar_t)); }
    CSecretText(const CSecretText&) = delete;
    CSecretText& operator=(const CSecretText&) = delete;
    const std::wstring& Text() const noexcept { return m_strText; }

private:
    std::wstring m_strText;
};

void ShowPasswordMismatch()
{
    ShowMessageBox(LoadResString(IDS_PASSWORD_MISMATCH), MB_ICONERROR);
}

} // namespace

CAdvancedPage::CAdvancedPage(CServiceInfo* pService) : CServicePage(IDD_ADVANCED_PAGE, pService) {}

bool CAdvancedPage::IsSelected(int nId) const noexcept
{
    return SendDlgItemMessage(nId, BM_GETCHECK) == BST_CHECKED;
}

void CAdvancedPage::FillPlaceholders()
{
    m_bFilling = true;
    SetDlgItemText(IDC_PASSWORD, kPasswordPlaceholder);
    SetDlgItemText(IDC_CONFIRM, kConfirmPlaceholder);
    m_bFilling = false;
    m_bPlaceholders = true;
}

BOOL CAdvancedPage::OnInitDialog()
{
    LocalizeDialog(m_hWnd);
    CServiceInfo& service = *m_pService;
    CManagerSession session(Computer(), GENERIC_READ);
    service.QueryConfig(session.Handle());

    LONG nKind = service.m_nAccountKind;
    m_nInitialKind = nKind;
    m_strInitialAccount = service.m_strStartName;
    int nOption = nKind == kAccountLocalService     ? IDC_LOCAL_SERVICE
                  : nKind == kAccountNetworkService ? IDC_NETWORK_SERVICE
                  : nKind == kAccountOther          ? IDC_THIS_ACCOUNT
                                                    : IDC_LOCAL_SYSTEM;
    ::CheckRadioButton(m_hWnd, IDC_LOCAL_SYSTEM, IDC_NETWORK_SERVICE, nOption);
    // These accounts exist from Windows XP on (the system running the
    // plugin decides, also for a remote computer's services).
    bool bBeforeXp =
        g_OsVersion.dwMajorVersion < 5 || (g_OsVersion.dwMajorVersion == 5 && g_OsVersion.dwMinorVersion == 0);
    if (bBeforeXp) {
        ::EnableWindow(GetDlgItem(IDC_LOCAL_SERVICE), FALSE);
        ::EnableWindow(GetDlgItem(IDC_NETWORK_SERVICE), FALSE);
    }
    if (nKind == kAccountLocalSystem)
        ::CheckDlgButton(m_hWnd, IDC_INTERACTIVE,
                         service.m_dwServiceType & SERVICE_INTERACTIVE_PROCESS ? BST_CHECKED : BST_UNCHECKED);
    else
        ::EnableWindow(GetDlgItem(IDC_INTERACTIVE), FALSE);
    if (nKind == kAccountOther) {
        SetDlgItemText(IDC_ACCOUNT, service.m_strStartName.c_str());
        FillPlaceholders();
    } else {
        for (int nId : {IDC_ACCOUNT, IDC_PASSWORD, IDC_CONFIRM, IDC_BROWSE_ACCOUNT})
            ::EnableWindow(GetDlgItem(nId), FALSE);
    }
    // The index is the error control value.
    for (DWORD dwValue = 0; dwValue < kErrorControlCount; ++dwValue) {
        std::wstring strText = ErrorControlText(dwValue);
        SendDlgItemMessage(IDC_ERROR_CONTROL, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(strText.c_str()));
    }
    // A value outside the list selects nothing.
    DWORD dwIndex = service.m_dwErrorControl;
    SendDlgItemMessage(IDC_ERROR_CONTROL, CB_SETCURSEL,
                       dwIndex < kErrorControlCount ? dwIndex : static_cast<WPARAM>(-1));
    return TRUE;
}

void CAdvancedPage::UpdateEnabling()
{
    // Disabling clears nothing: the check and the texts stay.
    ::EnableWindow(GetDlgItem(IDC_INTERACTIVE), IsSelected(IDC_LOCAL_SYSTEM));
    bool bAccount = IsSelected(IDC_THIS_ACCOUNT);
    for (int nId : {IDC_ACCOUNT, IDC_PASSWORD, IDC_CONFIRM, IDC_BROWSE_ACCOUNT})
        ::EnableWindow(GetDlgItem(nId), bAccount);
}

BOOL CAdvancedPage::OnCommand(WORD wId, WORD wNotifyCode, HWND)
{
    switch (wId) {
    case IDC_LOCAL_SYSTEM:
    case IDC_INTERACTIVE:
    case IDC_THIS_ACCOUNT:
    case IDC_BROWSE_ACCOUNT:
    case IDC_LOCAL_SERVICE:
    case IDC_NETWORK_SERVICE:
        if (wNotifyCode != BN_CLICKED)
            return FALSE;
        UpdateEnabling();
        if (wId == IDC_INTERACTIVE)
            m_bInteractiveChanged = true;
        else if (wId != IDC_BROWSE_ACCOUNT)
            m_bAccountChanged = true;
        MarkChanged();
        if (wId == IDC_BROWSE_ACCOUNT)
            OnBrowse();
        return TRUE;
    case IDC_ACCOUNT:
    case IDC_PASSWORD:
    case IDC_CONFIRM:
        if (wNotifyCode != EN_CHANGE || IsInitialising() || m_bFilling)
            return FALSE;
        // Typing counts as a change; a typed password replaces the
        // placeholders, which are never written.
        if (wId != IDC_ACCOUNT)
            m_bPlaceholders = false;
        else
            m_bAccountChanged = true;
        if (wId == IDC_PASSWORD)
            m_bPasswordTyped = true;
        MarkChanged();
        return TRUE;
    case IDC_ERROR_CONTROL:
        if (wNotifyCode != CBN_SELCHANGE)
            return FALSE;
        m_bErrorControlChanged = true;
        MarkChanged();
        return TRUE;
    default:
        return FALSE;
    }
}

void CAdvancedPage::OnBrowse()
{
    std::wstring strAccount;
    DWORD dwResult = PickAccount(m_hWnd, Computer(), strAccount);
    if (dwResult == 0)
        SetDlgItemText(IDC_ACCOUNT, strAccount.c_str());
    else if (dwResult != S_FALSE)
        ShowError(dwResult);
}

bool CAdvancedPage::NeedsPassword(const std::wstring& strAccount) const
{
    if (m_bPasswordTyped)
        return false;
    // The same account keeps its password (the placeholders stand for it).
    bool bSameAccount =
        m_nInitialKind == kAccountOther && ::lstrcmpiW(strAccount.c_str(), m_strInitialAccount.c_str()) == 0;
    return !bSameAccount;
}

void CAdvancedPage::AskForPassword(const std::wstring& strAccount)
{
    std::wstring strText = FormatResString(IDS_ASK_ACCOUNT_PASSWORD, strAccount.c_str());
    ::MessageBoxW(::GetParent(m_hWnd) ? ::GetParent(m_hWnd) : m_hWnd, strText.c_str(), kCaption, MB_ICONWARNING);
    // The placeholders are no password: the field is emptied for typing.
    if (m_bPlaceholders) {
        m_bFilling = true;
        SetDlgItemText(IDC_PASSWORD, L"");
        SetDlgItemText(IDC_CONFIRM, L"");
        m_bFilling = false;
        m_bPlaceholders = false;
    }
    HWND hPassword = GetDlgItem(IDC_PASSWORD);
    ::SetFocus(hPassword);
    ::SendMessageW(hPassword, EM_SETSEL, 0, -1);
}

bool CAdvancedPage::Apply()
{
    if (!m_bModified)
        return true;
    CServiceInfo& service = *m_pService;
    DWORD dwServiceType = service.m_dwServiceType;
    LONG nKind = kAccountOther;
    std::wstring strAccount;
    // Built-in accounts have no password of their own. An untouched
    // placeholder is not written (the password stays as it is).
    CSecretText password(IsSelected(IDC_THIS_ACCOUNT) && !m_bPlaceholders ? GetDlgItemText(IDC_PASSWORD) : L"");
    const wchar_t* pszPassword = nullptr;
    if (IsSelected(IDC_LOCAL_SYSTEM)) {
        nKind = kAccountLocalSystem;
        strAccount = kLocalSystem;
        if (IsSelected(IDC_INTERACTIVE))
            dwServiceType |= SERVICE_INTERACTIVE_PROCESS;
        else
            dwServiceType &= ~static_cast<DWORD>(SERVICE_INTERACTIVE_PROCESS);
    } else if (IsSelected(IDC_LOCAL_SERVICE)) {
        nKind = kAccountLocalService;
        strAccount = kLocalService;
    } else if (IsSelected(IDC_NETWORK_SERVICE)) {
        nKind = kAccountNetworkService;
        strAccount = kNetworkService;
    } else {
        dwServiceType &= ~static_cast<DWORD>(SERVICE_INTERACTIVE_PROCESS);
        strAccount = GetDlgItemText(IDC_ACCOUNT);
        // Never a null password for an account the user just chose: the
        // service would fail to log on at its next start.
        if (NeedsPassword(strAccount)) {
            AskForPassword(strAccount);
            return false;
        }
        if (m_bPlaceholders) {
            pszPassword = nullptr;
        } else {
            CSecretText confirm(GetDlgItemText(IDC_CONFIRM));
            if (confirm.Text() != password.Text()) {
                ShowPasswordMismatch();
                return false;
            }
            pszPassword = password.Text().c_str();
        }
    }
    // Only what the user changed is written: the account name as the field
    // shows it is not written back when the account was left alone, nor the
    // service type or the error control.
    // The desktop flag goes with the account: the service manager checks the
    // two together.
    const bool bWriteAccount = m_bAccountChanged;
    const bool bWriteType = m_bAccountChanged || m_bInteractiveChanged;
    // No selection gives -1, which leaves the error control unchanged too.
    auto dwErrorControl = m_bErrorControlChanged
                              ? static_cast<DWORD>(SendDlgItemMessage(IDC_ERROR_CONTROL, CB_GETCURSEL))
                              : SERVICE_NO_CHANGE;
    // A password typed for the account as it stands is written alone. A
    // built-in account that is written gets the empty password the service
    // manager asks for, which also drops the previous account's stored one.
    if (bWriteAccount && nKind != kAccountOther)
        pszPassword = L"";
    const wchar_t* pszWrittenPassword = bWriteAccount || (nKind == kAccountOther) ? pszPassword : nullptr;

    DWORD dwResult = 0;
    {
        CManagerSession session(Computer(), GENERIC_READ);
        dwResult = service.ChangeConfig(session.Handle(), bWriteType ? dwServiceType : SERVICE_NO_CHANGE,
                                        SERVICE_NO_CHANGE, dwErrorControl, nullptr, nullptr, nullptr, nullptr,
                                        bWriteAccount ? strAccount.c_str() : nullptr, pszWrittenPassword, nullptr);
    }
    if (dwResult != 0) {
        ShowError(dwResult);
        return false;
    }
    if (bWriteType)
        service.m_dwServiceType = dwServiceType;
    if (bWriteAccount) {
        service.m_nAccountKind = nKind;
        service.m_strStartName = strAccount;
    }
    m_bAccountChanged = m_bInteractiveChanged = m_bErrorControlChanged = false;
    // Applied: the typed password leaves the fields, and this account is
    // the service's now.
    if (nKind == kAccountOther && pszPassword)
        FillPlaceholders();
    m_bPasswordTyped = false;
    m_nInitialKind = nKind;
    m_strInitialAccount = strAccount;
    m_bModified = false;
    if (nKind != kAccountOther || !(bWriteAccount || pszWrittenPassword))
        return true;
    DWORD dwGrant = GrantAccountRight(Computer(), strAccount.c_str(), kLogonRight);
    // 1: the account holds the right already.
    if (dwGrant != 0 && dwGrant != 1) {
        ShowError(dwGrant);
        return false;
    }
    return true;
}
