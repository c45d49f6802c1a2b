#pragma once
// The Security page: the service's owner and the entries of its access list
// as rows (account, allowed or denied, the rights in words), the system's
// security editor (or, where there is none, the descriptor as SDDL), the
// risks found with their reasons, and why the service starts: its triggers,
// SID type, required privileges and launch protection. Apply writes the
// descriptor only when it changed, and only the parts that did.
#include "service/ExtendedConfig.h"
#include "service/SecurityRisk.h"
#include "ui/SecurityTexts.h"
#include "ui/ServicePage.h"

#include <map>
#include <string>
#include <vector>

class CSecurityPage : public CServicePage {
public:
    explicit CSecurityPage(CServiceInfo* pService);

    // As shown, for the page's own checks.
    const std::vector<SecurityRow>& Rows() const noexcept { return m_Rows; }

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WORD wId, WORD wNotifyCode, HWND hControl) override;
    bool Apply() override;

private:
    void ShowDescriptor();
    void ShowRisk();
    void ShowStartReasons();
    std::wstring AccountName(PSID pSid);
    void SetupColumns();

    // As read, and as the user has made it: only a difference is written.
    corvel::SecurityBlock m_Read;
    corvel::SecurityBlock m_Current;
    DWORD m_dwReadError = 0;
    corvel::ExtendedConfig m_Extended;
    // The SDDL field's text as first shown (no editor on the system).
    std::wstring m_strShownSddl;
    bool m_bEditor = false;
    std::vector<SecurityRow> m_Rows;
    std::map<std::wstring, std::wstring> m_Names; // SID text to account name
};
