#include "ui/GeneralPage.h"

#include "platform/ErrorCode.h"
#include "res/StringIds.h"
#include "res/resource.h"
#include "service/DelayedStart.h"
#include "service/ExtendedConfig.h"
#include "service/ServiceManager.h"
#include "service/Dependencies.h"
#include "service/StartArguments.h"
#include "ui/ProgressReport.h"
#include "ui/ServiceTexts.h"
#include "ui/Strings.h"
#include "window/PropertySheet.h"

namespace {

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
    SetDlgItemText(IDC_STATE, StateText(service.m_dwCurrentState).c_str());
    {
        CManagerSession session(Computer(), GENERIC_READ);
        service.QueryConfig(session.Handle());
        SetDlgItemText(IDC_BINARY_PATH, service.m_strBinaryPath.c_str());
        // Delayed start is offered where the service's system has it; a
        // query that fails offers it not.
        if (corvel::QueryDelayedAutoStart(session.Handle(), service.m_strName.c_str(), m_bHasDelayedStart,
                                          m_bDelayedFlag))
            m_bHasDelayedStart = m_bDelayedFlag = false;
        m_ShownStartType = {service.m_dwStartType, m_bDelayedFlag && service.m_dwStartType == SERVICE_AUTO_START};
        FillStartTypes(GetDlgItem(IDC_START_TYPE), m_bHasDelayedStart,
                       corvel::QueryStartTrigger(session.Handle(), service.m_strName.c_str()));
        SelectStartType(GetDlgItem(IDC_START_TYPE), m_ShownStartType);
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
    CManagerSession session(Computer(), GENERIC_READ);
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
    SetDlgItemText(IDC_STATE, StateText(service.m_dwCurrentState).c_str());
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

bool CGeneralPage::ApplyStartType(SC_HANDLE hManager)
{
    // No selection (a start type the list does not hold) leaves the start
    // type as it is.
    StartTypeChoice chosen;
    if (!SelectedStartType(GetDlgItem(IDC_START_TYPE), chosen) || chosen == m_ShownStartType)
        return true;
    CServiceInfo& service = *m_pService;
    const wchar_t* pszName = service.m_strName.c_str();
    // Delayed start is cleared before the start type changes (also where a
    // service that does not start automatically kept it: it would delay the
    // automatic start chosen now) and set once the service is automatic, so
    // that no system sees it on a service that does not start automatically.
    DWORD dwResult = 0;
    if (m_bDelayedFlag && !chosen.bDelayed) {
        dwResult = corvel::SetDelayedAutoStart(hManager, pszName, false);
        m_bDelayedFlag = dwResult != 0;
    }
    if (dwResult == 0 && chosen.dwStartType != m_ShownStartType.dwStartType)
        dwResult = service.SetStartType(hManager, chosen.dwStartType);
    if (dwResult == 0 && chosen.bDelayed && !m_bDelayedFlag) {
        dwResult = corvel::SetDelayedAutoStart(hManager, pszName, true);
        m_bDelayedFlag = dwResult == 0;
    }
    if (dwResult) {
        ShowError(dwResult);
        return false;
    }
    m_ShownStartType = chosen;
    return true;
}

void CGeneralPage::OnControlButton(WORD wId)
{
    CServiceInfo& service = *m_pService;
    // The start from this page passes the Start parameters to the service
    // itself, not to the services it requires.
    service.m_StartArguments = corvel::SplitStartArguments(GetDlgItemText(IDC_START_PARAMETERS));
    struct Clear {
        std::vector<std::wstring>& arguments;
        ~Clear() { arguments.clear(); }
    } clear{service.m_StartArguments};
    DWORD dwResult = 0;
    bool bReachable = false;
    // The sheet owns the windows of the action.
    CProgressReport report(::GetParent(m_hWnd));
    {
        CManagerSession session(Computer(), GENERIC_READ);
        bReachable = static_cast<bool>(session);
        if (bReachable && wId == IDC_PAUSE)
            dwResult = service.Pause(session.Handle(), report);
    }
    // The dependency actions open the connection themselves.
    if (bReachable && wId != IDC_PAUSE) {
        CDependencyPlan dependencies;
        if (wId == IDC_START) {
            // Start also continues a paused service.
            dwResult = dependencies.StartWithRequired(service, report);
        } else {
            dwResult = dependencies.StopWithDependents(service, report);
            // A Restart whose stop the user declined ends there.
            if (wId == IDC_RESTART && dwResult == 0 && !dependencies.m_bDeclined) {
                CDependencyPlan required;
                dwResult = required.StartWithRequired(service, report);
            }
        }
    }
    if (dwResult != 0)
        report.ShowError(dwResult);
    UpdateStatus();
    RereadPanel();
}

void CGeneralPage::OnDelete()
{
    if (AskYesNoHere(IDS_ASK_DELETE_SERVICE) != IDYES)
        return;
    CServiceInfo& service = *m_pService;
    DWORD dwResult = 0;
    {
        CManagerSession session(Computer(), GENERIC_READ);
        if (!session) {
            dwResult = corvel::LastFailureCode();
        } else {
            // A running service is stopped first (its dependents are not);
            // if that fails it is not deleted.
            if (service.m_dwCurrentState == SERVICE_RUNNING) {
                CProgressReport report(::GetParent(m_hWnd));
                dwResult = service.Stop(session.Handle(), report);
            }
            if (dwResult == 0)
                dwResult = service.Remove(session.Handle());
        }
    }
    if (dwResult != 0) {
        ShowError(dwResult);
        return;
    }
    // The sheet closes as by Cancel: no page is applied.
    CPropertySheet::EndSheet(m_hWnd);
    RereadPanel();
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
        CManagerSession session(Computer(), GENERIC_READ);
        // Only what the user changed is written: a field left alone is
        // never written back (its text may have been shown differently
        // from what the service manager holds).
        if (m_bStartTypeChanged && ApplyStartType(session.Handle()))
            m_bStartTypeChanged = false;
        if (m_bDisplayNameChanged || m_bPathChanged) {
            std::wstring strDisplayName = GetDlgItemText(IDC_DISPLAY_NAME);
            std::wstring strBinaryPath = GetDlgItemText(IDC_BINARY_PATH);
            if (DWORD dwResult = service.SetDisplayNameAndPath(
                    session.Handle(), m_bDisplayNameChanged ? strDisplayName.c_str() : nullptr,
                    m_bPathChanged ? strBinaryPath.c_str() : nullptr))
                ShowError(dwResult);
            else
                m_bDisplayNameChanged = m_bPathChanged = false;
        }
        if (m_bDescriptionChanged) {
            std::wstring strDescription = GetDlgItemText(IDC_DESCRIPTION);
            dwDescriptionResult = service.SetDescription(session.Handle(), strDescription.c_str());
            if (dwDescriptionResult)
                ShowError(dwDescriptionResult);
            else
                m_bDescriptionChanged = false;
        }
    }
    RereadPanel();
    // Only the description decides whether the sheet may close.
    m_bModified = dwDescriptionResult != 0;
    return dwDescriptionResult == 0;
}
