#include "ui/ServicePropertySheet.h"

#include "config/PluginConfig.h"
#include "res/StringIds.h"
#include "service/ServiceManager.h"
#include "ui/AdvancedPage.h"
#include "ui/DependenciesPage.h"
#include "ui/GeneralPage.h"
#include "ui/RecoveryPage.h"
#include "ui/SecurityPage.h"
#include "ui/SettingsPage.h"
#include "ui/Strings.h"

std::wstring CServicePropertySheet::ServiceCaption(const wchar_t* pszComputer, const wchar_t* pszDisplayName)
{
    if (pszComputer && *pszComputer)
        return FormatResString(IDS_PROPERTIES_CAPTION, pszDisplayName, pszComputer);
    return FormatResString(IDS_PROPERTIES_CAPTION, pszDisplayName, LoadResString(IDS_LOCAL_COMPUTER));
}

bool CServicePropertySheet::ShowServiceSheet(const wchar_t* pszComputer, const wchar_t* pszDisplayName, ISheetHost& host)
{
    const CServiceInfo* pListed =
        pszDisplayName ? g_ServiceManager.FindByDisplayName(pszComputer, pszDisplayName) : nullptr;
    if (!pListed)
        return false;
    // The pages share one copy of the record, destroyed after the sheet.
    CServiceInfo service(*pListed);
    CGeneralPage general(&service);
    CAdvancedPage advanced(&service);
    CRecoveryPage recovery(&service);
    CDependenciesPage dependencies(&service);
    CSecurityPage security(&service);
    CSettingsPage settings(&service);

    CServicePropertySheet sheet;
    // The Security page last: the pages before keep their places.
    for (CServicePage* page : std::initializer_list<CServicePage*>{&general, &advanced, &recovery, &dependencies,
                                                                    &settings, &security}) {
        page->SetHost(&host);
        sheet.AddPage(*page);
    }
    sheet.DoModal(ResourceInstance(), host.SheetOwner(),
                  ServiceCaption(service.m_strComputer.c_str(), service.m_strDisplayName.c_str()).c_str());
    return true;
}

void CServicePropertySheet::ShowSettingsSheet(ISheetHost& host)
{
    CSettingsPage settings(nullptr);
    settings.SetHost(&host);
    CServicePropertySheet sheet;
    sheet.AddPage(settings);
    sheet.DoModal(ResourceInstance(), host.SheetOwner(), kCaption);
}
