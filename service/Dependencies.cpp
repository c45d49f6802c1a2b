// Collecting the services to start or stop first, asking, and working
// through them with the progress window, the service itself last.
#include "service/Dependencies.h"

#include "platform/ErrorCode.h"
#include "platform/ScopeExit.h"
#include "service/ServiceManager.h"
#include "service/ServicePath.h"

#include <cwchar>

using corvel::IsOnPath;

void CDependencyPlan::CollectRequired(const CManagerSession& session, const wchar_t* pszServiceName)
{
    Path path;
    CollectRequired(session, pszServiceName, path);
}

void CDependencyPlan::CollectRequired(const CManagerSession& session, const wchar_t* pszServiceName, Path& path)
{
    SC_HANDLE hManager = session.Handle();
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
        CollectRequired(session, pszDependency, path);
        // Known by name only: a start request, never a continue.
        m_List.emplace_back(pszDependency);
    }
}

void CDependencyPlan::CollectDependents(const CManagerSession& session, const wchar_t* pszServiceName)
{
    Path path;
    CollectDependents(session, pszServiceName, path);
}

void CDependencyPlan::CollectDependents(const CManagerSession& session, const wchar_t* pszServiceName, Path& path)
{
    std::vector<CServiceInfo> dependents;
    if (!CServiceManager::EnumDependents(session, pszServiceName, dependents))
        return;

    path.emplace_back(pszServiceName);
    corvel::ScopeExit leave([&path] { path.pop_back(); });
    for (CServiceInfo& dependent : dependents) {
        dependent.RefreshStatus(session.Handle());
        if (dependent.m_dwCurrentState == SERVICE_STOPPED || IsOnPath(path, dependent.m_strName.c_str()))
            continue;
        m_List.push_back(static_cast<const CServiceInfo&>(dependent));
        CollectDependents(session, dependent.m_strName.c_str(), path);
    }
}

void CDependencyPlan::BuildStartList(const wchar_t* pszServiceName, const wchar_t* pszComputer)
{
    BuildList(pszServiceName, pszComputer, true);
}

void CDependencyPlan::BuildStopList(const wchar_t* pszServiceName, const wchar_t* pszComputer)
{
    BuildList(pszServiceName, pszComputer, false);
}

void CDependencyPlan::BuildList(const wchar_t* pszServiceName, const wchar_t* pszComputer, bool bStart)
{
    m_List.clear();
    m_bStart = bStart;
    try {
        m_strServiceName = pszServiceName;
        CManagerSession session(pszComputer, GENERIC_READ);
        if (!session)
            return;
        if (bStart)
            CollectRequired(session, pszServiceName);
        else
            CollectDependents(session, pszServiceName);
    } catch (...) {
        // Out of memory: what was collected is still asked about.
    }
}

DWORD CDependencyPlan::StartWithRequired(CServiceInfo& service, IControlReport& report)
{
    return ActWithList(service, true, report);
}

DWORD CDependencyPlan::StopWithDependents(CServiceInfo& service, IControlReport& report)
{
    return ActWithList(service, false, report);
}

DWORD CDependencyPlan::ActWithList(CServiceInfo& service, bool bStart, IControlReport& report)
{
    try {
        return ConfirmAndAct(service, bStart, report);
    } catch (...) {
        return corvel::ErrorFromWin32(ERROR_NOT_ENOUGH_MEMORY);
    }
}

DWORD CDependencyPlan::ConfirmAndAct(CServiceInfo& service, bool bStart, IControlReport& report)
{
    m_bDeclined = false;
    BuildList(service.m_strName.c_str(), service.m_strComputer.c_str(), bStart);
    if (!m_List.empty()) {
        // Their display names, for the question and the progress windows.
        {
            CManagerSession session(service, GENERIC_READ);
            for (CServiceInfo& first : m_List) {
                if (session)
                    first.QueryConfig(session.Handle());
            }
        }
        if (!report.ConfirmFirst(service, bStart, m_List)) {
            m_bDeclined = true;
            return 0;
        }
    }

    CManagerSession session(service, GENERIC_READ);
    if (!session)
        return corvel::LastFailureCode();
    // Their failures are not shown: the service itself then fails with the
    // system's reason. One listed twice is simply refused the second time.
    for (CServiceInfo& first : m_List) {
        if (bStart)
            first.Start(session.Handle(), report);
        else
            first.Stop(session.Handle(), report);
    }
    return bStart ? service.Start(session.Handle(), report) : service.Stop(session.Handle(), report);
}
