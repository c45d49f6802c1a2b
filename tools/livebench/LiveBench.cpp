// Live panel benchmark (scripts/bench.sh), in the host program with the
// plugin's root in the active panel and that many stopped services of
// testsvc.exe registered beside a running one:
// - "live reread": the time from a change of the running service (a pause or
//   a continue, made here as another tool would) until the host's thread is
//   handed the reread command, beside a bare NotifyServiceStatusChangeW
//   waiter on a thread of its own that sees the same change; the median of
//   the rounds, the plugin's figure over the waiter's plus the coalescing
//   interval (the floor of a reread that gathers a burst);
// - "idle watching": the CPU time of the whole process while those services
//   are watched and nothing changes for 10 s, as a share of one core.
//   livebench [services [changes]]    defaults: 300 services, 12 changes
#include "hostapp/HostFrame.h"
#include "platform/Text.h"
#include "plugin/LiveFolders.h"
#include "service/ServiceNotify.h"
#include "support/Paths.h"

#include <objbase.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

double NowMs()
{
    static LARGE_INTEGER s_frequency = [] {
        LARGE_INTEGER f;
        ::QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER t;
    ::QueryPerformanceCounter(&t);
    return 1e3 * static_cast<double>(t.QuadPart) / static_cast<double>(s_frequency.QuadPart);
}

double ProcessCpuMs()
{
    FILETIME created, exited, kernel, user;
    ::GetProcessTimes(::GetCurrentProcess(), &created, &exited, &kernel, &user);
    auto ms = [](const FILETIME& ft) {
        return static_cast<double>((ULONGLONG(ft.dwHighDateTime) << 32) | ft.dwLowDateTime) / 1e4;
    };
    return ms(kernel) + ms(user);
}

constexpr wchar_t kPrefix[] = L"corvellivebench_";

// Services of an earlier run that did not end are deleted first.
void DeleteBenchServices(SC_HANDLE hManager)
{
    DWORD needed = 0, count = 0, resume = 0;
    ::EnumServicesStatusExW(hManager, SC_ENUM_PROCESS_INFO, SERVICE_WIN32, SERVICE_STATE_ALL, nullptr, 0, &needed,
                            &count, &resume, nullptr);
    std::vector<BYTE> buffer(needed + 4096);
    resume = 0;
    if (!::EnumServicesStatusExW(hManager, SC_ENUM_PROCESS_INFO, SERVICE_WIN32, SERVICE_STATE_ALL, buffer.data(),
                                 static_cast<DWORD>(buffer.size()), &needed, &count, &resume, nullptr))
        return;
    const auto* entries = reinterpret_cast<const ENUM_SERVICE_STATUS_PROCESSW*>(buffer.data());
    for (DWORD i = 0; i < count; ++i) {
        if (std::wcsncmp(entries[i].lpServiceName, kPrefix, std::wcslen(kPrefix)) != 0)
            continue;
        if (SC_HANDLE h = ::OpenServiceW(hManager, entries[i].lpServiceName, SERVICE_ALL_ACCESS)) {
            SERVICE_STATUS status;
            ::ControlService(h, SERVICE_CONTROL_STOP, &status);
            ::DeleteService(h);
            ::CloseServiceHandle(h);
        }
    }
}

SC_HANDLE Register(SC_HANDLE hManager, const std::wstring& name, const std::wstring& command)
{
    return ::CreateServiceW(hManager, name.c_str(), (name + L" display").c_str(), SERVICE_ALL_ACCESS,
                            SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, SERVICE_ERROR_IGNORE, command.c_str(),
                            nullptr, nullptr, nullptr, nullptr, nullptr);
}

DWORD StateOf(SC_HANDLE h)
{
    SERVICE_STATUS status{};
    return ::QueryServiceStatus(h, &status) ? status.dwCurrentState : 0;
}

bool WaitState(SC_HANDLE h, DWORD state, DWORD timeoutMs = 15000)
{
    const DWORD start = ::GetTickCount();
    while (StateOf(h) != state) {
        if (::GetTickCount() - start > timeoutMs)
            return false;
        ::Sleep(10);
    }
    return true;
}

// The host: its window on a thread of its own, as the file manager's.
struct Host {
    CHostFrame frame;
    std::wstring module;
    std::wstring folder;
    HANDLE hReady = nullptr;
    bool bCreated = false;
};
std::atomic<double> g_dRereadAt{0};
std::atomic<int> g_nRereads{0};
HHOOK g_hCallHook = nullptr;

LRESULT CALLBACK CallHook(int nCode, WPARAM wParam, LPARAM lParam)
{
    const auto* msg = reinterpret_cast<const CWPSTRUCT*>(lParam);
    if (nCode == HC_ACTION && msg->message == WM_USER + 51 && msg->wParam == 540) {
        if (g_dRereadAt.load() == 0)
            g_dRereadAt = NowMs();
        ++g_nRereads;
    }
    return ::CallNextHookEx(g_hCallHook, nCode, wParam, lParam);
}

DWORD WINAPI HostThread(void* p)
{
    auto* host = static_cast<Host*>(p);
    HRESULT hrCom = ::CoInitialize(nullptr);
    g_hCallHook = ::SetWindowsHookExW(WH_CALLWNDPROC, CallHook, nullptr, ::GetCurrentThreadId());
    host->bCreated = host->frame.Create(host->module, L"\\", host->folder);
    if (host->bCreated) {
        ::SetForegroundWindow(host->frame.m_hWnd);
        host->frame.Right().Focus();
    }
    ::SetEvent(host->hReady);
    MSG msg;
    while (host->bCreated && ::GetMessageW(&msg, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
    host->frame.Close();
    ::UnhookWindowsHookEx(g_hCallHook);
    if (SUCCEEDED(hrCom))
        ::CoUninitialize();
    return 0;
}

// The bare waiter: one notification on the service, registered again after
// each notice with the state it reported left out, on its own thread.
struct Waiter {
    std::wstring name;
    HANDLE hStop = nullptr;
    HANDLE hArmed = nullptr;
    std::atomic<double> dNoticeAt{0};
};
corvel::ServiceNotifyBlock g_Block{};
volatile bool g_bFired = false;
void CALLBACK OnBareNotice(void*) { g_bFired = true; }

DWORD WINAPI WaiterThread(void* p)
{
    auto* waiter = static_cast<Waiter*>(p);
    auto pfnNotify = reinterpret_cast<corvel::NotifyServiceStatusChangeWFn>(
        ::GetProcAddress(::GetModuleHandleW(L"advapi32.dll"), "NotifyServiceStatusChangeW"));
    SC_HANDLE hManager = ::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
    SC_HANDLE hService = hManager ? ::OpenServiceW(hManager, waiter->name.c_str(), SERVICE_QUERY_STATUS) : nullptr;
    DWORD state = hService ? StateOf(hService) : 0;
    for (;;) {
        g_Block = {};
        g_Block.dwVersion = corvel::kServiceNotifyVersion;
        g_Block.pfnNotifyCallback = OnBareNotice;
        g_bFired = false;
        if (!pfnNotify || !hService ||
            pfnNotify(hService, corvel::kNotifyAllStates & ~corvel::NotifyBitOfState(state), &g_Block) != 0)
            break;
        ::SetEvent(waiter->hArmed);
        DWORD r = ::WaitForSingleObjectEx(waiter->hStop, INFINITE, TRUE);
        if (r == WAIT_OBJECT_0)
            break;
        if (g_bFired) {
            if (waiter->dNoticeAt.load() == 0)
                waiter->dNoticeAt = NowMs();
            state = g_Block.ServiceStatus.dwCurrentState;
        }
    }
    if (hService)
        ::CloseServiceHandle(hService);
    if (hManager)
        ::CloseServiceHandle(hManager);
    return 0;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    int count = argc > 1 ? std::atoi(argv[1]) : 300;
    int changes = argc > 2 ? std::atoi(argv[2]) : 12;
    if (count <= 0 || changes <= 0) {
        std::fprintf(stderr, "usage: livebench [services [changes]]\n");
        return 2;
    }
    SC_HANDLE hManager = ::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    if (!hManager) {
        std::fprintf(stderr, "cannot open the service manager: %lu\n", ::GetLastError());
        return 2;
    }
    DeleteBenchServices(hManager);
    const std::wstring command = L"\"" + corvel::AnsiToWide(testbed::ProgramPath("testsvc")) + L"\"";
    const std::wstring run = std::to_wstring(::GetCurrentProcessId()) + L"_";
    std::vector<SC_HANDLE> services;
    for (int i = 0; i < count; ++i) {
        SC_HANDLE h = Register(hManager, kPrefix + run + std::to_wstring(i), command);
        if (!h) {
            std::fprintf(stderr, "cannot register a service: %lu\n", ::GetLastError());
            break;
        }
        services.push_back(h);
    }
    const std::wstring probeName = kPrefix + run + L"probe";
    SC_HANDLE hProbe = Register(hManager, probeName, command);
    int status = 0;
    if (!hProbe || static_cast<int>(services.size()) != count || !::StartServiceW(hProbe, 0, nullptr) ||
        !WaitState(hProbe, SERVICE_RUNNING)) {
        std::fprintf(stderr, "cannot run the probe service: %lu\n", ::GetLastError());
        status = 2;
    }

    // A copy of the module of its own, so that the settings it writes land
    // beside the copy.
    wchar_t temp[MAX_PATH] = {};
    ::GetTempPathW(MAX_PATH, temp);
    const std::wstring work = std::wstring(temp) + L"corvel-livebench\\";
    ::CreateDirectoryW(work.c_str(), nullptr);
    const std::wstring source = corvel::AnsiToWide(testbed::ModulePath());
    Host host;
    host.module = work + source.substr(source.find_last_of(L'\\') + 1);
    host.folder = work;
    host.hReady = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE hThread = nullptr;
    if (status == 0 && ::CopyFileW(source.c_str(), host.module.c_str(), FALSE)) {
        hThread = ::CreateThread(nullptr, 0, HostThread, &host, 0, nullptr);
        ::WaitForSingleObject(host.hReady, 60000);
    }
    if (!host.bCreated) {
        std::fprintf(stderr, "the host program did not start\n");
        status = 2;
    }

    Waiter waiter;
    waiter.name = probeName;
    waiter.hStop = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    waiter.hArmed = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
    HANDLE hWaiter = status == 0 ? ::CreateThread(nullptr, 0, WaiterThread, &waiter, 0, nullptr) : nullptr;

    std::vector<double> live, bare;
    if (status == 0) {
        // The watch is up and has looked once; nothing is pending.
        ::Sleep(3000);
        g_dRereadAt = 0;
        g_nRereads = 0;
        // Idle: nothing changes for 10 s.
        const double cpu0 = ProcessCpuMs(), t0 = NowMs();
        ::Sleep(10000);
        const double cpu = ProcessCpuMs() - cpu0, wall = NowMs() - t0;
        const int idleRereads = g_nRereads;
        std::printf("idle watching: %.0f ms of CPU in %.0f ms while %d listed services are watched and nothing "
                    "changes (%d rereads)\n",
                    cpu, wall, count + 1, idleRereads);
        const double share = cpu / wall;
        std::printf("ratio: %.4f (goal: at most 0.01)\n", share);
        if (share > 0.01 || idleRereads)
            status = 1;

        for (int i = 0; i < changes && status != 2; ++i) {
            ::WaitForSingleObject(waiter.hArmed, 5000);
            g_dRereadAt = 0;
            waiter.dNoticeAt = 0;
            SERVICE_STATUS st;
            const DWORD control = i % 2 ? SERVICE_CONTROL_CONTINUE : SERVICE_CONTROL_PAUSE;
            const DWORD target = i % 2 ? SERVICE_RUNNING : SERVICE_PAUSED;
            const double start = NowMs();
            if (!::ControlService(hProbe, control, &st)) {
                std::fprintf(stderr, "cannot control the probe: %lu\n", ::GetLastError());
                status = 2;
                break;
            }
            const DWORD began = ::GetTickCount();
            while ((g_dRereadAt.load() == 0 || waiter.dNoticeAt.load() == 0) && ::GetTickCount() - began < 10000)
                ::Sleep(1);
            if (g_dRereadAt.load() == 0 || waiter.dNoticeAt.load() == 0) {
                std::fprintf(stderr, "change %d: no reread or no notice within 10 s\n", i);
                status = 2;
                break;
            }
            live.push_back(g_dRereadAt.load() - start);
            bare.push_back(waiter.dNoticeAt.load() - start);
            WaitState(hProbe, target);
            // The burst's tail (the state after the pending one) and the
            // rereads it asks for settle: the next change finds the host's
            // thread idle, as a user's panel mostly is.
            for (int seen = -1; seen != g_nRereads.load();) {
                seen = g_nRereads;
                DWORD_PTR result = 0;
                ::SendMessageTimeoutW(host.frame.m_hWnd, WM_NULL, 0, 0, SMTO_NORMAL, 30000, &result);
                ::Sleep(600);
            }
        }
    }
    if (!live.empty()) {
        const double l = Median(live), b = Median(bare);
        std::printf("live reread: %.1f ms from a service's change to the host's reread (coalescing interval %u ms) "
                    "beside %.1f ms for a bare NotifyServiceStatusChangeW waiter, median of %zu changes\n",
                    l, kLiveCoalesceMs, b, live.size());
        // The waiter's time and the interval are the floor of a coalesced
        // reread.
        const double ratio = l / (b + kLiveCoalesceMs);
        std::printf("ratio: %.2f (goal: at most 1.5, against the waiter's time plus the interval)\n", ratio);
        if (ratio > 1.5)
            status = status ? status : 1;
    }

    // Where deletions are not told (Wine), a stopped service is watched by
    // the enumeration alone, which a held handle would keep from seeing its
    // deletion: its start shows within the enumeration's period.
    if (status != 2 && !services.empty()) {
        g_dRereadAt = 0;
        const double start = NowMs();
        if (::StartServiceW(services.front(), 0, nullptr)) {
            const DWORD began = ::GetTickCount();
            while (g_dRereadAt.load() == 0 && ::GetTickCount() - began < 10000)
                ::Sleep(1);
            if (g_dRereadAt.load() != 0)
                std::printf("live reread of a stopped service started: %.1f ms (enumeration period %lu ms; no goal)\n",
                            g_dRereadAt.load() - start, corvel::kMinEnumerationMs);
            SERVICE_STATUS st;
            WaitState(services.front(), SERVICE_RUNNING, 5000);
            ::ControlService(services.front(), SERVICE_CONTROL_STOP, &st);
            WaitState(services.front(), SERVICE_STOPPED, 5000);
        }
    }

    if (hWaiter) {
        ::SetEvent(waiter.hStop);
        ::WaitForSingleObject(hWaiter, 10000);
        ::CloseHandle(hWaiter);
    }
    if (hThread) {
        ::PostMessageW(host.frame.m_hWnd, WM_CLOSE, 0, 0);
        ::WaitForSingleObject(hThread, 30000);
        ::CloseHandle(hThread);
    }
    ::DeleteFileW(host.module.c_str());
    ::DeleteFileW((work + L"corvel.cfg").c_str());
    ::RemoveDirectoryW(work.c_str());
    for (SC_HANDLE h : services) {
        ::DeleteService(h);
        ::CloseServiceHandle(h);
    }
    if (hProbe) {
        SERVICE_STATUS st;
        ::ControlService(hProbe, SERVICE_CONTROL_STOP, &st);
        WaitState(hProbe, SERVICE_STOPPED, 5000);
        ::DeleteService(hProbe);
        ::CloseServiceHandle(hProbe);
    }
    ::CloseServiceHandle(hManager);
    return status;
}
