#include "ui/ServicePage.h"

#include "ui/Strings.h"

CServicePage::CServicePage(UINT uTemplateId, CServiceInfo* pService)
    : CPropertyPage(uTemplateId), m_pService(pService)
{
    std::wstring strTitle;
    if (LoadResString(uTemplateId, strTitle))
        SetTitle(strTitle);
}

void CServicePage::MarkChanged()
{
    if (IsInitialising())
        return;
    m_bModified = true;
    SetModified(TRUE);
}

void CServicePage::CenterSheet() const noexcept
{
    CWindow sheet(GetSheet());
    sheet.CenterWindow(::GetWindow(sheet, GW_OWNER));
}

LRESULT CServicePage::OnApply()
{
    // A page that refuses is brought to the front, so that the user sees
    // what to correct (the "no change page" answer would leave whatever page
    // was showing when OK was pressed).
    try {
        return Apply() ? PSNRET_NOERROR : PSNRET_INVALID;
    } catch (...) {
        // Not applied: the sheet must not close as if it had been.
        return PSNRET_INVALID;
    }
}
