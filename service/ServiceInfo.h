#pragma once
// One service as the service manager reports it: names, status, configuration.
#include "platform/HeapBuffer.h"

#include <windows.h>
#include <functional>
#include <string>
#include <vector>

class IControlReport;

class CServiceInfo {
public:
    std::wstring m_strName;
    std::wstring m_strDisplayName;
    // The computer whose service it is (empty: the local one): every action
    // on the record goes there.
    std::wstring m_strComputer;
    DWORD m_dwServiceType = 0;
    DWORD m_dwCurrentState = 0;
    DWORD m_dwControlsAccepted = 0;
    DWORD m_dwWin32ExitCode = 0;
    DWORD m_dwStartType = 0;
    DWORD m_dwErrorControl = 0;
    // From the enumeration: 0 when the service is not running.
    DWORD m_dwProcessId = 0;
    std::wstring m_strBinaryPath;
    std::wstring m_strStartName;
    std::wstring m_strDescription;
    LONG m_nAccountKind = 0;
    // What a start of this record passes to the service's main function
    // (empty: nothing). A copy never carries them.
    std::vector<std::wstring> m_StartArguments;

    CServiceInfo() = default;
    explicit CServiceInfo(const ENUM_SERVICE_STATUS_PROCESSW& entry);
    explicit CServiceInfo(const ENUM_SERVICE_STATUSW& entry);
    explicit CServiceInfo(const wchar_t* name);

    // A copy carries the identity and status only; its configuration is
    // filled by its own queries, so it never describes a stale entry.
    CServiceInfo(const CServiceInfo& other);
    CServiceInfo& operator=(const CServiceInfo& other);
    CServiceInfo(CServiceInfo&&) noexcept = default;
    CServiceInfo& operator=(CServiceInfo&&) noexcept = default;

    const wchar_t* GetStateName() const noexcept;
    static const wchar_t* StateName(DWORD state) noexcept;

    bool RefreshStatus(SC_HANDLE hManager);

    // Queries (false, or null, leaves the record as it was).
    bool QueryConfig(SC_HANDLE hManager);
    // The same with a block the caller keeps across many services: once it
    // has grown to the largest answer, each query needs a single call.
    bool QueryConfig(SC_HANDLE hManager, corvel::HeapBuffer& scratch);
    // The same, and `also` is called with the service, still open (with
    // GENERIC_READ), and the configuration just read into the record, so
    // that more of the service is read without opening it again.
    bool QueryConfig(SC_HANDLE hManager, corvel::HeapBuffer& scratch,
                     const std::function<void(SC_HANDLE hService, const QUERY_SERVICE_CONFIGW& config)>& also);
    bool QueryDescription(SC_HANDLE hManager);

    // Changes: 0 or an error code. None of them updates the record.
    DWORD ChangeConfig(SC_HANDLE hManager, DWORD dwServiceType, DWORD dwStartType, DWORD dwErrorControl,
                       const wchar_t* pszBinaryPath, const wchar_t* pszLoadOrderGroup, DWORD* pdwTagId,
                       const wchar_t* pszDependencies, const wchar_t* pszStartName, const wchar_t* pszPassword,
                       const wchar_t* pszDisplayName);
    DWORD SetStartType(SC_HANDLE hManager, DWORD dwStartType);
    DWORD SetDisplayNameAndPath(SC_HANDLE hManager, const wchar_t* pszDisplayName, const wchar_t* pszBinaryPath);
    DWORD SetDescription(SC_HANDLE hManager, const wchar_t* pszDescription);
    DWORD Remove(SC_HANDLE hManager);

    // Control, each wait told to the report: 0 or an error code.
    DWORD Start(SC_HANDLE hManager, IControlReport& report);
    DWORD Pause(SC_HANDLE hManager, IControlReport& report);
    DWORD Stop(SC_HANDLE hManager, IControlReport& report);
    DWORD WaitForState(SC_HANDLE hManager, DWORD dwTargetState, IControlReport& report);
};

// The raw configuration block of a service (with its load order group and
// dependency list), from the process heap; free it with FreeRawConfig.
QUERY_SERVICE_CONFIGW* QueryRawConfig(SC_HANDLE hManager, const wchar_t* pszServiceName);
void FreeRawConfig(QUERY_SERVICE_CONFIGW* pConfig) noexcept;

// Account kinds kept in m_nAccountKind.
enum : LONG { kAccountLocalSystem = 0, kAccountLocalService = 1, kAccountNetworkService = 2, kAccountOther = 3 };
LONG AccountKindOf(const wchar_t* pszStartName) noexcept;

// Registers an application to run as a service under the wrapper, on that
// computer (null: the local one): 0 or an error code. The wrapper is the one
// beside the module for this computer; for another computer it is the one
// for that computer's bitness in `pszWrapperFolder` (as that computer names
// it), which must be there: no service is created otherwise.
DWORD InstallApplicationService(const wchar_t* pszServiceName, const wchar_t* pszAppPath, const wchar_t* pszAppArgs,
                                const wchar_t* pszComputer = nullptr, const wchar_t* pszWrapperFolder = nullptr);

// Grants an account a user right: 0 added, 1 already held, else an error code.
DWORD GrantAccountRight(const wchar_t* pszComputer, const wchar_t* pszAccount, const wchar_t* pszRight);
