// Listing benchmark: the time of a full root listing through the plugin's
// entry points, as the file manager makes it (FsFindFirst, FsFindNext to the
// end, the small icon of every entry), beside the floor that any listing of
// the same services pays: one service manager connection, one enumeration,
// one configuration query per service and one open of each executable.
//   bench [services [rounds]]     defaults: 300 services, 5 rounds
// It registers that many stopped services of testsvc.exe (next to it) under
// names of its own and deletes them at the end; the plugin module is the one
// next to it. Prints the best round of each and their ratio.
#include "plugin/FsPluginApi.h"
#include "support/Paths.h"

#include <objbase.h>
#include <shlwapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using InitFn = int(__stdcall*)(int, FsProgressProc, FsLogProc, FsRequestProc);
using FindFirstFn = HANDLE(__stdcall*)(char*, WIN32_FIND_DATAA*);
using FindNextFn = BOOL(__stdcall*)(HANDLE, WIN32_FIND_DATAA*);
using ExtractFn = int(__stdcall*)(char*, int, HICON*);

constexpr char kPrefix[] = "corvelbench_";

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

// Every Win32 service of the local manager: its name, in enumeration order.
std::vector<ENUM_SERVICE_STATUSA> Enumerate(SC_HANDLE manager, std::vector<char>& buffer)
{
    std::vector<ENUM_SERVICE_STATUSA> services;
    DWORD resume = 0;
    for (;;) {
        DWORD needed = 0, count = 0;
        BOOL ok = ::EnumServicesStatusA(manager, SERVICE_WIN32, SERVICE_STATE_ALL,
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
    std::vector<char> buffer(256 * 1024);
    for (const ENUM_SERVICE_STATUSA& s : Enumerate(manager, buffer)) {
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
    BenchServices(const std::string& program, int count)
    {
        m_hManager = ::OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
        if (!m_hManager)
            return;
        const std::string path = "\"" + program + "\"";
        for (int i = 0; i < count; ++i) {
            char name[64], display[64];
            std::snprintf(name, sizeof(name), "%s%lu_%03d", kPrefix, ::GetCurrentProcessId(), i);
            std::snprintf(display, sizeof(display), "Corvel bench %lu service %03d", ::GetCurrentProcessId(), i);
            SC_HANDLE service = ::CreateServiceA(m_hManager, name, display, SERVICE_ALL_ACCESS,
                                                 SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START,
                                                 SERVICE_ERROR_IGNORE, path.c_str(), nullptr, nullptr, nullptr,
                                                 nullptr, nullptr);
            if (!service) {
                std::fprintf(stderr, "CreateServiceA %s failed: %lu\n", name, ::GetLastError());
                continue;
            }
            m_Services.push_back(service);
        }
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

    size_t Count() const noexcept { return m_Services.size(); }

private:
    SC_HANDLE m_hManager = nullptr;
    std::vector<SC_HANDLE> m_Services;
};

struct Plugin {
    InitFn init = nullptr;
    FindFirstFn findFirst = nullptr;
    FindNextFn findNext = nullptr;
    ExtractFn extract = nullptr;
};

// One root listing as the host makes it; the number of entries.
int ListThroughPlugin(const Plugin& plugin)
{
    char root[] = "\\";
    WIN32_FIND_DATAA fd = {};
    HANDLE search = plugin.findFirst(root, &fd);
    if (search == INVALID_HANDLE_VALUE)
        return 0;
    int entries = 0;
    char path[MAX_PATH + 2];
    do {
        ++entries;
        std::snprintf(path, sizeof(path), "\\%s", fd.cFileName);
        HICON icon = nullptr;
        plugin.extract(path, FS_ICONFLAG_SMALL, &icon);
    } while (plugin.findNext(search, &fd));
    return entries;
}

// The same services' data read directly: the least any listing costs.
int ListDirectly()
{
    SC_HANDLE manager = ::OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ENUMERATE_SERVICE | SC_MANAGER_CONNECT);
    if (!manager)
        return 0;
    static std::vector<char> s_enumBuffer(256 * 1024);
    std::vector<ENUM_SERVICE_STATUSA> services = Enumerate(manager, s_enumBuffer);
    std::vector<std::string> executables;
    executables.reserve(services.size());
    alignas(QUERY_SERVICE_CONFIGA) static char s_config[8192];
    for (const ENUM_SERVICE_STATUSA& s : services) {
        SC_HANDLE service = ::OpenServiceA(manager, s.lpServiceName, SERVICE_QUERY_CONFIG);
        if (!service)
            continue;
        auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGA*>(s_config);
        DWORD needed = 0;
        if (::QueryServiceConfigA(service, config, sizeof(s_config), &needed) && config->lpBinaryPathName)
            executables.push_back(config->lpBinaryPathName);
        ::CloseServiceHandle(service);
    }
    ::CloseServiceHandle(manager);
    for (std::string& executable : executables) {
        char path[MAX_PATH] = {};
        lstrcpynA(path, executable.c_str(), MAX_PATH);
        ::PathRemoveArgsA(path);
        ::PathUnquoteSpacesA(path);
        HANDLE file = ::CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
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

} // namespace

int main(int argc, char** argv)
{
    const int services = argc > 1 ? std::max(1, std::atoi(argv[1])) : 300;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const std::string modulePath = testbed::ModulePath();

    // The host's thread has COM initialised; the plugin's settings need it.
    ::CoInitialize(nullptr);
    HMODULE module = ::LoadLibraryA(modulePath.c_str());
    if (!module) {
        std::fprintf(stderr, "cannot load %s (error %lu)\n", modulePath.c_str(), ::GetLastError());
        return 2;
    }
    Plugin plugin;
    plugin.init = reinterpret_cast<InitFn>(::GetProcAddress(module, "FsInit"));
    plugin.findFirst = reinterpret_cast<FindFirstFn>(::GetProcAddress(module, "FsFindFirst"));
    plugin.findNext = reinterpret_cast<FindNextFn>(::GetProcAddress(module, "FsFindNext"));
    plugin.extract = reinterpret_cast<ExtractFn>(::GetProcAddress(module, "FsExtractCustomIcon"));
    if (!plugin.init || !plugin.findFirst || !plugin.findNext || !plugin.extract) {
        std::fprintf(stderr, "%s lacks the plugin entry points\n", modulePath.c_str());
        return 2;
    }
    plugin.init(1, nullptr, nullptr, nullptr);

    DeleteLeftovers();
    int status = 0;
    {
        BenchServices bench(testbed::ProgramPath("testsvc"), services);
        if (bench.Count() == 0) {
            std::fprintf(stderr, "no service could be registered\n");
            status = 2;
        } else {
            double bestPlugin = 1e300, bestFloor = 1e300;
            int entries = 0, listed = 0;
            for (int round = 0; round < rounds; ++round) {
                bestPlugin = std::min(bestPlugin, Time([&] { return ListThroughPlugin(plugin); }, entries));
                bestFloor = std::min(bestFloor, Time(ListDirectly, listed));
            }
            std::printf("%zu bench services registered; best of %d rounds\n", bench.Count(), rounds);
            std::printf("plugin listing (find first/next + small icon): %8.1f ms  %d entries\n", bestPlugin, entries);
            std::printf("floor (enum + config query + file open each):  %8.1f ms  %d services\n", bestFloor, listed);
            std::printf("ratio: %.2f (goal: at most 1.2)\n", bestPlugin / bestFloor);
        }
    }
    ::FreeLibrary(module);
    ::CoUninitialize();
    return status;
}
