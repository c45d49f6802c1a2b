#include "service/ServiceProcess.h"

#include "platform/ErrorCode.h"
#include "platform/Handles.h"

namespace {

using QueryStatusExFn = BOOL(WINAPI*)(SC_HANDLE, int, BYTE*, DWORD, DWORD*);

// How long an ended process may take to go.
constexpr DWORD kEndWaitMs = 10000;

QueryStatusExFn QueryStatusEx() noexcept
{
    HMODULE hAdvapi = ::GetModuleHandleA("advapi32.dll");
    return hAdvapi ? reinterpret_cast<QueryStatusExFn>(::GetProcAddress(hAdvapi, "QueryServiceStatusEx")) : nullptr;
}

DWORD ProcessOfService(SC_HANDLE hService) noexcept
{
    QueryStatusExFn query = QueryStatusEx();
    SERVICE_STATUS_PROCESS status{};
    DWORD needed = 0;
    if (!query || !query(hService, SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&status), sizeof(status), &needed))
        return 0;
    return status.dwCurrentState == SERVICE_STOPPED ? 0 : status.dwProcessId;
}

} // namespace

DWORD ServiceProcessId(SC_HANDLE hManager, const wchar_t* pszName)
{
    corvel::UniqueScHandle service(::OpenServiceW(hManager, pszName, SERVICE_QUERY_STATUS));
    return service ? ProcessOfService(service.get()) : 0;
}

DWORD EndServiceProcess(SC_HANDLE hManager, const wchar_t* pszName, DWORD dwProcessId)
{
    if (dwProcessId == 0)
        return corvel::ErrorFromWin32(ERROR_SERVICE_NOT_ACTIVE);
    corvel::UniqueScHandle service(::OpenServiceW(hManager, pszName, SERVICE_QUERY_STATUS));
    if (!service)
        return corvel::LastFailureCode();
    corvel::UniqueKernelHandle process(::OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, dwProcessId));
    if (!process)
        return corvel::LastFailureCode();
    // Asked again with the process held: the id cannot pass to another
    // process while the handle is open, so the process ended is the one the
    // service runs in.
    if (ProcessOfService(service.get()) != dwProcessId)
        return corvel::ErrorFromWin32(ERROR_SERVICE_NOT_ACTIVE);
    if (!::TerminateProcess(process.get(), ERROR_PROCESS_ABORTED))
        return corvel::LastFailureCode();
    if (::WaitForSingleObject(process.get(), kEndWaitMs) != WAIT_OBJECT_0)
        return corvel::ErrorFromWin32(WAIT_TIMEOUT);
    return 0;
}
