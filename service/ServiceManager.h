#pragma once
// The one connection slot to a computer's service manager, and the services
// of the last listing.
#include "platform/Handles.h"
#include "service/DisplayNameIndex.h"
#include "service/ServiceInfo.h"

#include <vector>

class CServiceManager {
public:
    corvel::UniqueScHandle m_hSCManager;
    std::vector<CServiceInfo> m_ServiceList;

    bool Open(const wchar_t* pszComputer, DWORD dwAccess);
    bool Close();
    SC_HANDLE Handle() const noexcept { return m_hSCManager.get(); }

    // The whole list, followed on the resume handle until it is complete.
    // False (with the last error, and an empty list) when it cannot be.
    bool EnumServices();
    bool EnumDependents(const wchar_t* pszServiceName, std::vector<CServiceInfo>& list);

    int GetCount() const noexcept { return static_cast<int>(m_ServiceList.size()); }
    CServiceInfo* GetAt(int index) noexcept;
    CServiceInfo* FindByDisplayName(const wchar_t* pszDisplayName) noexcept;
    int FindIndexByDisplayName(const wchar_t* pszDisplayName) const noexcept;

private:
    // Follows m_ServiceList by itself: it compares its names with the list's.
    mutable corvel::DisplayNameIndex m_NameIndex;
};

extern CServiceManager g_ServiceManager;

// Opens the current computer's manager for one action and closes it at the
// end of the scope.
class CManagerSession {
public:
    explicit CManagerSession(DWORD dwAccess);
    ~CManagerSession();
    CManagerSession(const CManagerSession&) = delete;
    CManagerSession& operator=(const CManagerSession&) = delete;

    explicit operator bool() const noexcept { return m_bOpen; }
    SC_HANDLE Handle() const noexcept;

private:
    bool m_bOpen;
};
