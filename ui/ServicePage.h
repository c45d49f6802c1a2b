#pragma once
// The base of the pages of a service's property sheet: the changed flag, the
// sheet's working copy of the service, and the answer to the sheet's Apply.
#include "service/ServiceInfo.h"
#include "ui/SheetHost.h"
#include "window/PropertyPage.h"

class CServicePage : public CPropertyPage {
public:
    // The tab title is the string whose id is the template id (the template's
    // caption when there is none). pService is the sheet's working copy, not
    // owned; null for the root's settings sheet.
    CServicePage(UINT uTemplateId, CServiceInfo* pService);

    // A field of this page changed since the page was created or last
    // applied successfully.
    bool m_bModified = false;
    CServiceInfo* m_pService;

    // The host the sheet belongs to; set by whoever shows the page.
    void SetHost(ISheetHost* pHost) noexcept { m_pHost = pHost; }

protected:
    // The page's own apply: false keeps the sheet open and shows this page.
    virtual bool Apply() { return true; }
    // A change notification: the page is marked changed and the sheet's Apply
    // enabled. Fields filled while the page initialises are no change.
    void MarkChanged();
    // Centres the sheet over its owner (the work area when the owner is
    // hidden or minimised).
    void CenterSheet() const noexcept;

    LRESULT OnApply() final;

    // Boxes of the page, owned by its sheet.
    void ShowError(DWORD dwCode) const;
    int AskYesNoHere(UINT uId) const;
    // Asks the host to reread its panel (nothing without a host).
    void RereadPanel() const;
    // The computer the page acts on: the record's (null: the local one).
    const wchar_t* Computer() const noexcept;

    ISheetHost* m_pHost = nullptr;
};
