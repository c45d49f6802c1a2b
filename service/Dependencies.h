#pragma once
// Starting a service with the services it requires, and stopping one with the
// services that depend on it: the lists are collected from the service
// manager, confirmed through the report and worked through in order, the
// service itself last.
#include "service/ControlReport.h"
#include "service/ServiceInfo.h"
#include "service/ServiceManager.h"

#include <string>
#include <vector>

class CDependencyPlan {
public:
    std::wstring m_strServiceName;
    // The services to act on first, in the order they are acted on.
    std::vector<CServiceInfo> m_List;
    bool m_bStart = true;
    // The user answered No in the last confirmation (the action then returns
    // 0 without acting).
    bool m_bDeclined = false;

    // Fill m_List for the service named, from that computer (null: the local
    // one).
    void BuildStartList(const wchar_t* pszServiceName, const wchar_t* pszComputer = nullptr);
    void BuildStopList(const wchar_t* pszServiceName, const wchar_t* pszComputer = nullptr);

    // 0 or an error code: the result of starting (stopping) the service
    // itself. "No" gives 0 and changes nothing.
    DWORD StartWithRequired(CServiceInfo& service, IControlReport& report);
    DWORD StopWithDependents(CServiceInfo& service, IControlReport& report);

    // Append to m_List, over the session's connection.
    void CollectRequired(const CManagerSession& session, const wchar_t* pszServiceName);
    void CollectDependents(const CManagerSession& session, const wchar_t* pszServiceName);

private:
    // The services the recursion is inside of: a dependency cycle that a
    // service manager let through is not followed round again.
    using Path = std::vector<std::wstring>;
    void CollectRequired(const CManagerSession& session, const wchar_t* pszServiceName, Path& path);
    void CollectDependents(const CManagerSession& session, const wchar_t* pszServiceName, Path& path);
    void BuildList(const wchar_t* pszServiceName, const wchar_t* pszComputer, bool bStart);
    DWORD ActWithList(CServiceInfo& service, bool bStart, IControlReport& report);
    DWORD ConfirmAndAct(CServiceInfo& service, bool bStart, IControlReport& report);
};
