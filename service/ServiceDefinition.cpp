// Reading a service's whole configuration: the service manager's settings,
// then the wrapper's values for a wrapped service.
#include "service/ServiceDefinition.h"

#include "platform/ErrorCode.h"
#include "service/DelayedStart.h"
#include "service/GrowingQuery.h"
#include "service/ServiceConfig2W.h"
#include "service/ServiceInfo.h"
#include "service/WrapperValues.h"

namespace corvel {

namespace {

constexpr DWORD kConfigPreshutdown = 7;
struct PreshutdownInfo {
    DWORD dwPreshutdownTimeout;
};

std::wstring TextOf(const wchar_t* p) { return p ? p : L""; }

// A double-NUL list, bounded by the block it lies in.
std::vector<std::wstring> ListOf(const wchar_t* p, const BYTE* end)
{
    std::vector<std::wstring> list;
    if (!p)
        return list;
    const wchar_t* const last = reinterpret_cast<const wchar_t*>(end);
    while (p < last && *p) {
        const wchar_t* q = p;
        while (q < last && *q)
            ++q;
        list.emplace_back(p, q);
        p = q + 1;
    }
    return list;
}

// An unknown setting (older systems, Wine) reads as its default.
bool Unknown(DWORD result) noexcept
{
    return result == ErrorFromWin32(kUnknownSetting) || result == ErrorFromWin32(ERROR_PROC_NOT_FOUND);
}

DWORD ReadMain(SC_HANDLE hManager, const wchar_t* pszService, ServiceDefinition& d)
{
    UniqueScHandle service(::OpenServiceW(hManager, pszService, SERVICE_QUERY_CONFIG | SERVICE_QUERY_STATUS));
    if (!service)
        return LastFailureCode();
    HeapBuffer buffer;
    if (!GrowingQuery(buffer, [&](void* p, DWORD size, DWORD* needed) {
            return ::QueryServiceConfigW(service.get(), static_cast<QUERY_SERVICE_CONFIGW*>(p), size, needed);
        }) || !buffer.get())
        return LastFailureCode();
    const auto& c = *buffer.as<QUERY_SERVICE_CONFIGW>();
    const BYTE* end = static_cast<const BYTE*>(buffer.get()) + buffer.size();
    d.serviceType = c.dwServiceType;
    d.startType = c.dwStartType;
    d.errorControl = c.dwErrorControl;
    d.binaryPath = TextOf(c.lpBinaryPathName);
    d.loadOrderGroup = TextOf(c.lpLoadOrderGroup);
    d.dependencies = ListOf(c.lpDependencies, end);
    d.account = TextOf(c.lpServiceStartName);
    d.displayName = TextOf(c.lpDisplayName);

    SERVICE_STATUS_PROCESS status{};
    DWORD needed = 0;
    if (::QueryServiceStatusEx(service.get(), SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&status),
                               sizeof(status), &needed)) {
        d.state = status.dwCurrentState;
        d.processId = status.dwProcessId;
    }

    PreshutdownInfo preshutdown{};
    DWORD rc = QueryFixedConfig2W(service.get(), kConfigPreshutdown, preshutdown);
    if (rc == 0)
        d.preshutdownMs = preshutdown.dwPreshutdownTimeout;
    else if (!Unknown(rc))
        return rc;
    return 0;
}

} // namespace

bool IsWrapperCommand(const std::wstring& binaryPath)
{
    std::wstring program;
    if (!binaryPath.empty() && binaryPath[0] == L'"') {
        size_t close = binaryPath.find(L'"', 1);
        program = binaryPath.substr(1, close == std::wstring::npos ? std::wstring::npos : close - 1);
    } else {
        program = binaryPath.substr(0, binaryPath.find(L' '));
    }
    size_t slash = program.find_last_of(L"\\/");
    const std::wstring file = slash == std::wstring::npos ? program : program.substr(slash + 1);
    return ::lstrcmpiW(file.c_str(), L"runwrap.exe") == 0 || ::lstrcmpiW(file.c_str(), L"runwrap64.exe") == 0;
}

bool AccountNeedsPassword(const std::wstring& account)
{
    if (account.empty() || AccountKindOf(account.c_str()) != kAccountOther)
        return false;
    const wchar_t* p = account.c_str();
    if (::lstrcmpiW(p, L".\\LocalSystem") == 0 || ::lstrcmpiW(p, L"NT AUTHORITY\\SYSTEM") == 0 ||
        ::lstrcmpiW(p, L"NT AUTHORITY\\LocalService") == 0 || ::lstrcmpiW(p, L"NT AUTHORITY\\NetworkService") == 0)
        return false;
    // Virtual accounts and managed service accounts have no password to give.
    if (account.size() > 11 && ::CompareStringW(LOCALE_INVARIANT, NORM_IGNORECASE, p, 11, L"NT SERVICE\\", 11) == 2)
        return false;
    return account.back() != L'$';
}

DWORD ReadServiceDefinition(SC_HANDLE hManager, const wchar_t* pszComputer, const wchar_t* pszService,
                            ServiceDefinition& definition)
{
    ServiceDefinition d;
    d.name = pszService ? pszService : L"";
    if (DWORD rc = ReadMain(hManager, d.name.c_str(), d))
        return rc;

    CServiceInfo record(d.name.c_str());
    if (record.QueryDescription(hManager))
        d.description = record.m_strDescription;

    bool supported = false;
    if (DWORD rc = QueryDelayedAutoStart(hManager, d.name.c_str(), supported, d.delayedStart))
        return rc;
    d.delayedStart = d.delayedStart && d.startType == SERVICE_AUTO_START;

    DWORD rc = QueryFailureActions(hManager, d.name.c_str(), d.recovery);
    if (rc && !Unknown(rc))
        return rc;

    if (DWORD extended = QueryExtendedConfig(hManager, d.name.c_str(), d.extended))
        return extended;

    d.wrapped = IsWrapperCommand(d.binaryPath);
    if (d.wrapped) {
        if (DWORD values = ReadWrapperValues(pszComputer, d.name, d.wrapperValues))
            return values;
    }
    definition = std::move(d);
    return 0;
}

} // namespace corvel
