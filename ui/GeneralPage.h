#pragma once
// The General page: names, description, executable path, start type and
// state of the service; Start, Pause, Stop, Restart and Delete act at once.
#include "ui/ServicePage.h"

class CGeneralPage : public CServicePage {
public:
    explicit CGeneralPage(CServiceInfo* pService);

    // Reads the configuration and status afresh and sets the control buttons
    // and the state field from them.
    void UpdateStatus();

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WORD wId, WORD wNotifyCode, HWND hControl) override;
    BOOL OnMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult) override;
    bool Apply() override;

private:
    void OnControlButton(WORD wId);
    void OnDelete();
    void EnableButton(int nId, bool bEnable) const noexcept;
    void MarkFieldChanged(WORD wId);

    // The fields the user changed since the page was filled or applied.
    bool m_bDisplayNameChanged = false;
    bool m_bPathChanged = false;
    bool m_bDescriptionChanged = false;
    bool m_bStartTypeChanged = false;
};
