#include "ui/GeneralPage.h"

#include "platform/ErrorCode.h"
#include "plugin/ServicePlugin.h"
#include "res/StringIds.h"
#include "res/resource.h"
#include "service/ServiceManager.h"
#include "ui/DependencyDlg.h"
#include "ui/Strings.h"
#include "window/PropertySheet.h"

namespace {

// Fixed English texts, not in the string table; list index = start type - 2.
constexpr const wchar_t* kStartTypes[] = {L"Automatic", L"Manual", L"Disabled"};
constexpr DWORD kFirstStartType = SERVICE_AUTO_START;
constexpr UINT kFocusTabsMessage = WM_APP + 1;

} // namespace

CGeneralPage::CGeneralPage(CServiceInfo* pService) : CServicePage(IDD_GENERAL_PAGE, pService) {}

BOOL CGeneralPage::OnInitDialog()
{
    LocalizeDialog(m_hWnd);
    CenterSheet();
    CServiceInfo& service = *m_pService;
    SetDlgItemText(IDC_SERVICE_NAME, service.m_strName.c_str());
    SetDlgItemText(IDC_DISPLAY_NAME, service.m_strDisplayName.c_str());
    SetDlgItemText(IDC_STATE, service.GetStateName());
    {
        CManagerSession session(GENERIC_READ);
        service.QueryConfig(session.Handle());
        SetDlgItemText(IDC_BINARY_PATH, service.m_strBinaryPath.c_str());
        for (const wchar_t* pszText : kStartTypes)
            SendDlgItemMessage(IDC_START_TYPE, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(pszText));
        // A start type outside the list (boot, system) selects nothing.
        DWORD dwIndex = service.m_dwStartType - kFirstStartType;
        WPARAM nSelect = dwIndex < std::size(kStartTypes) ? dwIndex : static_cast<WPARAM>(-1);
        SendDlgItemMessage(IDC_START_TYPE, CB_SETCURSEL, nSelect);
        service.QueryDescription(session.Handle());
        SetDlgItemText(IDC_DESCRIPTION, service.m_strDescription.c_str());
    }
    UpdateStatus();
    // No field starts with the focus (and so none starts selected): once the
    // sheet has shown the page, the focus goes to the sheet's tabs.
    ::PostMessageW(m_hWnd, kFocusTabsMessage, 0, 0);
    return FALSE;
}

BOOL CGeneralPage::OnMessage(UINT uMsg, WPARAM, LPARAM, LRESULT& lResult)
{
    if (uMsg != kFocusTabsMessage)
        return FALSE;
    HWND hTabs = reinterpret_cast<HWND>(::SendMessageW(GetSheet(), PSM_GETTABCONTROL, 0, 0));
    if (hTabs)
        ::SetFocus(hTabs);
    lResult = 0;
    return TRUE;
}

void CGeneralPage::EnableButton(int nId, bool bEnable) const noexcept { ::EnableWindow(GetDlgItem(nId), bEnable); }

void CGeneralPage::UpdateStatus()
{
    CServiceInfo& service = *m_pService;
    CManagerSession session(GENERIC_READ);
    service.QueryConfig(session.Handle());
    service.RefreshStatus(session.Handle());

    struct Buttons {
        bool bStart, bPause, bStop, bRestart;
    };
    // The pending states leave the buttons as they were.
    const Buttons* pButtons = nullptr;
    static constexpr Buttons kStopped{true, false, false, false};
    static constexpr Buttons kRunning{false, true, true, true};
    static constexpr Buttons kPaused{true, false, true, false};
    switch (service.m_dwCurrentState) {
    case SERVICE_STOPPED: pButtons = &kStopped; break;
    case SERVICE_RUNNING: pButtons = &kRunning; break;
    case SERVICE_PAUSED: pButtons = &kPaused; break;
    default: break;
    }
    if (pButtons) {
        EnableButton(IDC_START, pButtons->bStart);
        EnableButton(IDC_PAUSE, pButtons->bPause);
        EnableButton(IDC_STOP, pButtons->bStop);
        EnableButton(IDC_RESTART, pButtons->bRestart);
    }
    // Then switched off, never on, by what the service allows.
    if (service.m_dwStartType == SERVICE_DISABLED) {
        for (int nId : {IDC_START, IDC_PAUSE, IDC_STOP, IDC_RESTART})
            EnableButton(nId, false);
    }
    if (!(service.m_dwControlsAccepted & SERVICE_ACCEPT_PAUSE_CONTINUE))
        EnableButton(IDC_PAUSE, false);
    if (!(service.m_dwControlsAccepted & SERVICE_ACCEPT_STOP)) {
        EnableButton(IDC_STOP, false);
        EnableButton(IDC_RESTART, false);
    }
    SetDlgItemText(IDC_STATE, service.GetStateName());
}

BOOL CGeneralPage::OnCommand(WORD wId, WORD wNotifyCode, HWND)
{
    switch (wId) {
    case IDC_DISPLAY_NAME:
    case IDC_DESCRIPTION:
    case IDC_BINARY_PATH:
        if (wNotifyCode != EN_CHANGE)
            return FALSE;
        MarkFieldChanged(wId);
        return TRUE;
    case IDC_START_TYPE:
        if (wNotifyCode != CBN_SELCHANGE)
            return FALSE;
        MarkFieldChanged(wId);
        return TRUE;
    case IDC_START:
    case IDC_PAUSE:
    case IDC_STOP:
    case IDC_RESTART:
        if (wNotifyCode != BN_CLICKED)
            return FALSE;
        OnControlButton(wId);
        return TRUE;
    case IDC_DELETE:
        if (wNotifyCode != BN_CLICKED)
            return FALSE;
        OnDelete();
        return TRUE;
    default:
        return FALSE;
    }
}

void CGeneralPage::OnControlButton(WORD wId)
{
    CServiceInfo& service = *m_pService;
    DWORD dwResult = 0;
    bool bReachable = false;
    {
        CManagerSession session(GENERIC_READ);
        bReachable = static_cast<bool>(session);
        if (bReachable && wId == IDC_PAUSE)
            dwResult = service.Pause(session.Handle());
    }
    // The dependency actions open the connection themselves.
    if (bReachable && wId != IDC_PAUSE) {
        CDependencyDlg dependencies;
        if (wId == IDC_START) {
            // Start also continues a paused service.
            dwResult = dependencies.StartWithRequired(service);
        } else {
            dwResult = dependencies.StopWithDependents(service);
            // A Restart whose stop the user declined ends there.
            if (wId == IDC_RESTART && dwResult == 0 && !dependencies.m_bDeclined) {
                CDependencyDlg required;
                dwResult = required.StartWithRequired(service);
            }
        }
    }
    if (dwResult != 0)
        ShowErrorBox(dwResult);
    UpdateStatus();
    g_Plugin.RefreshPanel();
}

void CGeneralPage::OnDelete()
{
    if (AskYesNo(IDS_ASK_DELETE_SERVICE) != IDYES)
        return;
    CServiceInfo& service = *m_pService;
    DWORD dwResult = 0;
    {
        CManagerSession session(GENERIC_READ);
        if (!session) {
            dwResult = corvel::LastFailureCode();
        } else {
            // A running service is stopped first (its dependents are not);
            // if that fails it is not deleted.
            if (service.m_dwCurrentState == SERVICE_RUNNING)
                dwResult = service.Stop(session.Handle());
            if (dwResult == 0)
                dwResult = service.Remove(session.Handle());
        }
    }
    if (dwResult != 0) {
        ShowErrorBox(dwResult);
        return;
    }
    // The sheet closes as by Cancel: no page is applied.
    CPropertySheet::EndSheet(m_hWnd);
    g_Plugin.RefreshPanel();
}

void CGeneralPage::MarkFieldChanged(WORD wId)
{
    if (IsInitialising())
        return;
    switch (wId) {
    case IDC_DISPLAY_NAME: m_bDisplayNameChanged = true; break;
    case IDC_BINARY_PATH: m_bPathChanged = true; break;
    case IDC_DESCRIPTION: m_bDescriptionChanged = true; break;
    case IDC_START_TYPE: m_bStartTypeChanged = true; break;
    default: break;
    }
    MarkChanged();
}

bool CGeneralPage::Apply()
{
    if (!m_bModified)
        return true;
    CServiceInfo& service = *m_pService;
    DWORD dwDescriptionResult = 0;
    {
        CManagerSession session(GENERIC_READ);
        // Only what the user changed is written: a field left alone is
        // never written back (its text may have been shown differently
        // from what the service manager holds).
        if (m_bStartTypeChanged) {
            // No selection (a start type the list does not hold) leaves the
            // start type as it is.
            LRESULT nIndex = SendDlgItemMessage(IDC_START_TYPE, CB_GETCURSEL);
            DWORD dwStartType = nIndex >= 0 && static_cast<size_t>(nIndex) < std::size(kStartTypes)
                                    ? kFirstStartType + static_cast<DWORD>(nIndex)
                                    : SERVICE_NO_CHANGE;
            if (DWORD dwResult = service.SetStartType(session.Handle(), dwStartType))
                ShowErrorBox(dwResult);
            else
                m_bStartTypeChanged = false;
        }
        if (m_bDisplayNameChanged || m_bPathChanged) {
            std::wstring strDisplayName = GetDlgItemText(IDC_DISPLAY_NAME);
            std::wstring strBinaryPath = GetDlgItemText(IDC_BINARY_PATH);
            if (DWORD dwResult = service.SetDisplayNameAndPath(
                    session.Handle(), m_bDisplayNameChanged ? strDisplayName.c_str() : nullptr,
                    m_bPathChanged ? strBinaryPath.c_str() : nullptr))
                ShowErrorBox(dwResult);
            else
                m_bDisplayNameChanged = m_bPathChanged = false;
        }
        if (m_bDescriptionChanged) {
            std::wstring strDescription = GetDlgItemText(IDC_DESCRIPTION);
            dwDescriptionResult = service.SetDescription(session.Handle(), strDescription.c_str());
            if (dwDescriptionResult)
                ShowErrorBox(dwDescriptionResult);
            else
                m_bDescriptionChanged = false;
        }
    }
    g_Plugin.RefreshPanel();
    // Only the description decides whether the sheet may close.
    m_bModified = dwDescriptionResult != 0;
    return dwDescriptionResult == 0;
}
