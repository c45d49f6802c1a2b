// Fleet benchmark: the folder of every computer's services through the
// plugin's entry points, over 20 simulated remote computers beside the
// folder of one such computer; the same fleet with one computer that holds
// every call for 30 s beside it without; and the local root beside its
// parallel floor: the same service manager calls and file lookups spread
// over as many threads as the listing uses, in the same run.
// The simulated computers answer at the plugin's imports from one snapshot
// of this computer's service manager, each call after 1 ms as over a
// network: Wine's one service manager answers for every computer's name, and
// one computer's listing already keeps it busy, so that 20 computers through
// it would measure it, not the listing. In the fleet figures this computer's
// own manager is answered from the snapshot too, so that every computer of
// the folder answers alike; the local root is timed against the real one.
//   fleetbench [services [rounds [delay]]]   defaults: 300 services, 3 rounds, 1 ms
// It registers stopped services of testsvc.exe under names of its own and
// deletes them at the end; the plugin is a copy with settings of its own.
#include "plugin/FsPluginApi.h"
#include "support/Paths.h"
#include "support/SnapshotComputers.h"

#include <objbase.h>
#include <shlwapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr char kPrefix[] = "corvelfleet_";
constexpr int kComputers = 20;
constexpr DWORD kHoldMs = 30000;
// The listing's threads for this computer: one per 16 services, at most 8.
constexpr size_t kServicesPerThread = 16;
constexpr size_t kMostLocalThreads = 8;

double Now()
{
    LARGE_INTEGER f, t;
    ::QueryPerformanceFrequency(&f);
    ::QueryPerformanceCounter(&t);
    return static_cast<double>(t.QuadPart) * 1000.0 / static_cast<double>(f.QuadPart);
}

std::string ComputerName(int n)
{
    char name[16];
    std::snprintf(name, sizeof(name), "FLEET%02d", n);
    return name;
}

class Services {
public:
    Services(const std::string& program, int count)
    {
        m_hManager = ::OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
        const std::string path = "\"" + program + "\"";
        for (int i = 0; m_hManager && i < count; ++i) {
            char name[64], display[64];
            std::snprintf(name, sizeof(name), "%s%lu_%04d", kPrefix, ::GetCurrentProcessId(), i);
            std::snprintf(display, sizeof(display), "Corvel fleet %lu service %04d", ::GetCurrentProcessId(), i);
            SC_HANDLE service = ::CreateServiceA(m_hManager, name, display, SERVICE_ALL_ACCESS,
                                                 SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, SERVICE_ERROR_IGNORE,
                                                 path.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr);
            if (service)
                m_services.push_back(service);
        }
    }
    ~Services()
    {
        for (SC_HANDLE service : m_services) {
            ::DeleteService(service);
            ::CloseServiceHandle(service);
        }
        if (m_hManager)
            ::CloseServiceHandle(m_hManager);
    }
    size_t Count() const noexcept { return m_services.size(); }

private:
    SC_HANDLE m_hManager = nullptr;
    std::vector<SC_HANDLE> m_services;
};

class PluginCopy {
public:
    explicit PluginCopy(const std::string& source)
    {
        char temp[MAX_PATH];
        ::GetTempPathA(MAX_PATH, temp);
        m_folder = std::string(temp) + kPrefix + std::to_string(::GetCurrentProcessId()) + "\\";
        ::CreateDirectoryA(m_folder.c_str(), nullptr);
        m_module = m_folder + source.substr(source.find_last_of('\\') + 1);
        m_settings = m_folder + "corvel.cfg";
        std::string xml = "<?xml version=\"1.0\"?>\n<corvel><machines>";
        for (int n = 1; n <= kComputers; ++n)
            xml += "<item>" + ComputerName(n) + "</item>";
        xml += "</machines><settings m_bAddExtension=\"0\" m_bDisplayRemoteComp=\"1\" m_bSameKey=\"0\"/></corvel>\n";
        if (!::CopyFileA(source.c_str(), m_module.c_str(), FALSE))
            return;
        HANDLE file = ::CreateFileA(m_settings.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            DWORD written = 0;
            ::WriteFile(file, xml.data(), static_cast<DWORD>(xml.size()), &written, nullptr);
            ::CloseHandle(file);
        }
        m_hModule = ::LoadLibraryA(m_module.c_str());
        if (!m_hModule)
            return;
        auto init = reinterpret_cast<int(__stdcall*)(int, FsProgressProc, FsLogProc, FsRequestProc)>(
            ::GetProcAddress(m_hModule, "FsInit"));
        m_findFirst = reinterpret_cast<decltype(m_findFirst)>(::GetProcAddress(m_hModule, "FsFindFirstW"));
        m_findNext = reinterpret_cast<decltype(m_findNext)>(::GetProcAddress(m_hModule, "FsFindNextW"));
        m_findClose = reinterpret_cast<decltype(m_findClose)>(::GetProcAddress(m_hModule, "FsFindClose"));
        if (init)
            init(1, nullptr, nullptr, nullptr);
    }
    ~PluginCopy()
    {
        // Threads still held by the computer that never answers keep their
        // own reference on the module.
        if (m_hModule)
            ::FreeLibrary(m_hModule);
        ::DeleteFileA(m_module.c_str());
        ::DeleteFileA(m_settings.c_str());
        ::RemoveDirectoryA(m_folder.c_str());
    }
    bool Loaded() const noexcept { return m_findFirst && m_findNext && m_findClose; }
    HMODULE Module() const noexcept { return m_hModule; }

    int List(const wchar_t* folder) const
    {
        std::wstring path = folder;
        WIN32_FIND_DATAW fd{};
        HANDLE search = m_findFirst(path.data(), &fd);
        if (search == INVALID_HANDLE_VALUE)
            return 0;
        int entries = 0;
        do
            ++entries;
        while (m_findNext(search, &fd));
        m_findClose(search);
        return entries;
    }

private:
    std::string m_folder, m_module, m_settings;
    HMODULE m_hModule = nullptr;
    HANDLE(__stdcall* m_findFirst)(WCHAR*, WIN32_FIND_DATAW*) = nullptr;
    BOOL(__stdcall* m_findNext)(HANDLE, WIN32_FIND_DATAW*) = nullptr;
    int(__stdcall* m_findClose)(HANDLE) = nullptr;
};

// What the local listing asks of the system, on `threads` threads: one
// connection and enumeration, then per service its configuration, its
// description and delay over the same open, and one lookup of its file.
int ParallelFloor(size_t threads)
{
    SC_HANDLE manager = ::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ENUMERATE_SERVICE | SC_MANAGER_CONNECT);
    if (!manager)
        return 0;
    std::vector<BYTE> buffer(256 * 1024);
    std::vector<std::wstring> names;
    DWORD resume = 0;
    for (;;) {
        DWORD needed = 0, count = 0;
        BOOL ok = ::EnumServicesStatusExW(manager, SC_ENUM_PROCESS_INFO, SERVICE_WIN32, SERVICE_STATE_ALL,
                                          buffer.data(), static_cast<DWORD>(buffer.size()), &needed, &count, &resume,
                                          nullptr);
        if (!ok && ::GetLastError() != ERROR_MORE_DATA)
            break;
        const auto* entries = reinterpret_cast<const ENUM_SERVICE_STATUS_PROCESSW*>(buffer.data());
        for (DWORD i = 0; i < count; ++i)
            names.emplace_back(entries[i].lpServiceName);
        if (ok)
            break;
        if (count == 0)
            buffer.resize(std::max<size_t>(buffer.size() * 2, needed));
    }
    volatile LONG next = 0;
    auto work = [&] {
        alignas(QUERY_SERVICE_CONFIGW) BYTE config[8192];
        BYTE extra[4096];
        for (LONG i; (i = ::InterlockedIncrement(&next) - 1) < static_cast<LONG>(names.size());) {
            SC_HANDLE service = ::OpenServiceW(manager, names[static_cast<size_t>(i)].c_str(), SERVICE_QUERY_CONFIG);
            if (!service)
                continue;
            DWORD needed = 0;
            auto* c = reinterpret_cast<QUERY_SERVICE_CONFIGW*>(config);
            std::wstring path;
            if (::QueryServiceConfigW(service, c, sizeof(config), &needed) && c->lpBinaryPathName)
                path = c->lpBinaryPathName;
            ::QueryServiceConfig2W(service, SERVICE_CONFIG_DESCRIPTION, extra, sizeof(extra), &needed);
            ::QueryServiceConfig2W(service, 3, extra, sizeof(extra), &needed);
            ::CloseServiceHandle(service);
            wchar_t file[MAX_PATH] = {};
            lstrcpynW(file, path.c_str(), MAX_PATH);
            ::PathRemoveArgsW(file);
            ::PathUnquoteSpacesW(file);
            WIN32_FILE_ATTRIBUTE_DATA data;
            ::GetFileAttributesExW(file, GetFileExInfoStandard, &data);
        }
    };
    std::vector<std::thread> pool;
    for (size_t t = 1; t < threads; ++t)
        pool.emplace_back(work);
    work();
    for (std::thread& t : pool)
        t.join();
    ::CloseServiceHandle(manager);
    return static_cast<int>(names.size());
}

template <class F> double Best(int rounds, F run, int& result)
{
    double best = 1e300;
    for (int i = 0; i < rounds; ++i) {
        const double start = Now();
        result = run();
        best = std::min(best, Now() - start);
    }
    return best;
}

void Print(const char* what, double a, int aEntries, const char* beside, double b, int bEntries, double goal)
{
    std::printf("%s: %.1f ms (%d entries), %s %.1f ms (%d entries)\n", what, a, aEntries, beside, b, bEntries);
    std::printf("ratio: %.2f (goal: at most %.2g)\n", a / b, goal);
}

} // namespace

int main(int argc, char** argv)
{
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 300;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    // Another delay (0: none) tells the listing's own cost from the waits.
    const DWORD kDelayMs = argc > 3 ? static_cast<DWORD>(std::max(0, std::atoi(argv[3]))) : 1;
    ::CoInitialize(nullptr);
    int status = 0;
    {
        Services services(testbed::ProgramPath("testsvc"), count);
        PluginCopy plugin(testbed::ModulePath());
        if (!plugin.Loaded() || services.Count() == 0) {
            std::fprintf(stderr, "cannot load the plugin or register services\n");
            status = 2;
        } else {
            int fleet = 0, one = 0, held = 0, local = 0, floor = 0;
            double tFleet = 0, tOne = 0, tHeld = 0;
            {
                testbed::SnapshotComputers simulated(plugin.Module(), kDelayMs, true);
                if (!simulated.Active()) {
                    std::fprintf(stderr, "the plugin's service manager imports cannot be answered\n");
                    return 2;
                }
                // Untimed: the simulated shares' files are looked up once.
                plugin.List(L"\\FLEET01");
                // Turn about, so that both see the same load.
                tFleet = tOne = 1e300;
                for (int i = 0; i < rounds; ++i) {
                    tOne = std::min(tOne, Best(1, [&] { return plugin.List(L"\\FLEET01"); }, one));
                    tFleet = std::min(tFleet, Best(1, [&] { return plugin.List(L"\\#All computers"); }, fleet));
                }
            }
            char what[160];
            std::snprintf(what, sizeof(what), "fleet of %d computers (each answering every call after %lu ms), %zu bench services each",
                          kComputers, kDelayMs, services.Count());
            Print(what, tFleet, fleet, "one such computer", tOne, one, 1.5);
            {
                const std::string name = ComputerName(kComputers);
                testbed::SnapshotComputers simulated(plugin.Module(), kDelayMs, true,
                                                     std::wstring(name.begin(), name.end()), kHoldMs);
                plugin.List(L"\\FLEET01");
                tHeld = Best(rounds, [&] { return plugin.List(L"\\#All computers"); }, held);
            }
            std::snprintf(what, sizeof(what), "fleet with a dead computer (one of %d holds every call %lu s)", kComputers,
                          kHoldMs / 1000);
            Print(what, tHeld, held, "the fleet without it", tFleet, fleet, 1.5);
            const size_t threads =
                std::max<size_t>(2, std::min(kMostLocalThreads, services.Count() / kServicesPerThread));
            double tLocal = 1e300, tFloor = 1e300;
            for (int i = 0; i < rounds; ++i) {
                tLocal = std::min(tLocal, Best(1, [&] { return plugin.List(L"\\"); }, local));
                tFloor = std::min(tFloor, Best(1, [&] { return ParallelFloor(threads); }, floor));
            }
            std::snprintf(what, sizeof(what), "local root, %zu bench services", services.Count());
            char beside[64];
            std::snprintf(beside, sizeof(beside), "parallel floor on %zu threads", threads);
            Print(what, tLocal, local, beside, tFloor, floor, 1.2);
        }
    }
    ::CoUninitialize();
    // Threads still held by the computer that never answers end with the
    // process.
    std::fflush(stdout);
    ::ExitProcess(static_cast<UINT>(status));
}
