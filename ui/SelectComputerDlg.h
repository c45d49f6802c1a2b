#pragma once
// Naming a remote computer to add: typed, or picked from the network
// browser. A name is accepted only when that computer's service manager
// answers.
#include "window/Dialog.h"

#include <string>

class CSelectComputerDlg : public CDialog {
public:
    // Set before showing (the current computer, empty for the local one);
    // the accepted name after IDOK.
    std::wstring m_strComputer;

    // IDOK with the accepted name, IDCANCEL otherwise.
    INT_PTR DoModal(HWND hOwner);

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WORD wId, WORD wNotifyCode, HWND hControl) override;

private:
    void OnBrowse();
    void OnOK();
};

// Shows the dialog on `hOwner` with the current computer preset and adds the
// accepted name to the computer list (which saves it). An accepted empty name
// is the local computer, listed already: nothing is added.
void AskForComputerToAdd(HWND hOwner);
