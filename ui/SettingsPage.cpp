#include "ui/SettingsPage.h"

#include "config/PluginConfig.h"
#include "platform/ErrorCode.h"
#include "platform/ModuleFolder.h"
#include "res/StringIds.h"
#include "res/resource.h"
#include "service/ServiceInfo.h"
#include "service/WrapperOnComputer.h"
#include "ui/AskTextDlg.h"
#include "ui/Strings.h"

#include <commctrl.h>

namespace {

// The dialog item's text cut to `nMax` characters.
std::wstring ItemText(const CWindow& page, int nId, int nMax)
{
    std::wstring text = page.GetDlgItemText(nId);
    // The cut is silent: with nMax 259, a text of 300 characters keeps its first 259.
    if (text.size() > static_cast<size_t>(nMax))
        text.resize(static_cast<size_t>(nMax));
    return text;
}

} // namespace

CSettingsPage::CSettingsPage(CServiceInfo* pService) : CServicePage(IDD_SETTINGS_PAGE, pService) {}

BOOL CSettingsPage::OnInitDialog()
{
    LocalizeDialog(m_hWnd);
    CenterSheet();

    if (m_wndWebLink.Attach(GetDlgItem(kIdWebLink)))
        m_wndWebLink.SetLink(kWebText, kWebTarget);
    if (m_wndMailLink.Attach(GetDlgItem(kIdMailLink)))
        m_wndMailLink.SetLink(kMailText, kMailTarget);
    m_wndAppPath.ReplaceEdit(GetDlgItem(kIdAppPath));
    m_wndAppPath.SetFilter(kFilter);

    const PluginOptions& options = g_Config.Options();
    ::CheckDlgButton(m_hWnd, kIdAddExtension, options.m_bAddExtension ? BST_CHECKED : BST_UNCHECKED);
    ::CheckDlgButton(m_hWnd, kIdDisplayRemoteComp, options.m_bDisplayRemoteComp ? BST_CHECKED : BST_UNCHECKED);
    ::CheckDlgButton(m_hWnd, kIdSameKey, options.m_bSameKey ? BST_CHECKED : BST_UNCHECKED);
    // CheckDlgButton sends no BN_CLICKED, so OnCommand would not set the stop field's state here.
    ShowSameKey(options.m_bSameKey != 0);
    // No rules: any key, with any modifiers or none, can be entered.
    SendDlgItemMessage(kIdHotKeyStart, HKM_SETHOTKEY, options.m_hkStart);
    // The low byte is the virtual key and the high byte the modifiers: Ctrl+F5 is 0x0274, and 0 is
    // no key.
    SendDlgItemMessage(kIdHotKeyStop, HKM_SETHOTKEY, options.m_hkStop);
    SendDlgItemMessage(kIdHotKeyRestart, HKM_SETHOTKEY, options.m_hkRestart);
    return TRUE;
}

void CSettingsPage::ShowSameKey(bool bSameKey)
{
    ::EnableWindow(GetDlgItem(kIdStopLabel), !bSameKey);
    ::EnableWindow(GetDlgItem(kIdHotKeyStop), !bSameKey);
}

BOOL CSettingsPage::OnCommand(WORD wId, WORD wNotifyCode, HWND hControl)
{
    switch (wId) {
    case kIdAddExtension:
    case kIdDisplayRemoteComp:
        if (wNotifyCode != BN_CLICKED)
            break;
        MarkChanged();
        return TRUE;
    case kIdSameKey:
        if (wNotifyCode != BN_CLICKED)
            break;
        ShowSameKey(::IsDlgButtonChecked(m_hWnd, kIdSameKey) == BST_CHECKED);
        MarkChanged();
        return TRUE;
    case kIdHotKeyStart:
    case kIdHotKeyStop:
    case kIdHotKeyRestart:
        // The hot key control reports a change with EN_CHANGE, as an edit does; those sent while
        // the page is being filled are dropped by MarkChanged.
        if (wNotifyCode != EN_CHANGE)
            break;
        MarkChanged();
        return TRUE;
    case kIdInstall:
        if (wNotifyCode != BN_CLICKED)
            break;
        OnInstall();
        return TRUE;
    default: break;
    }
    // Reached by ids not listed above and also by listed ones with another notification code.
    return CServicePage::OnCommand(wId, wNotifyCode, hControl);
}

bool CSettingsPage::Apply()
{
    if (!m_bModified)
        return true;
    PluginOptions options = g_Config.Options();
    options.m_bAddExtension = ::IsDlgButtonChecked(m_hWnd, kIdAddExtension) == BST_CHECKED ? 1 : 0;
    options.m_bDisplayRemoteComp = ::IsDlgButtonChecked(m_hWnd, kIdDisplayRemoteComp) == BST_CHECKED ? 1 : 0;
    options.m_bSameKey = ::IsDlgButtonChecked(m_hWnd, kIdSameKey) == BST_CHECKED ? 1 : 0;
    // Also while its field is disabled, the stop key is kept as shown.
    options.m_hkStart = LOWORD(SendDlgItemMessage(kIdHotKeyStart, HKM_GETHOTKEY));
    options.m_hkStop = LOWORD(SendDlgItemMessage(kIdHotKeyStop, HKM_GETHOTKEY));
    options.m_hkRestart = LOWORD(SendDlgItemMessage(kIdHotKeyRestart, HKM_GETHOTKEY));
    // Saved at once, and in effect from the next keystroke.
    g_Config.ApplyOptions(options);
    RereadPanel();
    m_bModified = false;
    return true;
}

void CSettingsPage::OnInstall()
{
    std::wstring strName = GetDlgItemText(kIdServiceName);
    std::wstring strPath = ItemText(*this, kIdAppPath, kMaxAppText);
    std::wstring strArgs = ItemText(*this, kIdAppArgs, kMaxAppText);
    // Another computer runs the wrapper it holds: the user names or confirms
    // its folder there (this module's folder proposed), and the install
    // looks for it through that computer's share before anything is created.
    const wchar_t* pszComputer = Computer();
    std::wstring strFolder;
    if (!corvel::IsThisComputer(pszComputer)) {
        CAskTextDlg ask(FormatResString(IDS_ASK_WRAPPER_FOLDER, pszComputer), g_strModuleFolder, false);
        if (ask.DoModal(m_hWnd) != IDOK)
            return;
        strFolder = ask.m_strText;
    }
    // Nothing else is checked first: the service manager's own refusal (an
    // empty or invalid name, an existing service, no rights) is what the user
    // sees.
    DWORD dwResult = InstallApplicationService(strName.c_str(), strPath.c_str(), strArgs.c_str(), pszComputer,
                                               strFolder.empty() ? nullptr : strFolder.c_str());
    // The wrapper missing there is said in so many words: the system's text
    // would name no file.
    if (!strFolder.empty() && dwResult == corvel::ErrorFromWin32(ERROR_FILE_NOT_FOUND))
        ShowMessageBox(FormatResString(IDS_COPY_NO_WRAPPER, strName, pszComputer, strFolder), MB_ICONEXCLAMATION);
    else if (dwResult != 0)
        ShowError(dwResult);
}
