#pragma once
// Starting a service with the services it requires, and stopping one with the
// services that depend on it: the lists are collected from the service
// manager, confirmed by the user in dialog 106 and worked through in order,
// the service itself last.
#include "service/ServiceInfo.h"
#include "window/Dialog.h"

#include <commctrl.h>
#include <string>
#include <vector>

class CDependencyDlg : public CDialog {
public:
    enum : int { kIdList = 1013, kIdInfo = 1014, kIdQuestion = 1015 };

    std::wstring m_strServiceName;
    // The services to act on first, in the order they are acted on.
    std::vector<CServiceInfo> m_List;
    bool m_bStart = true;
    // The user answered No in the last confirmation (the action then returns
    // 0 without acting).
    bool m_bDeclined = false;
    HIMAGELIST m_hImageList = nullptr;

    // Fill m_List for the service named, from the current computer.
    void BuildStartList(const wchar_t* pszServiceName);
    void BuildStopList(const wchar_t* pszServiceName);

    // 0 or an error code: the result of starting (stopping) the service
    // itself. "No" in the dialog gives 0 and changes nothing.
    DWORD StartWithRequired(CServiceInfo& service);
    DWORD StopWithDependents(CServiceInfo& service);

    // Append to m_List, on the open manager connection.
    void CollectRequired(const wchar_t* pszServiceName);
    void CollectDependents(const wchar_t* pszServiceName);

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WORD wId, WORD wNotifyCode, HWND hControl) override;

private:
    // The services the recursion is inside of: a dependency cycle that a
    // service manager let through is not followed round again.
    using Path = std::vector<std::wstring>;
    void CollectRequired(const wchar_t* pszServiceName, Path& path);
    void CollectDependents(const wchar_t* pszServiceName, Path& path);
    void BuildList(const wchar_t* pszServiceName, bool bStart);
    DWORD ActWithList(CServiceInfo& service, bool bStart);
    DWORD ConfirmAndAct(CServiceInfo& service, bool bStart);
};
