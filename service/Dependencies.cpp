// Collecting the services to start or stop first, asking, and working
// through them with the progress window, the service itself last.
#include "ui/DependencyDlg.h"

#include "platform/ErrorCode.h"
#include "platform/ScopeExit.h"
#include "res/resource.h"
#include "service/ServiceManager.h"
#include "service/ServicePath.h"
#include "ui/Strings.h"

#include <cwchar>

using corvel::IsOnPath;

void CDependencyDlg::CollectRequired(const wchar_t* pszServiceName)
{
    Path path;
    CollectRequired(pszServiceName, path);
}

void CDependencyDlg::CollectRequired(const wchar_t* pszServiceName, Path& path)
{
    SC_HANDLE hManager = g_ServiceManager.Handle();
    QUERY_SERVICE_CONFIGW* pConfig = QueryRawConfig(hManager, pszServiceName);
    if (!pConfig)
        return;
    corvel::ScopeExit freeConfig([pConfig] { FreeRawConfig(pConfig); });

    path.emplace_back(pszServiceName);
    corvel::ScopeExit leave([&path] { path.pop_back(); });
    for (const wchar_t* pszDependency = pConfig->lpDependencies; pszDependency && *pszDependency;
         pszDependency += std::wcslen(pszDependency) + 1) {
        // A load order group ("+Group") cannot be opened: it keeps state 0
        // and counts as not running.
        CServiceInfo dependency(pszDependency);
        dependency.RefreshStatus(hManager);
        if (dependency.m_dwCurrentState == SERVICE_RUNNING)
            continue;
        // A service that requires itself, directly or round a cycle, is
        // started by the level that is already handling it.
        if (IsOnPath(path, pszDependency))
            continue;
        CollectRequired(pszDependency, path);
        // Known by name only: a start request, never a continue.
        m_List.emplace_back(pszDependency);
    }
}

void CDependencyDlg::CollectDependents(const wchar_t* pszServiceName)
{
    Path path;
    CollectDependents(pszServiceName, path);
}

void CDependencyDlg::CollectDependents(const wchar_t* pszServiceName, Path& path)
{
    std::vector<CServiceInfo> dependents;
    if (!g_ServiceManager.EnumDependents(pszServiceName, dependents))
        return;

    path.emplace_back(pszServiceName);
    corvel::ScopeExit leave([&path] { path.pop_back(); });
    for (CServiceInfo& dependent : dependents) {
        dependent.RefreshStatus(g_ServiceManager.Handle());
        if (dependent.m_dwCurrentState == SERVICE_STOPPED || IsOnPath(path, dependent.m_strName.c_str()))
            continue;
        m_List.push_back(static_cast<const CServiceInfo&>(dependent));
        CollectDependents(dependent.m_strName.c_str(), path);
    }
}

void CDependencyDlg::BuildStartList(const wchar_t* pszServiceName) { BuildList(pszServiceName, true); }

void CDependencyDlg::BuildStopList(const wchar_t* pszServiceName) { BuildList(pszServiceName, false); }

void CDependencyDlg::BuildList(const wchar_t* pszServiceName, bool bStart)
{
    m_List.clear();
    m_bStart = bStart;
    try {
        m_strServiceName = pszServiceName;
        CManagerSession session(GENERIC_READ);
        if (!session)
            return;
        if (bStart)
            CollectRequired(pszServiceName);
        else
            CollectDependents(pszServiceName);
    } catch (...) {
        // Out of memory: what was collected is still asked about.
    }
}

DWORD CDependencyDlg::StartWithRequired(CServiceInfo& service) { return ActWithList(service, true); }

DWORD CDependencyDlg::StopWithDependents(CServiceInfo& service) { return ActWithList(service, false); }

DWORD CDependencyDlg::ActWithList(CServiceInfo& service, bool bStart)
{
    try {
        return ConfirmAndAct(service, bStart);
    } catch (...) {
        return corvel::ErrorFromWin32(ERROR_NOT_ENOUGH_MEMORY);
    }
}

DWORD CDependencyDlg::ConfirmAndAct(CServiceInfo& service, bool bStart)
{
    m_bDeclined = false;
    BuildList(service.m_strName.c_str(), bStart);
    if (!m_List.empty()) {
        INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_LISTVIEW_CLASSES};
        ::InitCommonControlsEx(&icc);
        INT_PTR nAnswer = DoModal(ResourceInstance(), IDD_DEPENDENCIES_CONFIRM, ::GetActiveWindow());
        // A dialog that could not be shown is a failure, not a "No".
        if (nAnswer == -1)
            return corvel::LastFailureCode();
        if (nAnswer != IDYES) {
            m_bDeclined = true;
            return 0;
        }
    }

    CManagerSession session(GENERIC_READ);
    if (!session)
        return corvel::LastFailureCode();
    auto act = bStart ? &CServiceInfo::Start : &CServiceInfo::Stop;
    // Their failures are not shown: the service itself then fails with the
    // system's reason. One listed twice is simply refused the second time.
    for (CServiceInfo& first : m_List)
        (first.*act)(session.Handle());
    return (service.*act)(session.Handle());
}
