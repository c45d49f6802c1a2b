#include "ui/AdvancedPage.h"

#include "res/resource.h"
#include "ui/Strings.h"

CAdvancedPage::CAdvancedPage(CServiceInfo* pService) : CServicePage(IDD_ADVANCED_PAGE, pService) {}

BOOL CAdvancedPage::OnInitDialog()
{
    LocalizeDialog(m_hWnd);
    return TRUE;
}

BOOL CAdvancedPage::OnCommand(WORD, WORD, HWND) { return FALSE; }

bool CAdvancedPage::Apply() { return true; }
