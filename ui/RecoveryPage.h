#pragma once
// The Recovery page: what the service manager does when the service fails
// (the action for the first, second and later failures, when the fail count
// starts over, the program to run, the restart of the computer), and whether
// stops with an error count as failures, where the system has that.
#include "service/FailureActions.h"
#include "ui/RecoveryFields.h"
#include "ui/ServicePage.h"

#include <string>

class CRecoveryPage : public CServicePage {
public:
    explicit CRecoveryPage(CServiceInfo* pService);

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WORD wId, WORD wNotifyCode, HWND hControl) override;
    bool Apply() override;

private:
    void ShowFields(const RecoveryFields& fields);
    RecoveryFields ReadFields() const;
    void UpdateEnabling();
    void ShowUnread(DWORD dwError);
    void RefuseNumber(int nId, DWORD dwMax);

    // As read from the service manager, and as first shown: what the user
    // did not change is written back from here.
    corvel::FailureActionsConfig m_Read;
    RecoveryFields m_Shown;
    // The settings could not be read: nothing is shown, nothing written.
    bool m_bUnread = false;
    bool m_bFilling = false;
};
