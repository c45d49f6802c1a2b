#pragma once
// The General page: names, description, executable path, start type (with
// delayed automatic start where the system has it) and state of the service;
// Start, Pause, Stop, Restart and Delete act at once, a start passing the
// Start parameters to the service.
#include "ui/ServicePage.h"
#include "ui/StartTypeList.h"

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
    // Writes the start type and delayed start chosen, where they differ from
    // what was shown; false (the error shown) when the system refused.
    bool ApplyStartType(SC_HANDLE hManager);

    // The fields the user changed since the page was filled or applied.
    bool m_bDisplayNameChanged = false;
    bool m_bPathChanged = false;
    bool m_bDescriptionChanged = false;
    bool m_bStartTypeChanged = false;
    bool m_bHasDelayedStart = false;
    // The service's delayed start setting as it stands, whatever its start
    // type.
    bool m_bDelayedFlag = false;
    // As the list showed it when it was filled or last applied.
    StartTypeChoice m_ShownStartType;
};
