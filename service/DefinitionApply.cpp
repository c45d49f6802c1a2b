// Writing a definition to a computer's service manager.
#include "service/DefinitionApply.h"

#include "platform/ErrorCode.h"
#include "service/DelayedStart.h"
#include "service/ServiceConfig2W.h"
#include "service/ServiceInfo.h"
#include "service/WrapperValues.h"

namespace corvel {

namespace {

constexpr DWORD kConfigPreshutdown = 7;

std::vector<wchar_t> MultiString(const std::vector<std::wstring>& items)
{
    std::vector<wchar_t> block;
    for (const std::wstring& item : items) {
        block.insert(block.end(), item.begin(), item.end());
        block.push_back(L'\0');
    }
    block.push_back(L'\0');
    if (items.empty())
        block.push_back(L'\0');
    return block;
}

bool SameNames(const std::vector<std::wstring>& a, const std::vector<std::wstring>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (::lstrcmpiW(a[i].c_str(), b[i].c_str()) != 0)
            return false;
    return true;
}

DWORD ChangeConfig2(SC_HANDLE hManager, const std::wstring& service, DWORD level, void* info)
{
    CAdvapiFunction change("ChangeServiceConfig2W");
    auto pChange = change.Get<ChangeServiceConfig2WFn>();
    if (!pChange)
        return ErrorFromWin32(ERROR_PROC_NOT_FOUND);
    return WithServiceW(hManager, service.c_str(), SERVICE_CHANGE_CONFIG,
                        [&](SC_HANDLE hService) { return pChange(hService, level, info); });
}

DWORD ChangeMain(SC_HANDLE hManager, const ServiceDefinition& before, const ServiceDefinition& after,
                 const wchar_t* pszPassword)
{
    const bool type = before.serviceType != after.serviceType;
    const bool start = before.startType != after.startType;
    const bool error = before.errorControl != after.errorControl;
    const bool path = before.binaryPath != after.binaryPath;
    const bool group = before.loadOrderGroup != after.loadOrderGroup;
    const bool deps = !SameNames(before.dependencies, after.dependencies);
    const bool account = !SameAccount(before.account, after.account);
    const bool display = before.displayName != after.displayName;
    if (!type && !start && !error && !path && !group && !deps && !account && !display)
        return 0;
    std::vector<wchar_t> dependencies = MultiString(after.dependencies);
    CServiceInfo record(after.name.c_str());
    return record.ChangeConfig(hManager, type ? after.serviceType : SERVICE_NO_CHANGE,
                               start ? after.startType : SERVICE_NO_CHANGE,
                               error ? after.errorControl : SERVICE_NO_CHANGE, path ? after.binaryPath.c_str() : nullptr,
                               group ? after.loadOrderGroup.c_str() : nullptr, nullptr,
                               deps ? dependencies.data() : nullptr, account ? after.account.c_str() : nullptr,
                               account ? (pszPassword ? pszPassword : L"") : nullptr,
                               display ? after.displayName.c_str() : nullptr);
}

} // namespace

bool SameAccount(const std::wstring& a, const std::wstring& b) noexcept
{
    return ::lstrcmpiW(a.c_str(), b.c_str()) == 0;
}

DWORD UpdateToDefinition(SC_HANDLE hManager, const wchar_t* pszComputer, const ServiceDefinition& before,
                         const ServiceDefinition& after, const wchar_t* pszPassword)
{
    const std::wstring& name = before.name;
    if (DWORD rc = ChangeMain(hManager, before, after, pszPassword))
        return rc;
    if (before.description != after.description) {
        CServiceInfo record(name.c_str());
        if (DWORD rc = record.SetDescription(hManager, after.description.c_str()))
            return rc;
    }
    // After the start type, so that a failed change of it leaves no delay
    // on a service that does not start automatically.
    const bool delayed = after.delayedStart && after.startType == SERVICE_AUTO_START;
    if (before.delayedStart != delayed) {
        if (DWORD rc = SetDelayedAutoStart(hManager, name.c_str(), delayed))
            return rc;
    }
    FailureActionsConfig recovery = after.recovery;
    // The flag is written where the target's system keeps it.
    recovery.bHasNonCrashFlag = before.recovery.bHasNonCrashFlag;
    if (!recovery.bHasNonCrashFlag && recovery.bActionsOnNonCrash)
        return ErrorFromWin32(ERROR_NOT_SUPPORTED);
    if (DWORD rc = ChangeFailureActions(hManager, name.c_str(), before.recovery, recovery))
        return rc;
    if (before.preshutdownMs != after.preshutdownMs && after.preshutdownMs != 0) {
        DWORD timeout = after.preshutdownMs;
        if (DWORD rc = ChangeConfig2(hManager, name, kConfigPreshutdown, &timeout))
            return rc;
    }
    // Written where the target's system has the setting.
    if (DWORD rc = ChangeExtendedConfig(hManager, name.c_str(), before.extended, after.extended))
        return rc;
    if (after.wrapped || before.wrapped)
        return WriteWrapperValues(pszComputer, name, before.wrapperValues, after.wrapperValues);
    return 0;
}

DWORD CreateFromDefinition(SC_HANDLE hManager, const wchar_t* pszComputer, const ServiceDefinition& d,
                           const wchar_t* pszPassword)
{
    std::vector<wchar_t> dependencies = MultiString(d.dependencies);
    UniqueScHandle service(::CreateServiceW(
        hManager, d.name.c_str(), d.displayName.c_str(), SERVICE_ALL_ACCESS, d.serviceType, d.startType,
        d.errorControl, d.binaryPath.c_str(), d.loadOrderGroup.empty() ? nullptr : d.loadOrderGroup.c_str(), nullptr,
        d.dependencies.empty() ? nullptr : dependencies.data(), d.account.empty() ? nullptr : d.account.c_str(),
        pszPassword));
    if (!service)
        return LastFailureCode();
    // The rest as changes of what the new service holds; a service left
    // with only part of its definition is taken back, so that the copy can
    // be made again.
    ServiceDefinition created;
    DWORD rc = ReadServiceDefinition(hManager, pszComputer, d.name.c_str(), created);
    if (rc == 0)
        rc = UpdateToDefinition(hManager, pszComputer, created, d, pszPassword);
    if (rc) {
        ::DeleteService(service.get());
        return rc;
    }
    return 0;
}

} // namespace corvel
