#include "ui/GeneralPage.h"

#include "res/resource.h"
#include "ui/Strings.h"

CGeneralPage::CGeneralPage(CServiceInfo* pService) : CServicePage(IDD_GENERAL_PAGE, pService) {}

BOOL CGeneralPage::OnInitDialog()
{
    LocalizeDialog(m_hWnd);
    CenterSheet();
    return TRUE;
}

void CGeneralPage::UpdateStatus() {}

BOOL CGeneralPage::OnCommand(WORD, WORD, HWND) { return FALSE; }

bool CGeneralPage::Apply() { return true; }
