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

void CServicePage::ShowError(DWORD dwCode) const { ShowErrorBoxOn(GetSheet(), dwCode); }

int CServicePage::AskYesNoHere(UINT uId) const { return AskYesNoOn(GetSheet(), uId); }

void CServicePage::RereadPanel() const
{
    if (m_pHost)
        m_pHost->RereadPanel();
}

const wchar_t* CServicePage::Computer() const noexcept
{
    return m_pService && !m_pService->m_strComputer.empty() ? m_pService->m_strComputer.c_str() : nullptr;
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
