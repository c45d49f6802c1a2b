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
    static constexpr wchar_t kPasswordPlaceholder[] = L"8103592746";
    static constexpr wchar_t kConfirmPlaceholder[] = L"6470259318";
    static constexpr wchar_t kLogonRight[] = L"SeServiceLogonRight";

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
    // What the user changed since the page was filled or applied: the
    // account (its option or its name), the desktop interaction, the error
    // control. The rest is written as "no change".
    bool m_bAccountChanged = false;
    bool m_bInteractiveChanged = false;
    bool m_bErrorControlChanged = false;
};
