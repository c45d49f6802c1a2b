#pragma once
// The General page: names, description, executable path, start type and
// state of the service; Start, Pause, Stop, Restart and Delete act at once.
#include "ui/ServicePage.h"

class CGeneralPage : public CServicePage {
public:
    explicit CGeneralPage(CServiceInfo* pService);

    // Reads the status and sets the control buttons from it.
    void UpdateStatus();

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WORD wId, WORD wNotifyCode, HWND hControl) override;
    bool Apply() override;
};
