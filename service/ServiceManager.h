#pragma once
// Connections to a computer's service manager, each owned by the action that
// opened it, and the services of each computer's last listing.
#include "platform/Handles.h"
#include "service/DisplayNameIndex.h"
#include "service/ServiceInfo.h"

#include <list>
#include <string>
#include <utility>
#include <vector>

// One connection, closed when the session ends; no other session closes it,
// so an action that runs inside another (a sheet opened while a hot key's
// services are waited for) leaves the outer one's connection working.
class CManagerSession {
public:
    // `pszComputer`: null or empty for the local computer.
    CManagerSession(const wchar_t* pszComputer, DWORD dwAccess);
    // On the computer the record belongs to.
    CManagerSession(const CServiceInfo& service, DWORD dwAccess);
    ~CManagerSession();
    CManagerSession(const CManagerSession&) = delete;
    CManagerSession& operator=(const CManagerSession&) = delete;

    explicit operator bool() const noexcept { return static_cast<bool>(m_hManager); }
    SC_HANDLE Handle() const noexcept { return m_hManager.get(); }
    // Empty for the local computer.
    const std::wstring& Computer() const noexcept { return m_strComputer; }
    const wchar_t* ComputerOrNull() const noexcept { return m_strComputer.empty() ? nullptr : m_strComputer.c_str(); }

private:
    std::wstring m_strComputer;
    corvel::UniqueScHandle m_hManager;
};

// The services of one computer as it was last listed.
class CServiceList {
public:
    std::vector<CServiceInfo> m_Services;

    int GetCount() const noexcept { return static_cast<int>(m_Services.size()); }
    CServiceInfo* GetAt(int index) noexcept;
    CServiceInfo* FindByDisplayName(const wchar_t* pszDisplayName) noexcept;
    int FindIndexByDisplayName(const wchar_t* pszDisplayName) const noexcept;

private:
    // Follows m_Services by itself: it compares its names with the list's.
    mutable corvel::DisplayNameIndex m_NameIndex;
};

class CServiceManager {
public:
    // The list of a computer (empty name: the local one), empty until it is
    // listed. Two panels on two computers each find their own.
    CServiceList& ListOf(const wchar_t* pszComputer);
    // Lists the session's computer into its list, the whole list, followed
    // on the resume handle until it is complete. False (with the last error,
    // and an empty list) when it cannot be.
    bool EnumServices(const CManagerSession& session);
    CServiceInfo* FindByDisplayName(const wchar_t* pszComputer, const wchar_t* pszDisplayName);

    // The records name the session's computer.
    static bool EnumDependents(const CManagerSession& session, const wchar_t* pszServiceName,
                               std::vector<CServiceInfo>& list);
    static bool EnumDependents(SC_HANDLE hManager, const wchar_t* pszServiceName, std::vector<CServiceInfo>& list);

private:
    // A list stays where it is while others are added: the listing holds on
    // to its own.
    std::list<std::pair<std::wstring, CServiceList>> m_Lists;
};

extern CServiceManager g_ServiceManager;
