/*
 * Registers throwaway services through the service control manager, writes their settings into the
 * registry, drives and polls them, and removes them again. A constructor opens the manager and
 * then the service, and a failure on the way leaves `valid()` false, so callers check that before
 * starting anything. Process-wide state is small: a counter that keeps names apart and a flag that
 * lets the first successful manager connection sweep up services of dead test processes. That
 * sweep depends on the process id standing directly after the prefix in each generated name.
 */
#include "WrappedService.h"

#include "AppFiles.h"
#include "support/Paths.h"

#include <cstdlib>
#include <cstring>
#include <utility>

namespace wraptest {

namespace {

constexpr char kPrefix[] = "corveltest_wrap_";
constexpr DWORD kCleanupStopMs = 20000;

bool ProcessRuns(DWORD pid)
{
    HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, pid);
    if (!process)
        return false;
    // A process handle is signalled once the process has ended, so a zero wait that times out
    // means it still runs. Opening alone would not prove that, as an ended process stays openable
    // while someone holds a handle to it.
    bool runs = ::WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    ::CloseHandle(process);
    return runs;
}

void StopAndDelete(SC_HANDLE manager, const char* name)
{
    corvel::UniqueScHandle service(::OpenServiceA(manager, name, SERVICE_ALL_ACCESS));
    if (!service)
        return;
    SERVICE_STATUS status{};
    // A service that is not running refuses the control, which skips the wait. After
    // kCleanupStopMs the deletion goes ahead regardless; the manager then keeps the service marked
    // for deletion until it has stopped and its handles are closed.
    if (::ControlService(service.get(), SERVICE_CONTROL_STOP, &status)) {
        for (DWORD start = ::GetTickCount(); ::GetTickCount() - start < kCleanupStopMs; ::Sleep(50)) {
            if (!::QueryServiceStatus(service.get(), &status) || status.dwCurrentState == SERVICE_STOPPED)
                break;
        }
    }
    std::string key = std::string("SYSTEM\\CurrentControlSet\\Services\\") + name + "\\Parameters";
    ::RegDeleteKeyA(HKEY_LOCAL_MACHINE, key.c_str());
    ::DeleteService(service.get());
}

// Services of test processes that died before cleaning up; the process id in
// the name tells whether their test still runs.
void DeleteLeftovers(SC_HANDLE manager)
{
    std::vector<BYTE> buffer(64 * 1024);
    DWORD needed = 0, count = 0, resume = 0;
    for (;;) {
        BOOL more = !::EnumServicesStatusA(manager, SERVICE_WIN32, SERVICE_STATE_ALL,
                                           reinterpret_cast<ENUM_SERVICE_STATUSA*>(buffer.data()),
                                           static_cast<DWORD>(buffer.size()), &needed, &count, &resume);
        // ERROR_MORE_DATA still delivers a buffer of valid entries, and `resume` carries the
        // position into the next call. Any other error ends the sweep.
        if (more && ::GetLastError() != ERROR_MORE_DATA)
            return;
        auto* entries = reinterpret_cast<ENUM_SERVICE_STATUSA*>(buffer.data());
        for (DWORD i = 0; i < count; ++i) {
            const char* name = entries[i].lpServiceName;
            if (std::strncmp(name, kPrefix, sizeof(kPrefix) - 1) != 0)
                continue;
            // strtoul stops at the underscore: "corveltest_wrap_1234_2" gives 1234. This process's
            // own id is passed over because a test may have registered a service before the first
            // manager connection triggers the sweep.
            DWORD pid = std::strtoul(name + sizeof(kPrefix) - 1, nullptr, 10);
            if (pid != ::GetCurrentProcessId() && !ProcessRuns(pid))
                StopAndDelete(manager, name);
        }
        if (!more)
            return;
    }
}

std::string WrapperCommand(const std::string& path)
{
    return path.find(' ') == std::string::npos ? path : '"' + path + '"';
}

corvel::UniqueScHandle OpenManager()
{
    corvel::UniqueScHandle manager(::OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
    static bool cleaned = false;
    // The flag is set only after a successful open, so a failed connection leaves the sweep to the
    // next one.
    if (manager && !std::exchange(cleaned, true))
        DeleteLeftovers(manager.get());
    return manager;
}

} // namespace

std::string WrapperPath() { return testbed::ProgramPath(sizeof(void*) == 8 ? "runwrap64" : "runwrap"); }

void SetParamValue(HKEY key, const ParamValue& value)
{
    // Texts and lists as UTF-16, texts with their NUL; numbers as their
    // bytes stand.
    const bool text = value.dwType == REG_SZ || value.dwType == REG_EXPAND_SZ;
    if (!text && value.dwType != REG_MULTI_SZ) {
        ::RegSetValueExA(key, value.pszName, 0, value.dwType, reinterpret_cast<const BYTE*>(value.strData.data()),
                         static_cast<DWORD>(value.strData.size()));
        return;
    }
    std::wstring wide = W(value.strData);
    // The size passed on is in bytes and includes the NUL: "ab" is stored as 6 bytes. A list
    // already carries its terminators from ListValue.
    if (text)
        wide.push_back(L'\0');
    ::RegSetValueExW(key, W(value.pszName).c_str(), 0, value.dwType, reinterpret_cast<const BYTE*>(wide.data()),
                     static_cast<DWORD>(wide.size() * sizeof(wchar_t)));
}

ParamValue DwordValue(const char* name, DWORD value)
{
    return {name, REG_DWORD, std::string(reinterpret_cast<const char*>(&value), sizeof(value))};
}

ParamValue ListValue(const char* name, const std::vector<std::string>& entries)
{
    // Each entry ends in a NUL and one more closes the list: {"a", "b"} becomes a, NUL, b, NUL,
    // NUL. An empty list is a single NUL.
    std::string data;
    for (const std::string& entry : entries)
        data += entry + '\0';
    data += '\0';
    return {name, REG_MULTI_SZ, data};
}

std::string UniqueServiceName()
{
    static int counter = 0;
    return kPrefix + std::to_string(::GetCurrentProcessId()) + "_" + std::to_string(++counter);
}

WrappedService::WrappedService(std::string name) : m_strName(std::move(name)), m_hManager(OpenManager())
{
    if (m_hManager)
        m_hService.reset(::OpenServiceA(m_hManager.get(), m_strName.c_str(), SERVICE_ALL_ACCESS));
}

WrappedService::WrappedService(const std::vector<ParamValue>& values, const std::string& wrapper)
    : m_strName(UniqueServiceName()), m_hManager(OpenManager())
{
    if (!m_hManager)
        return;
    m_hService.reset(::CreateServiceA(m_hManager.get(), m_strName.c_str(), m_strName.c_str(), SERVICE_ALL_ACCESS,
                                      SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL,
                                      WrapperCommand(wrapper).c_str(), nullptr, nullptr, nullptr, nullptr, nullptr));
    if (!m_hService)
        return;
    std::string path = "SYSTEM\\CurrentControlSet\\Services\\" + m_strName + "\\Parameters";
    corvel::UniqueKey key;
    if (::RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE,
                          nullptr, key.put(), nullptr) != ERROR_SUCCESS) {
        // Dropping the handle makes `valid()` false, while the manager handle stays so that the
        // destructor can still delete the service just created.
        m_hService.reset();
        return;
    }
    for (const ParamValue& value : values)
        SetParamValue(key.get(), value);
}

WrappedService::~WrappedService()
{
    // An open handle would keep the deleted service registered, so this one is closed before
    // StopAndDelete opens its own by name.
    m_hService.reset();
    if (m_hManager)
        StopAndDelete(m_hManager.get(), m_strName.c_str());
}

bool WrappedService::Start()
{
    ::SetLastError(0xdeadbeef);
    // True means the start was accepted, not that the service is running yet; WaitForState
    // observes that.
    return ::StartServiceA(m_hService.get(), 0, nullptr) != FALSE;
}

bool WrappedService::Stop()
{
    SERVICE_STATUS status{};
    return ::ControlService(m_hService.get(), SERVICE_CONTROL_STOP, &status) != FALSE;
}

SERVICE_STATUS_PROCESS WrappedService::Status()
{
    // A failed query leaves the zeros, and state 0 matches no service state, so WaitForState polls
    // on until its bound.
    SERVICE_STATUS_PROCESS status{};
    DWORD needed = 0;
    ::QueryServiceStatusEx(m_hService.get(), SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&status),
                           sizeof(status), &needed);
    return status;
}

bool WrappedService::WaitForState(DWORD state, DWORD timeoutMs, std::vector<SERVICE_STATUS_PROCESS>* seen)
{
    for (DWORD start = ::GetTickCount();; ::Sleep(20)) {
        SERVICE_STATUS_PROCESS status = Status();
        if (seen)
            seen->push_back(status);
        if (status.dwCurrentState == state)
            return true;
        // The deadline is tested after the read, so a timeout of 0 still reads the status once.
        // Unsigned subtraction survives the tick counter's wrap: from 0xFFFFFFF0 to 0x10 is 32 ms.
        if (::GetTickCount() - start >= timeoutMs)
            return false;
    }
}

} // namespace wraptest
