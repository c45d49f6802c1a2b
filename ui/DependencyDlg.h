#pragma once
// The confirmation of the services to start or stop first (dialog 106): their
// display names, and Yes or No.
#include "service/ServiceInfo.h"
#include "window/Dialog.h"

#include <commctrl.h>
#include <string>
#include <utility>
#include <vector>

class CDependencyDlg : public CDialog {
public:
    enum : int { kIdList = 1013, kIdInfo = 1014, kIdQuestion = 1015 };

    // `list`: in the order they are acted on; it outlives the dialog.
    CDependencyDlg(std::wstring strServiceName, bool bStart, const std::vector<CServiceInfo>& list)
        : m_strServiceName(std::move(strServiceName)), m_bStart(bStart), m_List(list)
    {
    }

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WORD wId, WORD wNotifyCode, HWND hControl) override;

private:
    std::wstring m_strServiceName;
    bool m_bStart;
    const std::vector<CServiceInfo>& m_List;
    HIMAGELIST m_hImageList = nullptr;
};
