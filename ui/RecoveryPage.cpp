#include "ui/RecoveryPage.h"

#include "platform/ErrorCode.h"
#include "res/StringIds.h"
#include "res/resource.h"
#include "service/ServiceManager.h"
#include "ui/Strings.h"

#include <iterator>

namespace {

// In the order of RecoveryFields::actions: ShowFields and ReadFields use one index for both, so
// index 2 is the later failures' list and actions[2].
constexpr int kActionLists[] = {IDC_FIRST_FAILURE, IDC_SECOND_FAILURE, IDC_LATER_FAILURES};

// The lists' entries in their order, with their texts.
struct ActionEntry {
    SC_ACTION_TYPE type;
    UINT uTextId;
};
// A position here is also the position in each list, so the lists must not be sorted: index 1 has
// to be the restart entry in both.
constexpr ActionEntry kActionEntries[] = {
    {SC_ACTION_NONE, IDS_ACTION_NONE},
    {SC_ACTION_RESTART, IDS_ACTION_RESTART},
    {SC_ACTION_RUN_COMMAND, IDS_ACTION_RUN_PROGRAM},
    {SC_ACTION_REBOOT, IDS_ACTION_REBOOT},
};

constexpr int kProgramControls[] = {IDC_PROGRAM_GROUP,      IDC_PROGRAM_LABEL, IDC_PROGRAM,
                                    IDC_PROGRAM_ARGS_LABEL, IDC_PROGRAM_ARGS,  IDC_APPEND_FAIL_COUNT};
constexpr int kRebootControls[] = {IDC_REBOOT_GROUP,        IDC_REBOOT_MINUTES_LABEL, IDC_REBOOT_MINUTES,
                                   IDC_REBOOT_MINUTES_UNIT, IDC_REBOOT_MESSAGE_LABEL, IDC_REBOOT_MESSAGE};
constexpr int kRestartControls[] = {IDC_RESTART_MINUTES_LABEL, IDC_RESTART_MINUTES, IDC_RESTART_MINUTES_UNIT};

void Enable(HWND hDlg, int nId, bool bEnable) { ::EnableWindow(::GetDlgItem(hDlg, nId), bEnable); }

bool IsChecked(HWND hDlg, int nId) { return ::IsDlgButtonChecked(hDlg, nId) == BST_CHECKED; }

} // namespace

CRecoveryPage::CRecoveryPage(CServiceInfo* pService) : CServicePage(IDD_RECOVERY_PAGE, pService) {}

BOOL CRecoveryPage::OnInitDialog()
{
    LocalizeDialog(m_hWnd);
    for (int nList : kActionLists) {
        for (const ActionEntry& entry : kActionEntries) {
            std::wstring text = LoadResString(entry.uTextId);
            auto nIndex = SendDlgItemMessage(nList, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
            SendDlgItemMessage(nList, CB_SETITEMDATA, static_cast<WPARAM>(nIndex), entry.type);
        }
    }
    // Ten characters hold any 32-bit number, the largest being 4294967295; whether a number is in
    // range is decided in Apply.
    for (int nId : {IDC_RESET_DAYS, IDC_RESTART_MINUTES, IDC_REBOOT_MINUTES})
        SendDlgItemMessage(nId, EM_LIMITTEXT, 10, 0);

    DWORD dwResult = 0;
    {
        CManagerSession session(Computer(), GENERIC_READ);
        dwResult = session ? corvel::QueryFailureActions(session.Handle(), m_pService->m_strName.c_str(), m_Read)
                           : corvel::LastFailureCode();
    }
    // A failed read still lets the page open, with the error text in place of the settings; m_Read
    // and m_Shown are not used after this.
    if (dwResult) {
        ShowUnread(dwResult);
        return TRUE;
    }
    m_Shown = FieldsOf(m_Read);
    ShowFields(m_Shown);
    // The hidden box still has the state ShowFields gave it, so ReadFields returns it as
    // unchanged.
    if (!m_Read.bHasNonCrashFlag)
        ::ShowWindow(GetDlgItem(IDC_NON_CRASH_FAILURES), SW_HIDE);
    UpdateEnabling();
    return TRUE;
}

void CRecoveryPage::ShowUnread(DWORD dwError)
{
    // Nothing is shown that could be taken for the service's settings, and
    // nothing can be changed.
    m_bUnread = true;
    SetDlgItemText(IDC_RECOVERY_UNREAD, FormatResString(IDS_RECOVERY_UNREAD, FormatErrorText(dwError)).c_str());
    ::ShowWindow(GetDlgItem(IDC_NON_CRASH_FAILURES), SW_HIDE);
    ::ShowWindow(GetDlgItem(IDC_RECOVERY_UNREAD), SW_SHOW);
    // Walks the page's child windows instead of a list of ids, so a control added to the template
    // is disabled too.
    for (HWND h = ::GetWindow(m_hWnd, GW_CHILD); h; h = ::GetWindow(h, GW_HWNDNEXT))
        if (::GetDlgCtrlID(h) != IDC_RECOVERY_UNREAD)
            ::EnableWindow(h, FALSE);
}

void CRecoveryPage::ShowFields(const RecoveryFields& fields)
{
    // Setting an edit's text sends EN_CHANGE just as typing does. Without the flag, the refill at
    // the end of Apply would mark the page changed, because the page is no longer initialising
    // then.
    m_bFilling = true;
    for (size_t i = 0; i < std::size(kActionLists); ++i) {
        // An action the lists do not know selects nothing.
        WPARAM nSelect = static_cast<WPARAM>(-1);
        for (size_t n = 0; n < std::size(kActionEntries); ++n)
            if (kActionEntries[n].type == fields.actions[i])
                nSelect = n;
        SendDlgItemMessage(kActionLists[i], CB_SETCURSEL, nSelect, 0);
    }
    SetDlgItemText(IDC_RESET_DAYS, fields.strResetDays.c_str());
    SetDlgItemText(IDC_RESTART_MINUTES, fields.strRestartMinutes.c_str());
    SetDlgItemText(IDC_PROGRAM, fields.strProgram.c_str());
    SetDlgItemText(IDC_PROGRAM_ARGS, fields.strParameters.c_str());
    ::CheckDlgButton(m_hWnd, IDC_APPEND_FAIL_COUNT, fields.bAppendFailCount ? BST_CHECKED : BST_UNCHECKED);
    SetDlgItemText(IDC_REBOOT_MINUTES, fields.strRebootMinutes.c_str());
    SetDlgItemText(IDC_REBOOT_MESSAGE, fields.strRebootMessage.c_str());
    ::CheckDlgButton(m_hWnd, IDC_NON_CRASH_FAILURES, fields.bActionsOnNonCrash ? BST_CHECKED : BST_UNCHECKED);
    m_bFilling = false;
}

RecoveryFields CRecoveryPage::ReadFields() const
{
    // Starting from m_Shown keeps an action the lists do not know: with nothing selected
    // CB_GETCURSEL gives -1, the range test fails, and the action goes back as it was read.
    RecoveryFields fields = m_Shown;
    for (size_t i = 0; i < std::size(kActionLists); ++i) {
        LRESULT nIndex = SendDlgItemMessage(kActionLists[i], CB_GETCURSEL, 0, 0);
        if (nIndex >= 0 && static_cast<size_t>(nIndex) < std::size(kActionEntries))
            fields.actions[i] = kActionEntries[nIndex].type;
    }
    fields.strResetDays = GetDlgItemText(IDC_RESET_DAYS);
    fields.strRestartMinutes = GetDlgItemText(IDC_RESTART_MINUTES);
    fields.strProgram = GetDlgItemText(IDC_PROGRAM);
    fields.strParameters = GetDlgItemText(IDC_PROGRAM_ARGS);
    fields.bAppendFailCount = IsChecked(m_hWnd, IDC_APPEND_FAIL_COUNT);
    fields.strRebootMinutes = GetDlgItemText(IDC_REBOOT_MINUTES);
    fields.strRebootMessage = GetDlgItemText(IDC_REBOOT_MESSAGE);
    fields.bActionsOnNonCrash = IsChecked(m_hWnd, IDC_NON_CRASH_FAILURES);
    return fields;
}

void CRecoveryPage::UpdateEnabling()
{
    // The fields of a kind of action are for the actions chosen; disabling
    // clears nothing.
    RecoveryFields fields = ReadFields();
    // One match among the three failures is enough: with none, restart, none the restart minutes
    // are enabled, and the program and reboot fields are not.
    auto chosen = [&](SC_ACTION_TYPE type) {
        for (SC_ACTION_TYPE action : fields.actions)
            if (action == type)
                return true;
        return false;
    };
    for (int nId : kRestartControls)
        Enable(m_hWnd, nId, chosen(SC_ACTION_RESTART));
    for (int nId : kProgramControls)
        Enable(m_hWnd, nId, chosen(SC_ACTION_RUN_COMMAND));
    for (int nId : kRebootControls)
        Enable(m_hWnd, nId, chosen(SC_ACTION_REBOOT));
}

BOOL CRecoveryPage::OnCommand(WORD wId, WORD wNotifyCode, HWND)
{
    if (m_bUnread || m_bFilling)
        return FALSE;
    switch (wId) {
    case IDC_FIRST_FAILURE:
    case IDC_SECOND_FAILURE:
    case IDC_LATER_FAILURES:
        if (wNotifyCode != CBN_SELCHANGE)
            return FALSE;
        // Only the action lists decide which fields are enabled; the other controls just mark the
        // page.
        UpdateEnabling();
        MarkChanged();
        return TRUE;
    case IDC_RESET_DAYS:
    case IDC_RESTART_MINUTES:
    case IDC_PROGRAM:
    case IDC_PROGRAM_ARGS:
    case IDC_REBOOT_MINUTES:
    case IDC_REBOOT_MESSAGE:
        if (wNotifyCode != EN_CHANGE)
            return FALSE;
        MarkChanged();
        return TRUE;
    case IDC_APPEND_FAIL_COUNT:
    case IDC_NON_CRASH_FAILURES:
        if (wNotifyCode != BN_CLICKED)
            return FALSE;
        MarkChanged();
        return TRUE;
    default:
        return FALSE;
    }
}

// Names the largest number allowed, then selects the field's whole text so that typing replaces
// it. Apply returns false right after, which keeps the sheet open on this page.
void CRecoveryPage::RefuseNumber(int nId, DWORD dwMax)
{
    ShowMessageBox(FormatResString(IDS_NUMBER_RANGE, std::to_wstring(dwMax)), MB_ICONERROR);
    HWND hField = GetDlgItem(nId);
    ::SetFocus(hField);
    ::SendMessageW(hField, EM_SETSEL, 0, -1);
}

bool CRecoveryPage::Apply()
{
    if (!m_bModified || m_bUnread)
        return true;
    corvel::FailureActionsConfig after;
    switch (ApplyFields(m_Read, m_Shown, ReadFields(), after)) {
    case RecoveryField::ResetDays: RefuseNumber(IDC_RESET_DAYS, kMaxResetDays); return false;
    case RecoveryField::RestartMinutes: RefuseNumber(IDC_RESTART_MINUTES, kMaxDelayMinutes); return false;
    case RecoveryField::RebootMinutes: RefuseNumber(IDC_REBOOT_MINUTES, kMaxDelayMinutes); return false;
    case RecoveryField::None: break;
    }
    const std::wstring& strName = m_pService->m_strName;
    DWORD dwResult = 0;
    corvel::FailureActionsConfig written = after;
    {
        CManagerSession session(Computer(), GENERIC_READ);
        dwResult = session ? corvel::ChangeFailureActions(session.Handle(), strName.c_str(), m_Read, after)
                           : corvel::LastFailureCode();
        // What the service keeps now is what the next Apply starts from.
        if (dwResult == 0)
            corvel::QueryFailureActions(session.Handle(), strName.c_str(), written);
    }
    if (dwResult) {
        ShowError(dwResult);
        return false;
    }
    m_Read = std::move(written);
    m_Shown = FieldsOf(m_Read);
    ShowFields(m_Shown);
    UpdateEnabling();
    m_bModified = false;
    return true;
}
