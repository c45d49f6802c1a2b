#pragma once
// Naming a remote computer to add: typed, or picked from the network
// browser. A name is accepted only when that computer's service manager
// answers; the dialog stays responsive while it is asked, and Cancel gives
// up waiting.
#include "window/Dialog.h"

#include <string>

class CConnectAttempt;

class CSelectComputerDlg : public CDialog {
public:
    CSelectComputerDlg() = default;
    ~CSelectComputerDlg() override;

    // Set before showing (the current computer, empty for the local one);
    // the accepted name after IDOK, without leading backslashes.
    std::wstring m_strComputer;
    // The user to connect as (empty: the current user's own logon); shown
    // for the preset computer, read at IDOK. The password is never kept
    // here: it goes to the computer's logon as OK is pressed.
    std::wstring m_strUser;

    // IDOK with the accepted name, IDCANCEL otherwise.
    INT_PTR DoModal(HWND hOwner);

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WORD wId, WORD wNotifyCode, HWND hControl) override;
    BOOL OnMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult) override;
    void OnDestroy() override;

private:
    void OnBrowse();
    void OnOK();
    void OnCancel();
    void OnConnected(DWORD dwError, LPARAM nId);
    // While a connection is tried only Cancel works; the caption says so.
    void ShowConnecting(bool bConnecting);
    void GiveUpAttempt() noexcept;
    // The typed user and password become the computer's logon.
    void TakeCredentials();

    CConnectAttempt* m_pAttempt = nullptr;
    LPARAM m_nAttemptId = 0;
    std::wstring m_strCaption;
};

// The name as typed, made a computer name: leading backslashes go, and
// "localhost" and "local" (any case) are this computer.
std::wstring ComputerNameFromTyped(const std::wstring& strTyped);

// Shows the dialog on `hOwner` with `strPreset` (the computer of the panel
// it was asked from; empty for the local one) and adds the accepted name to
// the computer list (which saves it). An accepted empty name is the local
// computer, listed already: nothing is added.
void AskForComputerToAdd(HWND hOwner, const std::wstring& strPreset);
