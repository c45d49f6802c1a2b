#pragma once
// The Settings page: the plugin's options and hot keys (written on Apply), and
// installing any application as a service under the wrapper (at once, apart
// from Apply). The last page of a service's sheet and the only page of the
// root's; it never uses the service it may be given.
#include "ui/PathEditCtrl.h"
#include "ui/ServicePage.h"
#include "window/LinkCtrl.h"

class CSettingsPage : public CServicePage {
public:
    enum : int {
        kIdAddExtension = 4016,
        kIdDisplayRemoteComp = 4021,
        kIdSameKey = 4022,
        kIdHotKeyStart = 4018,
        kIdHotKeyStop = 4019,
        kIdHotKeyRestart = 4020,
        kIdStopLabel = 4042,
        kIdServiceName = 4048,
        kIdAppPath = 4049,
        kIdAppArgs = 4050,
        kIdInstall = 4051,
        kIdWebLink = 1038,
        kIdMailLink = 1010,
    };
    // The application path and its arguments are cut to this many characters.
    static constexpr int kMaxAppText = 259;
    static constexpr wchar_t kWebText[] = L"corvel.example.org";
    static constexpr wchar_t kWebTarget[] = L"https://corvel.example.org/";
    static constexpr wchar_t kMailText[] = L"corvel@example.org";
    static constexpr wchar_t kMailTarget[] = L"mailto:corvel@example.org?subject=Corvel%202.4";
    static constexpr wchar_t kFilter[] = L"Executable files\n*.exe\nAll files\n*.*\n\n";

    explicit CSettingsPage(CServiceInfo* pService = nullptr);

    CLinkCtrl m_wndWebLink;
    CLinkCtrl m_wndMailLink;
    CPathEditCtrl m_wndAppPath;

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WORD wId, WORD wNotifyCode, HWND hControl) override;
    bool Apply() override;

private:
    void ShowSameKey(bool bSameKey);
    void OnInstall();
};
