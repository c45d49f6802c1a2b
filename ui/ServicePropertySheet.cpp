#include "ui/ServicePropertySheet.h"

#include "config/PluginConfig.h"
#include "plugin/ServicePlugin.h"
#include "res/StringIds.h"
#include "service/ServiceManager.h"
#include "ui/AdvancedPage.h"
#include "ui/DependenciesPage.h"
#include "ui/GeneralPage.h"
#include "ui/SettingsPage.h"
#include "ui/Strings.h"

namespace {
// Not in the string table: it stays English on every system.
constexpr wchar_t kLocalComputer[] = L"local computer";
} // namespace

std::wstring CServicePropertySheet::ServiceCaption(const wchar_t* pszDisplayName)
{
    const wchar_t* pszComputer = g_Config.GetCurrentComputer();
    return FormatResString(IDS_PROPERTIES_CAPTION, pszDisplayName,
                           pszComputer && *pszComputer ? pszComputer : kLocalComputer);
}

bool CServicePropertySheet::ShowServiceSheet(const wchar_t* pszDisplayName)
{
    const CServiceInfo* pListed = pszDisplayName ? g_ServiceManager.FindByDisplayName(pszDisplayName) : nullptr;
    if (!pListed)
        return false;
    // The pages share one copy of the record, destroyed after the sheet.
    CServiceInfo service(*pListed);
    CGeneralPage general(&service);
    CAdvancedPage advanced(&service);
    CDependenciesPage dependencies(&service);
    CSettingsPage settings(&service);

    CServicePropertySheet sheet;
    for (CServicePage* page : std::initializer_list<CServicePage*>{&general, &advanced, &dependencies, &settings})
        sheet.AddPage(*page);
    sheet.DoModal(ResourceInstance(), g_Plugin.m_hHostWnd, ServiceCaption(service.m_strDisplayName.c_str()).c_str());
    return true;
}

void CServicePropertySheet::ShowSettingsSheet()
{
    CSettingsPage settings(nullptr);
    CServicePropertySheet sheet;
    sheet.AddPage(settings);
    sheet.DoModal(ResourceInstance(), g_Plugin.m_hHostWnd, kCaption);
}
