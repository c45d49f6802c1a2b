#include "ui/SelectComputerDlg.h"

#include "config/PluginConfig.h"
#include "platform/ErrorCode.h"
#include "res/StringIds.h"
#include "res/resource.h"
#include "service/ComputerLogon.h"
#include "ui/ConnectAttempt.h"
#include "ui/Strings.h"

#include <shlobj.h>

#include <algorithm>

namespace {

constexpr wchar_t kBrowseTitle[] = L"Select computer";
// Longer than any "DOMAIN\\user" or "user@domain" name.
constexpr int kMaxUserChars = 256;
// The connection attempt's result: the Win32 error and the attempt's number.
constexpr UINT kMsgConnected = WM_APP + 21;

// "localhost" and "local" name this computer; any other text stands as typed.
void ResolveLocalAlias(std::wstring& strName)
{
    // The comparison ignores case but needs the whole text: "LocalHost" is replaced, "localhost2"
    // is not.
    if (::lstrcmpiW(strName.c_str(), L"localhost") != 0 && ::lstrcmpiW(strName.c_str(), L"local") != 0)
        return;
    wchar_t szName[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD cch = MAX_COMPUTERNAME_LENGTH + 1;
    // On success cch is the length without the terminating null; on failure the alias stays as
    // typed.
    if (::GetComputerNameW(szName, &cch))
        strName.assign(szName, cch <= MAX_COMPUTERNAME_LENGTH ? cch : MAX_COMPUTERNAME_LENGTH);
}

} // namespace

std::wstring ComputerNameFromTyped(const std::wstring& strTyped)
{
    // "\\SERVER9" names SERVER9: a folder named with the backslashes could
    // be neither opened nor removed.
    std::wstring strName = strTyped.substr(std::min(strTyped.find_first_not_of(L'\\'), strTyped.size()));
    ResolveLocalAlias(strName);
    return strName;
}

CSelectComputerDlg::~CSelectComputerDlg() { GiveUpAttempt(); }

INT_PTR CSelectComputerDlg::DoModal(HWND hOwner)
{
    return CDialog::DoModal(ResourceInstance(), IDD_SELECT_COMPUTER, hOwner);
}

BOOL CSelectComputerDlg::OnInitDialog()
{
    CenterWindow(::GetWindow(m_hWnd, GW_OWNER));
    SetDlgItemText(IDC_SELCOMP_NAME, m_strComputer.c_str());
    SetDlgItemText(IDC_SELCOMP_USER_LABEL, LoadResString(IDS_SELCOMP_USER).c_str());
    SetDlgItemText(IDC_SELCOMP_PASSWORD_LABEL, LoadResString(IDS_SELCOMP_PASSWORD).c_str());
    if (m_strUser.empty())
        m_strUser = corvel::LogonUser(m_strComputer.c_str());
    SetDlgItemText(IDC_SELCOMP_USER, m_strUser.c_str());
    ::SendMessageW(GetDlgItem(IDC_SELCOMP_USER), EM_LIMITTEXT, kMaxUserChars, 0);
    ::SendMessageW(GetDlgItem(IDC_SELCOMP_PASSWORD), EM_LIMITTEXT, corvel::kMaxPasswordChars - 1, 0);
    HWND hEdit = GetDlgItem(IDC_SELCOMP_NAME);
    ::SetFocus(hEdit);
    ::SendMessageW(hEdit, EM_SETSEL, 0, -1);
    return FALSE;
}

BOOL CSelectComputerDlg::OnCommand(WORD wId, WORD wNotifyCode, HWND)
{
    if (wNotifyCode != 0)
        return FALSE;
    switch (wId) {
    case IDOK:
        OnOK();
        return TRUE;
    case IDCANCEL:
        OnCancel();
        return TRUE;
    case IDC_SELCOMP_BROWSE:
        OnBrowse();
        return TRUE;
    default:
        return FALSE;
    }
}

void CSelectComputerDlg::OnBrowse()
{
    // The shell allocates this list and the picked one, and the caller must free both.
    LPITEMIDLIST pidlNetwork = nullptr;
    if (FAILED(::SHGetSpecialFolderLocation(m_hWnd, CSIDL_NETWORK, &pidlNetwork)) || !pidlNetwork)
        return;
    wchar_t szName[MAX_PATH] = {};
    BROWSEINFOW info{};
    info.hwndOwner = m_hWnd;
    info.pidlRoot = pidlNetwork;
    info.pszDisplayName = szName;
    info.lpszTitle = kBrowseTitle;
    info.ulFlags = BIF_BROWSEFORCOMPUTER;
    LPITEMIDLIST pidlPicked = ::SHBrowseForFolderW(&info);
    // A cancelled browser may leave anything in the name buffer.
    if (pidlPicked) {
        szName[MAX_PATH - 1] = L'\0';
        SetDlgItemText(IDC_SELCOMP_NAME, szName);
        ::CoTaskMemFree(pidlPicked);
    }
    ::CoTaskMemFree(pidlNetwork);
}

void CSelectComputerDlg::OnOK()
{
    if (m_pAttempt)
        return;
    m_strComputer = ComputerNameFromTyped(GetDlgItemText(IDC_SELCOMP_NAME));
    TakeCredentials();
    // Proof that the computer answers, asked off this thread; the connection
    // is not kept.
    m_pAttempt = CConnectAttempt::Start(m_strComputer, m_hWnd, kMsgConnected, ++m_nAttemptId);
    if (!m_pAttempt) {
        ShowErrorBoxOn(m_hWnd, corvel::LastErrorCode());
        return;
    }
    ShowConnecting(true);
}

void CSelectComputerDlg::TakeCredentials()
{
    // This computer is always the current user's own.
    if (m_strComputer.empty())
        return;
    const std::wstring user = GetDlgItemText(IDC_SELCOMP_USER);
    wchar_t szPassword[corvel::kMaxPasswordChars] = {};
    ::GetWindowTextW(GetDlgItem(IDC_SELCOMP_PASSWORD), szPassword, corvel::kMaxPasswordChars);
    // The same user with no password typed keeps the password kept already.
    const bool bKeep = user == corvel::LogonUser(m_strComputer.c_str()) && !szPassword[0];
    m_strUser = user;
    if (!bKeep && !corvel::RememberLogon(m_strComputer.c_str(), user.c_str(), szPassword))
        ShowMessageBox(LoadResString(IDS_PASSWORD_NOT_STORED), MB_ICONERROR);
    ::SecureZeroMemory(szPassword, sizeof(szPassword));
}

void CSelectComputerDlg::OnCancel()
{
    // Waiting is given up, the dialog stays with the name for another try.
    if (m_pAttempt) {
        GiveUpAttempt();
        ShowConnecting(false);
        return;
    }
    EndDialog(IDCANCEL);
}

BOOL CSelectComputerDlg::OnMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult)
{
    if (uMsg != kMsgConnected)
        return FALSE;
    OnConnected(static_cast<DWORD>(wParam), lParam);
    lResult = 0;
    return TRUE;
}

void CSelectComputerDlg::OnConnected(DWORD dwError, LPARAM nId)
{
    // An attempt given up on may still have posted its result.
    if (!m_pAttempt || nId != m_nAttemptId)
        return;
    GiveUpAttempt();
    ShowConnecting(false);
    if (dwError == 0) {
        EndDialog(IDOK);
        return;
    }
    // The dialog stays, with what was typed, for a corrected name.
    ShowErrorBoxOn(m_hWnd, corvel::ErrorFromWin32(dwError));
}

void CSelectComputerDlg::OnDestroy() { GiveUpAttempt(); }

void CSelectComputerDlg::GiveUpAttempt() noexcept
{
    if (m_pAttempt)
        m_pAttempt->Abandon();
    m_pAttempt = nullptr;
}

void CSelectComputerDlg::ShowConnecting(bool bConnecting)
{
    if (bConnecting) {
        wchar_t szCaption[128] = {};
        ::GetWindowTextW(m_hWnd, szCaption, 128);
        m_strCaption = szCaption;
        ::SetWindowTextW(m_hWnd, FormatResString(IDS_CONNECTING, m_strComputer.c_str()).c_str());
    } else if (!m_strCaption.empty()) {
        ::SetWindowTextW(m_hWnd, m_strCaption.c_str());
    }
    for (int nId : {IDC_SELCOMP_NAME, IDC_SELCOMP_BROWSE, IDC_SELCOMP_USER, IDC_SELCOMP_PASSWORD, IDOK})
        ::EnableWindow(GetDlgItem(nId), !bConnecting);
    HWND hFocus = GetDlgItem(bConnecting ? IDCANCEL : IDC_SELCOMP_NAME);
    ::SendMessageW(m_hWnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(hFocus), TRUE);
    if (!bConnecting)
        ::SendMessageW(hFocus, EM_SETSEL, 0, -1);
}

void AskForComputerToAdd(HWND hOwner, const std::wstring& strPreset)
{
    CSelectComputerDlg dlg;
    dlg.m_strComputer = strPreset;
    if (dlg.DoModal(hOwner) == IDOK && !dlg.m_strComputer.empty()) {
        g_Config.AddComputerUnique(dlg.m_strComputer.c_str());
        g_Config.SetComputerUser(dlg.m_strComputer.c_str(), dlg.m_strUser);
    } else if (!dlg.m_strComputer.empty() && !g_Config.HasComputer(dlg.m_strComputer.c_str())) {
        // Credentials typed for a computer that was not added go again.
        corvel::ForgetLogon(dlg.m_strComputer.c_str());
    }
}
