// Directory listing: the root shows the local services and the remote
// computers, a computer folder that computer's services.
#include "config/PluginConfig.h"
#include "plugin/ServicePlugin.h"
#include "platform/Text.h"
#include "service/ServiceManager.h"

namespace {

void ClearFindData(WIN32_FIND_DATAA* pFindData)
{
    ZeroMemory(pFindData, sizeof(*pFindData));
    pFindData->ftCreationTime = {0xFFFFFFFF, 0xFFFFFFFF};
    pFindData->ftLastWriteTime = {0xFFFFFFFF, 0xFFFFFFFF};
}

} // namespace

HANDLE CServicePlugin::FindFirst(char*, WIN32_FIND_DATAA* pFindData)
{
    g_Config.SetCurrentComputer(nullptr);
    if (!g_ServiceManager.Open(nullptr, SC_MANAGER_ENUMERATE_SERVICE))
        return INVALID_HANDLE_VALUE;
    g_ServiceManager.EnumServices();
    g_ServiceManager.Close();
    m_nFindIndex = 0;
    g_Config.RestartComputerIteration();
    if (!FindNext(nullptr, pFindData)) {
        ::SetLastError(ERROR_NO_MORE_FILES);
        return INVALID_HANDLE_VALUE;
    }
    return nullptr;
}

BOOL CServicePlugin::FindNext(HANDLE, WIN32_FIND_DATAA* pFindData)
{
    if (const char* computer = g_Config.NextComputer()) {
        ClearFindData(pFindData);
        pFindData->dwFileAttributes = FILE_ATTRIBUTE_DIRECTORY;
        corvel::CopyToField(pFindData->cFileName, sizeof(pFindData->cFileName), computer);
        return TRUE;
    }
    if (m_nFindIndex >= g_ServiceManager.GetCount())
        return FALSE;
    FillFindData(g_ServiceManager.GetAt(m_nFindIndex++), pFindData);
    return TRUE;
}

void CServicePlugin::FillFindData(CServiceInfo* pService, WIN32_FIND_DATAA* pFindData)
{
    if (!pService)
        return;
    ClearFindData(pFindData);
    corvel::CopyToField(pFindData->cFileName, sizeof(pFindData->cFileName), pService->m_strDisplayName.c_str());
}
