/*
 * Asks for a computer name, accepts it only if that computer's service manager can be opened, and
 * adds it to the configuration's list. AskForComputerToAdd presets m_strComputer and runs the
 * dialog; the edit field holds the name while it is typed or browsed for, and OnOK takes it back
 * into m_strComputer. The test opens the shared g_ServiceManager and closes it again.
 */
#include "ui/SelectComputerDlg.h"

#include "config/PluginConfig.h"
#include "res/resource.h"
#include "service/ServiceManager.h"
#include "ui/Strings.h"

#include <shlobj.h>

namespace {

constexpr wchar_t kBrowseTitle[] = L"Select computer";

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

INT_PTR CSelectComputerDlg::DoModal(HWND hOwner)
{
    return CDialog::DoModal(ResourceInstance(), IDD_SELECT_COMPUTER, hOwner);
}

BOOL CSelectComputerDlg::OnInitDialog()
{
    CenterWindow(::GetWindow(m_hWnd, GW_OWNER));
    SetDlgItemText(IDC_SELCOMP_NAME, m_strComputer.c_str());
    HWND hEdit = GetDlgItem(IDC_SELCOMP_NAME);
    ::SetFocus(hEdit);
    ::SendMessageW(hEdit, EM_SETSEL, 0, -1);
    // FALSE keeps the focus set here; TRUE would let the dialog manager choose the control.
    return FALSE;
}

BOOL CSelectComputerDlg::OnCommand(WORD wId, WORD wNotifyCode, HWND)
{
    // Button clicks, Enter and Esc arrive with code 0; the edit's notifications stop here.
    if (wNotifyCode != 0)
        return FALSE;
    switch (wId) {
    case IDOK:
        OnOK();
        return TRUE;
    case IDCANCEL:
        EndDialog(IDCANCEL);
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
    m_strComputer = GetDlgItemText(IDC_SELCOMP_NAME);
    ResolveLocalAlias(m_strComputer);
    // Proof that the computer answers; the connection is not kept.
    const wchar_t* pszComputer = m_strComputer.empty() ? nullptr : m_strComputer.c_str();
    // A computer that does not answer ends the dialog as cancelled, so the caller adds nothing.
    if (!g_ServiceManager.Open(pszComputer, GENERIC_READ)) {
        ShowLastErrorBox();
        EndDialog(IDCANCEL);
        return;
    }
    g_ServiceManager.Close();
    EndDialog(IDOK);
}

void AskForComputerToAdd(HWND hOwner)
{
    CSelectComputerDlg dlg;
    const wchar_t* pszCurrent = g_Config.GetCurrentComputer();
    dlg.m_strComputer = pszCurrent ? pszCurrent : L"";
    if (dlg.DoModal(hOwner) == IDOK && !dlg.m_strComputer.empty())
        g_Config.AddComputerUnique(dlg.m_strComputer.c_str());
}
