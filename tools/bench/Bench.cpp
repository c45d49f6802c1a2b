// Listing benchmark: the time of a full listing through the plugin's entry
// points, as the file manager makes it (FsFindFirst, FsFindNext to the end,
// the small icon of every entry), beside the serial floor of the same
// services: one service manager connection, one enumeration, then one
// configuration query and one open of the executable per service, one after
// the other.
//   bench [services [rounds]]     defaults: 300 services, 5 rounds
// Also the listing of the local root through the UTF-16 entry points (as
// current hosts call them) beside the same listing through the 8-bit ones.
// In one run: the local root with that many services and with 3,000; and a
// computer folder of a remote computer, simulated by a delay of 1 ms added
// to every service manager call at the plugin's import table (and to the
// floor's calls alike), whose executables lie on that computer's shares.
// Then the same remote listing with shares that time out (each open of a
// share waits 2 s, then fails) beside it with shares refused at once; the
// private bytes a listing holds per service; and the local root with 10,000
// services.
// It registers stopped services of testsvc.exe (next to it) under names of
// its own and deletes them at the end; the plugin module is a copy of the
// one next to it, with settings of its own. Prints the best round of each.
#include "ColumnsBench.h"
#include "plugin/FsPluginApi.h"
#include "support/ImportPatch.h"
#include "support/Paths.h"
#include "support/RemoteDelay.h"
#include "support/SlowShares.h"

#include <objbase.h>
#include <psapi.h>
#include <shlwapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using InitFn = int(__stdcall*)(int, FsProgressProc, FsLogProc, FsRequestProc);
using FindFirstFn = HANDLE(__stdcall*)(char*, WIN32_FIND_DATAA*);
using FindNextFn = BOOL(__stdcall*)(HANDLE, WIN32_FIND_DATAA*);
using ExtractFn = int(__stdcall*)(char*, int, HICON*);
using FindFirstWFn = HANDLE(__stdcall*)(WCHAR*, WIN32_FIND_DATAW*);
using FindNextWFn = BOOL(__stdcall*)(HANDLE, WIN32_FIND_DATAW*);
using ExtractWFn = int(__stdcall*)(WCHAR*, int, HICON*);

constexpr char kPrefix[] = "corvelbench_";
// The remote computer of the simulation; Wine opens the local manager for
// any name and has no shares, so its executables open nothing, quickly.
constexpr char kRemote[] = "BENCHREMOTE";
constexpr DWORD kRemoteDelayMs = 1;
// A share that does not answer: each open waits this long, then fails.
constexpr DWORD kShareTimeoutMs = 2000;
constexpr wchar_t kRemoteShares[] = L"\\\\BENCHREMOTE\\";
// The scale the listing is measured at, beside the count asked for.
constexpr size_t kScale = 10000;

double Now()
{
    static LARGE_INTEGER s_frequency = [] {
        LARGE_INTEGER f;
        ::QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER t;
    ::QueryPerformanceCounter(&t);
    return static_cast<double>(t.QuadPart) * 1000.0 / static_cast<double>(s_frequency.QuadPart);
}

// The service manager calls of a listing: the system's, or the same after a
// delay, as over a network.
struct ManagerCalls {
    decltype(&::OpenSCManagerA) openManager = ::OpenSCManagerA;
    decltype(&::EnumServicesStatusA) enumerate = ::EnumServicesStatusA;
    decltype(&::OpenServiceA) openService = ::OpenServiceA;
    decltype(&::QueryServiceConfigA) queryConfig = ::QueryServiceConfigA;
    decltype(&::CloseServiceHandle) close = ::CloseServiceHandle;
};

SC_HANDLE WINAPI SlowOpenSCManagerA(LPCSTR computer, LPCSTR database, DWORD access)
{
    ::Sleep(kRemoteDelayMs);
    return ::OpenSCManagerA(computer, database, access);
}
BOOL WINAPI SlowEnumServicesStatusA(SC_HANDLE m, DWORD type, DWORD state, LPENUM_SERVICE_STATUSA buffer, DWORD size,
                                    LPDWORD needed, LPDWORD count, LPDWORD resume)
{
    ::Sleep(kRemoteDelayMs);
    return ::EnumServicesStatusA(m, type, state, buffer, size, needed, count, resume);
}
SC_HANDLE WINAPI SlowOpenServiceA(SC_HANDLE m, LPCSTR name, DWORD access)
{
    ::Sleep(kRemoteDelayMs);
    return ::OpenServiceA(m, name, access);
}
BOOL WINAPI SlowQueryServiceConfigA(SC_HANDLE s, LPQUERY_SERVICE_CONFIGA config, DWORD size, LPDWORD needed)
{
    ::Sleep(kRemoteDelayMs);
    return ::QueryServiceConfigA(s, config, size, needed);
}
BOOL WINAPI SlowCloseServiceHandle(SC_HANDLE h)
{
    ::Sleep(kRemoteDelayMs);
    return ::CloseServiceHandle(h);
}

const ManagerCalls kLocalCalls;
const ManagerCalls kRemoteCalls{SlowOpenSCManagerA, SlowEnumServicesStatusA, SlowOpenServiceA,
                                SlowQueryServiceConfigA, SlowCloseServiceHandle};

// While it lives, every service manager call of the plugin is delayed.
class RemoteDelay : public testbed::RemoteDelay {
public:
    explicit RemoteDelay(HMODULE module) : testbed::RemoteDelay(module, kRemoteDelayMs) {}
};

// Every Win32 service of the manager: its name, in enumeration order.
std::vector<ENUM_SERVICE_STATUSA> Enumerate(const ManagerCalls& calls, SC_HANDLE manager, std::vector<char>& buffer)
{
    std::vector<ENUM_SERVICE_STATUSA> services;
    DWORD resume = 0;
    for (;;) {
        DWORD needed = 0, count = 0;
        BOOL ok = calls.enumerate(manager, SERVICE_WIN32, SERVICE_STATE_ALL,
                                  reinterpret_cast<ENUM_SERVICE_STATUSA*>(buffer.data()),
                                  static_cast<DWORD>(buffer.size()), &needed, &count, &resume);
        DWORD error = ok ? 0 : ::GetLastError();
        if (!ok && error != ERROR_MORE_DATA)
            break;
        const auto* entries = reinterpret_cast<const ENUM_SERVICE_STATUSA*>(buffer.data());
        services.insert(services.end(), entries, entries + count);
        if (ok)
            break;
        if (count == 0)
            buffer.resize(std::max<size_t>(buffer.size() * 2, needed));
    }
    return services;
}

// The services a crashed run left behind: named with the prefix and the
// process id of a process that no longer runs.
void DeleteLeftovers()
{
    SC_HANDLE manager = ::OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    if (!manager)
        return;
    std::vector<char> buffer(1024 * 1024);
    for (const ENUM_SERVICE_STATUSA& s : Enumerate(kLocalCalls, manager, buffer)) {
        if (std::strncmp(s.lpServiceName, kPrefix, sizeof(kPrefix) - 1) != 0)
            continue;
        DWORD pid = std::strtoul(s.lpServiceName + sizeof(kPrefix) - 1, nullptr, 10);
        if (HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, pid)) {
            bool bRunning = ::WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
            ::CloseHandle(process);
            if (bRunning)
                continue;
        }
        if (SC_HANDLE service = ::OpenServiceA(manager, s.lpServiceName, DELETE)) {
            ::DeleteService(service);
            ::CloseServiceHandle(service);
        }
    }
    ::CloseServiceHandle(manager);
}

class BenchServices {
public:
    explicit BenchServices(const std::string& program) : m_strPath("\"" + program + "\"")
    {
        m_hManager = ::OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    }
    ~BenchServices()
    {
        for (SC_HANDLE service : m_Services) {
            ::DeleteService(service);
            ::CloseServiceHandle(service);
        }
        if (m_hManager)
            ::CloseServiceHandle(m_hManager);
    }
    BenchServices(const BenchServices&) = delete;
    BenchServices& operator=(const BenchServices&) = delete;

    // Registers services until there are `count`, on a few threads at once
    // (the service manager takes concurrent callers, and ten thousand
    // services one after the other take minutes under Wine).
    void GrowTo(size_t count)
    {
        if (!m_hManager || m_Services.size() >= count)
            return;
        const size_t first = m_Services.size();
        std::vector<SC_HANDLE> created(count - first);
        const unsigned workers = std::min<unsigned>(8, static_cast<unsigned>(created.size()));
        std::vector<std::thread> threads;
        for (unsigned w = 0; w < workers; ++w) {
            threads.emplace_back([&, w] {
                int failures = 0;
                for (size_t i = w; i < created.size() && failures < 10; i += workers) {
                    created[i] = Create(static_cast<unsigned>(first + i));
                    failures += created[i] ? 0 : 1;
                }
            });
        }
        for (std::thread& t : threads)
            t.join();
        for (SC_HANDLE service : created) {
            if (service)
                m_Services.push_back(service);
        }
    }
    size_t Count() const noexcept { return m_Services.size(); }

private:
    SC_HANDLE Create(unsigned n) const
    {
        char name[64], display[64];
        std::snprintf(name, sizeof(name), "%s%lu_%05u", kPrefix, ::GetCurrentProcessId(), n);
        std::snprintf(display, sizeof(display), "Corvel bench %lu service %05u", ::GetCurrentProcessId(), n);
        SC_HANDLE service = ::CreateServiceA(m_hManager, name, display, SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
                                             SERVICE_DEMAND_START, SERVICE_ERROR_IGNORE, m_strPath.c_str(), nullptr,
                                             nullptr, nullptr, nullptr, nullptr);
        if (!service)
            std::fprintf(stderr, "CreateServiceA %s failed: %lu\n", name, ::GetLastError());
        return service;
    }

    std::string m_strPath;
    SC_HANDLE m_hManager = nullptr;
    std::vector<SC_HANDLE> m_Services;
};

// A copy of the module in a folder of its own, whose settings list the
// simulated remote computer.
class PluginCopy {
public:
    // `copy` tells apart several copies loaded at once.
    explicit PluginCopy(const std::string& source, const char* copy = "")
    {
        char temp[MAX_PATH];
        ::GetTempPathA(MAX_PATH, temp);
        m_strFolder = std::string(temp) + kPrefix + std::to_string(::GetCurrentProcessId()) + copy + "\\";
        ::CreateDirectoryA(m_strFolder.c_str(), nullptr);
        m_strModule = m_strFolder + source.substr(source.find_last_of('\\') + 1);
        m_strSettings = m_strFolder + "corvel.cfg";
        const std::string xml = std::string("<?xml version=\"1.0\"?>\n<corvel><machines><item>") + kRemote +
                                "</item></machines><settings m_bAddExtension=\"0\" m_bDisplayRemoteComp=\"1\" "
                                "m_bSameKey=\"0\"/></corvel>\n";
        if (!::CopyFileA(source.c_str(), m_strModule.c_str(), FALSE))
            return;
        HANDLE file = ::CreateFileA(m_strSettings.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            DWORD written = 0;
            ::WriteFile(file, xml.data(), static_cast<DWORD>(xml.size()), &written, nullptr);
            ::CloseHandle(file);
        }
        m_hModule = ::LoadLibraryA(m_strModule.c_str());
        if (!m_hModule)
            return;
        init = reinterpret_cast<InitFn>(::GetProcAddress(m_hModule, "FsInit"));
        findFirst = reinterpret_cast<FindFirstFn>(::GetProcAddress(m_hModule, "FsFindFirst"));
        findNext = reinterpret_cast<FindNextFn>(::GetProcAddress(m_hModule, "FsFindNext"));
        extract = reinterpret_cast<ExtractFn>(::GetProcAddress(m_hModule, "FsExtractCustomIcon"));
        findFirstW = reinterpret_cast<FindFirstWFn>(::GetProcAddress(m_hModule, "FsFindFirstW"));
        findNextW = reinterpret_cast<FindNextWFn>(::GetProcAddress(m_hModule, "FsFindNextW"));
        extractW = reinterpret_cast<ExtractWFn>(::GetProcAddress(m_hModule, "FsExtractCustomIconW"));
        if (init)
            init(1, nullptr, nullptr, nullptr);
    }
    ~PluginCopy()
    {
        if (m_hModule)
            ::FreeLibrary(m_hModule);
        for (const std::string& file : {m_strModule, m_strSettings, m_strSettings + ".bad"})
            ::DeleteFileA(file.c_str());
        ::RemoveDirectoryA(m_strFolder.c_str());
    }
    PluginCopy(const PluginCopy&) = delete;
    PluginCopy& operator=(const PluginCopy&) = delete;

    bool Loaded() const noexcept { return findFirst && findNext && extract && findFirstW && findNextW && extractW; }
    HMODULE Module() const noexcept { return m_hModule; }

    // One listing of `folder` as the host makes it; the number of entries.
    int List(const char* folder) const
    {
        std::vector<char> path(folder, folder + std::strlen(folder) + 1);
        WIN32_FIND_DATAA fd = {};
        HANDLE search = findFirst(path.data(), &fd);
        if (search == INVALID_HANDLE_VALUE)
            return 0;
        int entries = 0;
        char entry[2 * MAX_PATH + 2];
        do {
            ++entries;
            std::snprintf(entry, sizeof(entry), "%s\\%s", folder[1] ? folder : "", fd.cFileName);
            HICON icon = nullptr;
            extract(entry, FS_ICONFLAG_SMALL, &icon);
        } while (findNext(search, &fd));
        return entries;
    }

    // The same through the UTF-16 entry points, as current hosts list.
    int ListW(const wchar_t* folder) const
    {
        std::wstring path = folder;
        WIN32_FIND_DATAW fd = {};
        HANDLE search = findFirstW(path.data(), &fd);
        if (search == INVALID_HANDLE_VALUE)
            return 0;
        int entries = 0;
        std::wstring entry;
        do {
            ++entries;
            entry = folder[1] ? folder : L"";
            entry += L'\\';
            entry += fd.cFileName;
            HICON icon = nullptr;
            extractW(entry.data(), FS_ICONFLAG_SMALL, &icon);
        } while (findNextW(search, &fd));
        return entries;
    }

private:
    std::string m_strFolder, m_strModule, m_strSettings;
    HMODULE m_hModule = nullptr;
    InitFn init = nullptr;
    FindFirstFn findFirst = nullptr;
    FindNextFn findNext = nullptr;
    ExtractFn extract = nullptr;
    FindFirstWFn findFirstW = nullptr;
    FindNextWFn findNextW = nullptr;
    ExtractWFn extractW = nullptr;
};

// The same services' data read directly, one after the other: the serial
// floor. `computer` null: the local one; otherwise the executables are
// opened on its administrative shares.
int ListSerially(const ManagerCalls& calls, const char* computer)
{
    SC_HANDLE manager = calls.openManager(computer, nullptr, SC_MANAGER_ENUMERATE_SERVICE | SC_MANAGER_CONNECT);
    if (!manager)
        return 0;
    static std::vector<char> s_enumBuffer(1024 * 1024);
    std::vector<ENUM_SERVICE_STATUSA> services = Enumerate(calls, manager, s_enumBuffer);
    std::vector<std::string> executables;
    executables.reserve(services.size());
    alignas(QUERY_SERVICE_CONFIGA) static char s_config[8192];
    for (const ENUM_SERVICE_STATUSA& s : services) {
        SC_HANDLE service = calls.openService(manager, s.lpServiceName, SERVICE_QUERY_CONFIG);
        if (!service)
            continue;
        auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGA*>(s_config);
        DWORD needed = 0;
        if (calls.queryConfig(service, config, sizeof(s_config), &needed) && config->lpBinaryPathName)
            executables.push_back(config->lpBinaryPathName);
        calls.close(service);
    }
    calls.close(manager);
    for (std::string& executable : executables) {
        char path[MAX_PATH] = {};
        lstrcpynA(path, executable.c_str(), MAX_PATH);
        ::PathRemoveArgsA(path);
        ::PathUnquoteSpacesA(path);
        std::string name = path;
        if (computer && name.size() > 2 && name[1] == ':')
            name = std::string("\\\\") + computer + "\\" + name[0] + "$" + name.substr(2);
        HANDLE file = ::CreateFileA(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            continue;
        FILETIME created, accessed, written;
        ::GetFileTime(file, &created, &accessed, &written);
        ::CloseHandle(file);
    }
    return static_cast<int>(services.size());
}

template <class F> double Time(F run, int& result)
{
    double start = Now();
    result = run();
    return Now() - start;
}

// Best of `rounds` of the plugin's listing and of the floor, turn about so
// that both see the same load; prints both and their ratio.
void Compare(const char* label, int rounds, double goal, const PluginCopy& plugin, const char* folder,
             const ManagerCalls& calls, const char* computer)
{
    double bestPlugin = 1e300, bestFloor = 1e300;
    int entries = 0, listed = 0;
    for (int round = 0; round < rounds; ++round) {
        bestPlugin = std::min(bestPlugin, Time([&] { return plugin.List(folder); }, entries));
        bestFloor = std::min(bestFloor, Time([&] { return ListSerially(calls, computer); }, listed));
    }
    std::printf("%s: plugin %.1f ms (%d entries), serial floor %.1f ms (%d services), best of %d\n", label,
                bestPlugin, entries, bestFloor, listed, rounds);
    std::printf("ratio: %.2f (goal: at most %.2g)\n", bestPlugin / bestFloor, goal);
}

// The remote listing with shares that time out beside the same listing with
// shares refused at once (Wine's own answer for a computer it has no shares
// of), the service manager's calls delayed alike; turn about, best of each.
// Ending the slow shares after each round ends the opens still waiting.
int CompareShares(int rounds, const PluginCopy& plugin, size_t count)
{
    double bestSlow = 1e300, bestRefused = 1e300;
    int slowEntries = 0, refusedEntries = 0;
    for (int round = 0; round < rounds; ++round) {
        {
            RemoteDelay delay(plugin.Module());
            testbed::SlowShares shares(plugin.Module(), {.delayMs = kShareTimeoutMs, .prefix = kRemoteShares});
            if (!delay.Active() || !shares.Active()) {
                std::fprintf(stderr, "the plugin's service manager or file imports cannot be delayed\n");
                return 2;
            }
            bestSlow = std::min(bestSlow, Time([&] { return plugin.List("\\BENCHREMOTE"); }, slowEntries));
        }
        RemoteDelay delay(plugin.Module());
        bestRefused = std::min(bestRefused, Time([&] { return plugin.List("\\BENCHREMOTE"); }, refusedEntries));
    }
    std::printf("remote computer, shares that time out (%lu ms a share open, %lu ms a service manager call), %zu bench "
                "services: plugin %.1f ms (%d entries), with shares refused at once %.1f ms (%d entries), best of %d\n",
                kShareTimeoutMs, kRemoteDelayMs, count, bestSlow, slowEntries, bestRefused, refusedEntries, rounds);
    std::printf("ratio: %.2f (goal: at most 1.5)\n", bestSlow / bestRefused);
    return slowEntries == refusedEntries ? 0 : 1;
}

struct Memory {
    double privateBytes = 0, peakBytes = 0;
};

Memory ProcessMemory()
{
    PROCESS_MEMORY_COUNTERS_EX counters{};
    counters.cb = sizeof(counters);
    if (!::GetProcessMemoryInfo(::GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                                sizeof(counters)))
        return {};
    // The commit charge: the private bytes (Windows gives the same figure as
    // PrivateUsage, which Wine leaves at 0).
    return {static_cast<double>(counters.PagefileUsage), static_cast<double>(counters.PeakPagefileUsage)};
}

// What a listing of the local root costs in private bytes per entry, in a
// copy of the plugin that has listed nothing before: held once the listing
// is over (the list the later requests look services up in), and at its
// peak, when that passed every earlier peak of this process.
int MeasureMemory(size_t count)
{
    PluginCopy fresh(testbed::ModulePath(), "_memory");
    if (!fresh.Loaded()) {
        std::fprintf(stderr, "cannot load a second copy of %s\n", testbed::ModulePath().c_str());
        return 2;
    }
    const Memory before = ProcessMemory();
    const int entries = fresh.List("\\");
    const Memory after = ProcessMemory();
    if (entries <= 0 || before.privateBytes == 0) {
        std::fprintf(stderr, "the process's private bytes cannot be read\n");
        return 2;
    }
    std::printf("memory of the local root's listing, %zu bench services (%d entries): %.1f MB private bytes before, "
                "%.1f MB after",
                count, entries, before.privateBytes / 1048576.0, after.privateBytes / 1048576.0);
    if (after.peakBytes > before.peakBytes)
        std::printf(", %.0f bytes per entry at its peak", (after.peakBytes - before.privateBytes) / entries);
    std::printf("\nbytes per service: %.0f\n", (after.privateBytes - before.privateBytes) / entries);
    return 0;
}

// The W listing beside the A listing of the same services in one run, turn
// about so that both see the same load.
void CompareEdges(const char* label, int rounds, double goal, const PluginCopy& plugin)
{
    double bestWide = 1e300, bestAnsi = 1e300;
    int wideEntries = 0, ansiEntries = 0;
    // Each goes first in every other round: neither gains from following.
    for (int round = 0; round < 2 * rounds; ++round) {
        auto ansi = [&] { bestAnsi = std::min(bestAnsi, Time([&] { return plugin.List("\\"); }, ansiEntries)); };
        auto wide = [&] { bestWide = std::min(bestWide, Time([&] { return plugin.ListW(L"\\"); }, wideEntries)); };
        if (round % 2) {
            wide();
            ansi();
        } else {
            ansi();
            wide();
        }
    }
    std::printf("W listing beside the A listing, %s: W %.1f ms (%d entries), A %.1f ms (%d entries), best of %d\n",
                label, bestWide, wideEntries, bestAnsi, ansiEntries, 2 * rounds);
    std::printf("ratio: %.2f (goal: at most %.3g)\n", bestWide / bestAnsi, goal);
}

} // namespace

int main(int argc, char** argv)
{
    const int services = argc > 1 ? std::max(1, std::atoi(argv[1])) : 300;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    constexpr int kMany = 3000;

    // The host's thread has COM initialised; the plugin's settings need it.
    ::CoInitialize(nullptr);
    int status = 0;
    DeleteLeftovers();
    {
        PluginCopy plugin(testbed::ModulePath());
        BenchServices bench(testbed::ProgramPath("testsvc"));
        bench.GrowTo(static_cast<size_t>(services));
        if (!plugin.Loaded()) {
            std::fprintf(stderr, "cannot load a copy of %s\n", testbed::ModulePath().c_str());
            status = 2;
        } else if (bench.Count() == 0) {
            std::fprintf(stderr, "no service could be registered\n");
            status = 2;
        } else {
            char label[128];
            std::snprintf(label, sizeof(label), "local root, %zu bench services", bench.Count());
            Compare(label, rounds, 0.5, plugin, "\\", kLocalCalls, nullptr);
            // The same panel with the default view's columns.
            if (!CompareColumns(plugin.Module(), rounds, "\\")) {
                std::fprintf(stderr, "the module's content functions are missing\n");
                status = 2;
            }
            std::snprintf(label, sizeof(label), "local root, %zu bench services", bench.Count());
            CompareEdges(label, rounds, 1.05, plugin);
            {
                RemoteDelay delay(plugin.Module());
                if (!delay.Active()) {
                    std::fprintf(stderr, "the plugin's service manager imports cannot be delayed\n");
                    status = 2;
                } else {
                    std::snprintf(label, sizeof(label), "remote computer (%lu ms a service manager call), %zu bench services",
                                  kRemoteDelayMs, bench.Count());
                    Compare(label, rounds, 0.25, plugin, "\\BENCHREMOTE", kRemoteCalls, kRemote);
                }
            }
            if (status == 0)
                status = CompareShares(std::max(1, rounds / 2), plugin, bench.Count());
            if (static_cast<size_t>(services) < kMany) {
                bench.GrowTo(kMany);
                std::snprintf(label, sizeof(label), "local root, %zu bench services", bench.Count());
                Compare(label, std::max(1, rounds / 2), 0.5, plugin, "\\", kLocalCalls, nullptr);
            }
            // At scale: the memory first, while no earlier peak of this
            // process hides the listing's own.
            if (static_cast<size_t>(services) < kScale) {
                double start = Now();
                bench.GrowTo(kScale);
                std::printf("(%zu bench services registered in %.1f s)\n", bench.Count(), (Now() - start) / 1000.0);
            }
            if (int error = MeasureMemory(bench.Count()); error && !status)
                status = error;
            std::snprintf(label, sizeof(label), "local root, %zu services", bench.Count());
            Compare(label, std::max(1, rounds / 5), 0.5, plugin, "\\", kLocalCalls, nullptr);
        }
    }
    ::CoUninitialize();
    return status;
}
