#pragma once
// One service as the service manager reports it: names, status, configuration.
#include "platform/HeapBuffer.h"

#include <windows.h>
#include <string>

class IControlReport;

class CServiceInfo {
public:
    std::string m_strName;
    std::string m_strDisplayName;
    // The computer whose service it is (empty: the local one): every action
    // on the record goes there.
    std::string m_strComputer;
    DWORD m_dwServiceType = 0;
    DWORD m_dwCurrentState = 0;
    DWORD m_dwControlsAccepted = 0;
    DWORD m_dwWin32ExitCode = 0;
    DWORD m_dwStartType = 0;
    DWORD m_dwErrorControl = 0;
    std::string m_strBinaryPath;
    std::string m_strStartName;
    std::string m_strDescription;
    LONG m_nAccountKind = 0;

    CServiceInfo() = default;
    explicit CServiceInfo(const ENUM_SERVICE_STATUSA& entry);
    explicit CServiceInfo(const char* name);

    // A copy carries the identity and status only; its configuration is
    // filled by its own queries, so it never describes a stale entry.
    CServiceInfo(const CServiceInfo& other);
    CServiceInfo& operator=(const CServiceInfo& other);
    CServiceInfo(CServiceInfo&&) noexcept = default;
    CServiceInfo& operator=(CServiceInfo&&) noexcept = default;

    const char* GetStateName() const noexcept;
    static const char* StateName(DWORD state) noexcept;

    bool RefreshStatus(SC_HANDLE hManager);

    // Queries (false, or null, leaves the record as it was).
    bool QueryConfig(SC_HANDLE hManager);
    // The same with a block the caller keeps across many services: once it
    // has grown to the largest answer, each query needs a single call.
    bool QueryConfig(SC_HANDLE hManager, corvel::HeapBuffer& scratch);
    bool QueryDescription(SC_HANDLE hManager);

    // Changes: 0 or an error code. None of them updates the record.
    DWORD ChangeConfig(SC_HANDLE hManager, DWORD dwServiceType, DWORD dwStartType, DWORD dwErrorControl,
                       const char* pszBinaryPath, const char* pszLoadOrderGroup, DWORD* pdwTagId,
                       const char* pszDependencies, const char* pszStartName, const char* pszPassword,
                       const char* pszDisplayName);
    DWORD SetStartType(SC_HANDLE hManager, DWORD dwStartType);
    DWORD SetDisplayNameAndPath(SC_HANDLE hManager, const char* pszDisplayName, const char* pszBinaryPath);
    DWORD SetDescription(SC_HANDLE hManager, const char* pszDescription);
    DWORD Remove(SC_HANDLE hManager);

    // Control, each wait told to the report: 0 or an error code.
    DWORD Start(SC_HANDLE hManager, IControlReport& report);
    DWORD Pause(SC_HANDLE hManager, IControlReport& report);
    DWORD Stop(SC_HANDLE hManager, IControlReport& report);
    DWORD WaitForState(SC_HANDLE hManager, DWORD dwTargetState, IControlReport& report);
};

// The raw configuration block of a service (with its load order group and
// dependency list), from the C runtime heap; free it with FreeRawConfig.
QUERY_SERVICE_CONFIGA* QueryRawConfig(SC_HANDLE hManager, const char* pszServiceName);
void FreeRawConfig(QUERY_SERVICE_CONFIGA* pConfig) noexcept;

// Account kinds kept in m_nAccountKind.
enum : LONG { kAccountLocalSystem = 0, kAccountLocalService = 1, kAccountNetworkService = 2, kAccountOther = 3 };
LONG AccountKindOf(const char* pszStartName) noexcept;

// Registers an application to run as a service under the wrapper beside the
// module, on that computer (null: the local one): 0 or an error code.
DWORD InstallApplicationService(const char* pszServiceName, const char* pszAppPath, const char* pszAppArgs,
                                const char* pszComputer = nullptr);

// Grants an account a user right: 0 added, 1 already held, else an error code.
DWORD GrantAccountRight(const char* pszComputer, const char* pszAccount, const char* pszRight);
