#pragma once
// The Advanced page: the account the service logs on as (with its password
// and desktop interaction) and its error control. Applying a specific account
// also grants it the right to log on as a service.
#include "ui/ServicePage.h"

class CAdvancedPage : public CServicePage {
public:
    explicit CAdvancedPage(CServiceInfo* pService);

    // What the two password fields show for a specific account: the real
    // password is never read. Untouched, they are never written.
    static constexpr char kPasswordPlaceholder[] = "8103592746";
    static constexpr char kConfirmPlaceholder[] = "6470259318";
    static constexpr char kLogonRight[] = "SeServiceLogonRight";

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WORD wId, WORD wNotifyCode, HWND hControl) override;
    bool Apply() override;

private:
    void UpdateEnabling();
    void OnBrowse();
    void FillPlaceholders();
    bool IsSelected(int nId) const noexcept;

    // The password fields hold the placeholders, untouched since they were
    // filled.
    bool m_bPlaceholders = false;
    bool m_bFilling = false;
    // The user typed in the password field since the page was filled.
    bool m_bPasswordTyped = false;
    // The account the service logged on as when the page was filled.
    LONG m_nInitialKind = 0;
    std::string m_strInitialAccount;

    // A user account other than the one the service had needs its password:
    // true when the page has to ask for it before anything is written.
    bool NeedsPassword(const std::string& strAccount) const;
    void AskForPassword(const std::string& strAccount);
};
