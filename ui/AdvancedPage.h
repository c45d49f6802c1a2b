#pragma once
// The Advanced page: the account the service logs on as (with its password
// and desktop interaction) and its error control.
#include "ui/ServicePage.h"

class CAdvancedPage : public CServicePage {
public:
    explicit CAdvancedPage(CServiceInfo* pService);

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WORD wId, WORD wNotifyCode, HWND hControl) override;
    bool Apply() override;
};
