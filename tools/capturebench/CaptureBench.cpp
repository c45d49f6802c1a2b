// Capture benchmark: the rate at which an application writing to its
// standard output gets its bytes through runwrap into a log file. Without
// rotation (the application's output handle is the log itself) beside the
// same application writing the same bytes to a file itself; with rotation
// (through the wrapper's pipe) beside a bare pipe that nothing is written
// from; both again with a health check every second (the application
// answering on a loopback port, the wrapper connecting to it); and the
// wrapper's peak memory after capturing a little and a lot.
//   capturebench [MiB [rounds]]     defaults: 64 MiB, 5 rounds
// It runs testapp.exe (next to it) directly and as a service of runwrap.exe
// (next to it too) registered under a name of its own, deleted at the end.
// The wrapped rate counts from the application's first byte to the moment
// the whole log is on disk; prints the medians of the rounds and of each
// round's ratios.
#include "support/LoopbackPort.h"
#include "support/Paths.h"

#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// A name per run: a deleted service stays until every handle to it is gone.
std::string g_strService;

struct Times {
    double dStartMs = 0;
    double dEndMs = 0;
};

double NowMs()
{
    LARGE_INTEGER t, f;
    ::QueryPerformanceCounter(&t);
    ::QueryPerformanceFrequency(&f);
    return static_cast<double>(t.QuadPart) * 1000.0 / static_cast<double>(f.QuadPart);
}

std::string TempPath(const char* name)
{
    char folder[MAX_PATH] = {};
    ::GetTempPathA(MAX_PATH, folder);
    return std::string(folder) + name;
}

bool ReadTimes(const std::string& path, Times& times)
{
    HANDLE file = ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    char text[128] = {};
    DWORD read = 0;
    ::ReadFile(file, text, sizeof(text) - 1, &read, nullptr);
    ::CloseHandle(file);
    long long first = 0, last = 0, frequency = 0;
    if (std::sscanf(text, "%lld %lld %lld", &first, &last, &frequency) != 3 || frequency == 0)
        return false;
    times.dStartMs = static_cast<double>(first) * 1000.0 / static_cast<double>(frequency);
    times.dEndMs = static_cast<double>(last) * 1000.0 / static_cast<double>(frequency);
    return true;
}

unsigned long long FileSize(const std::string& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!::GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data))
        return 0;
    return (static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// Built by appending: GCC 12 warns falsely about "..." + std::string.
std::string Quote(const std::string& text)
{
    std::string quoted(1, '"');
    return quoted.append(text).append(1, '"');
}

std::string AppArguments(const std::string& marker, unsigned long long bytes, const std::string& times)
{
    return Quote(marker) + " --bytes " + std::to_string(bytes) + " --times " + Quote(times);
}

// The same application writing the bytes to a file itself: MB/s.
double DirectRate(unsigned long long bytes)
{
    std::string out = TempPath("capturebench_direct.log"), times = TempPath("capturebench_direct.times");
    ::DeleteFileA(out.c_str());
    ::DeleteFileA(times.c_str());
    std::string app = testbed::ProgramPath("testapp");
    std::string line = Quote(app) + " " + AppArguments(TempPath("capturebench_direct.marker"), bytes, times) +
                       " --to " + Quote(out) + " --exit 0";
    STARTUPINFOA startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info{};
    if (!::CreateProcessA(app.c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                          &startup, &info))
        return 0;
    ::WaitForSingleObject(info.hProcess, 120000);
    ::CloseHandle(info.hThread);
    ::CloseHandle(info.hProcess);
    Times t;
    bool ok = ReadTimes(times, t) && FileSize(out) == bytes;
    ::DeleteFileA(out.c_str());
    return ok && t.dEndMs > t.dStartMs ? bytes / 1e6 / ((t.dEndMs - t.dStartMs) / 1000.0) : 0;
}

// The same application writing into a bare pipe whose reader (this program)
// throws the bytes away: what any capture through a pipe can get at most.
double PipeRate(unsigned long long bytes)
{
    std::string times = TempPath("capturebench_pipe.times");
    ::DeleteFileA(times.c_str());
    SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
    HANDLE read = nullptr, write = nullptr;
    if (!::CreatePipe(&read, &write, &inherit, 1024 * 1024))
        return 0;
    ::SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
    std::string app = testbed::ProgramPath("testapp");
    std::string line = Quote(app) + " " + AppArguments(TempPath("capturebench_pipe.marker"), bytes, times) +
                       " --exit 0";
    STARTUPINFOA startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = write;
    startup.hStdError = write;
    PROCESS_INFORMATION info{};
    BOOL started = ::CreateProcessA(app.c_str(), line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                                    nullptr, &startup, &info);
    ::CloseHandle(write);
    unsigned long long total = 0;
    double done = 0;
    if (started) {
        std::vector<char> buffer(1024 * 1024);
        DWORD n = 0;
        while (::ReadFile(read, buffer.data(), static_cast<DWORD>(buffer.size()), &n, nullptr) && n > 0)
            total += n;
        done = NowMs();
        ::WaitForSingleObject(info.hProcess, 10000);
        ::CloseHandle(info.hThread);
        ::CloseHandle(info.hProcess);
    }
    ::CloseHandle(read);
    Times t;
    if (!ReadTimes(times, t) || total != bytes || done <= t.dStartMs)
        return 0;
    return bytes / 1e6 / ((done - t.dStartMs) / 1000.0);
}

void RemoveService(SC_HANDLE manager, const char* name)
{
    SC_HANDLE service = ::OpenServiceA(manager, name, SERVICE_ALL_ACCESS);
    if (!service)
        return;
    SERVICE_STATUS status{};
    // A service still starting (its health check not yet passed) takes no
    // stop yet.
    for (int i = 0; i < 400 && ::QueryServiceStatus(service, &status) && status.dwCurrentState == SERVICE_START_PENDING;
         ++i)
        ::Sleep(50);
    if (::ControlService(service, SERVICE_CONTROL_STOP, &status)) {
        for (int i = 0; i < 400 && ::QueryServiceStatus(service, &status) && status.dwCurrentState != SERVICE_STOPPED;
             ++i)
            ::Sleep(50);
    }
    ::DeleteService(service);
    ::CloseServiceHandle(service);
}

void RemoveBenchService(SC_HANDLE manager) { RemoveService(manager, g_strService.c_str()); }

// What an interrupted run left behind.
void RemoveLeftovers(SC_HANDLE manager)
{
    std::vector<char> buffer(256 * 1024);
    DWORD needed = 0, count = 0, resume = 0;
    std::vector<std::string> names;
    BOOL done = FALSE;
    while (!done) {
        done = ::EnumServicesStatusA(manager, SERVICE_WIN32, SERVICE_STATE_ALL,
                                     reinterpret_cast<ENUM_SERVICE_STATUSA*>(buffer.data()),
                                     static_cast<DWORD>(buffer.size()), &needed, &count, &resume);
        if (!done && ::GetLastError() != ERROR_MORE_DATA)
            break;
        const auto* entries = reinterpret_cast<const ENUM_SERVICE_STATUSA*>(buffer.data());
        for (DWORD i = 0; i < count; ++i) {
            if (std::string(entries[i].lpServiceName).rfind("corvelbench_capture_", 0) == 0)
                names.emplace_back(entries[i].lpServiceName);
        }
    }
    for (const std::string& name : names)
        RemoveService(manager, name.c_str());
}

void SetText(HKEY key, const char* name, const std::string& text)
{
    ::RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                     static_cast<DWORD>(text.size() + 1));
}

// The application's output through runwrap into a log: MB/s, and the
// wrapper's peak working set in KiB once the whole log is written.
// Rotation at a size the output never reaches: the pipe, without the cost
// of moving files.
constexpr DWORD kRotateBytes = 1024 * 1024 * 1024;

void SetNumber(HKEY key, const char* name, DWORD value)
{
    ::RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
}

// `health`: the application answers on a port of its own and the wrapper
// checks it every second.
double WrappedRate(SC_HANDLE manager, unsigned long long bytes, bool rotation, SIZE_T& peakKiB, bool health = false)
{
    peakKiB = 0;
    std::string log = TempPath("capturebench_wrapped.log"), times = TempPath("capturebench_wrapped.times");
    ::DeleteFileA(log.c_str());
    ::DeleteFileA(times.c_str());
    static int s_run = 0;
    g_strService = "corvelbench_capture_" + std::to_string(::GetCurrentProcessId()) + "_" + std::to_string(++s_run);
    std::string wrapper = Quote(testbed::ProgramPath(sizeof(void*) == 8 ? "runwrap64" : "runwrap"));
    SC_HANDLE service = ::CreateServiceA(manager, g_strService.c_str(), g_strService.c_str(), SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
                                         SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL, wrapper.c_str(), nullptr,
                                         nullptr, nullptr, nullptr, nullptr);
    if (!service) {
        std::fprintf(stderr, "capturebench: the service cannot be created (%lu)\n", ::GetLastError());
        return 0;
    }
    HKEY key = nullptr;
    std::string path = "SYSTEM\\CurrentControlSet\\Services\\" + g_strService + "\\Parameters";
    ::RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr);
    SetText(key, "Application", testbed::ProgramPath("testapp"));
    // Without --exit the application waits after writing, so that the
    // wrapper's memory can be read while it still runs.
    std::string arguments = AppArguments(TempPath("capturebench_wrapped.marker"), bytes, times);
    if (health) {
        const std::string port = std::to_string(testbed::FreeLoopbackPort());
        arguments += " --listen " + port;
        SetText(key, "AppHealthCheck", "tcp://127.0.0.1:" + port);
        SetNumber(key, "AppHealthSeconds", 1);
    }
    SetText(key, "AppParameters", arguments);
    SetText(key, "AppStdout", log);
    if (rotation)
        ::RegSetValueExA(key, "AppRotateBytes", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&kRotateBytes),
                         sizeof(kRotateBytes));
    ::RegCloseKey(key);
    double rate = 0;
    if (!::StartServiceA(service, 0, nullptr))
        std::fprintf(stderr, "capturebench: the service cannot start (%lu)\n", ::GetLastError());
    else {
        double done = 0;
        for (double start = NowMs(); NowMs() - start < 120000; ::Sleep(1)) {
            if (FileSize(log) >= bytes) {
                done = NowMs();
                break;
            }
        }
        Times t;
        SERVICE_STATUS_PROCESS status{};
        DWORD needed = 0;
        ::QueryServiceStatusEx(service, SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&status), sizeof(status),
                               &needed);
        HANDLE process = ::OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, status.dwProcessId);
        PROCESS_MEMORY_COUNTERS memory{};
        if (process && ::GetProcessMemoryInfo(process, &memory, sizeof(memory)))
            peakKiB = memory.PeakWorkingSetSize / 1024;
        if (process)
            ::CloseHandle(process);
        for (double start = NowMs(); !ReadTimes(times, t) && NowMs() - start < 10000;)
            ::Sleep(5);
        if (done > 0 && t.dStartMs > 0 && done > t.dStartMs)
            rate = bytes / 1e6 / ((done - t.dStartMs) / 1000.0);
    }
    ::CloseServiceHandle(service);
    RemoveBenchService(manager);
    ::DeleteFileA(log.c_str());
    return rate;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

int main(int argc, char** argv)
{
    unsigned long long mib = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 64;
    int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    if (mib == 0 || rounds <= 0) {
        std::fprintf(stderr, "usage: capturebench [MiB [rounds]]\n");
        return 87;
    }
    SC_HANDLE manager = ::OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    if (!manager) {
        std::fprintf(stderr, "capturebench: no service manager (%lu)\n", ::GetLastError());
        return 1;
    }
    RemoveLeftovers(manager);
    const unsigned long long bytes = mib * 1024 * 1024;
    // Each round measures each pair back to back, in turns of order, so that
    // the load of a shared machine weighs on both alike; the medians of the
    // rounds are printed, and the median of each round's ratio.
    std::vector<double> direct, plain, pipe, rotated, plainRatio, rotatedRatio;
    std::vector<double> checked, checkedRotated, checkedRatio, checkedRotatedRatio;
    SIZE_T peakLarge = 0, peakSmall = 0;
    for (int i = 0; i < rounds; ++i) {
        SIZE_T unused = 0, peak = 0;
        double d = 0, p = 0, b = 0, r = 0, ph = 0, rh = 0;
        if (i % 2 == 0) {
            d = DirectRate(bytes);
            p = WrappedRate(manager, bytes, false, unused);
            ph = WrappedRate(manager, bytes, false, unused, true);
            b = PipeRate(bytes);
            r = WrappedRate(manager, bytes, true, peak);
            rh = WrappedRate(manager, bytes, true, unused, true);
        } else {
            ph = WrappedRate(manager, bytes, false, unused, true);
            p = WrappedRate(manager, bytes, false, unused);
            d = DirectRate(bytes);
            rh = WrappedRate(manager, bytes, true, unused, true);
            r = WrappedRate(manager, bytes, true, peak);
            b = PipeRate(bytes);
        }
        std::printf("round %d: direct %.0f MB/s, runwrap without rotation %.0f MB/s (%.0f with a health check), "
                    "bare pipe %.0f MB/s, runwrap with rotation %.0f MB/s (%.0f with a health check), wrapper peak "
                    "%lu KiB\n",
                    i + 1, d, p, ph, b, r, rh, static_cast<unsigned long>(peak));
        if (d <= 0 || p <= 0 || b <= 0 || r <= 0 || ph <= 0 || rh <= 0) {
            std::fprintf(stderr, "capturebench: a run failed\n");
            ::CloseServiceHandle(manager);
            return 1;
        }
        direct.push_back(d);
        plain.push_back(p);
        pipe.push_back(b);
        rotated.push_back(r);
        plainRatio.push_back(p / d);
        rotatedRatio.push_back(r / b);
        checked.push_back(ph);
        checkedRotated.push_back(rh);
        checkedRatio.push_back(ph / d);
        checkedRotatedRatio.push_back(rh / b);
        peakLarge = peak > peakLarge ? peak : peakLarge;
    }
    WrappedRate(manager, 1024 * 1024, true, peakSmall);
    ::CloseServiceHandle(manager);
    std::printf("capture of %llu MiB without rotation: the application writing its file itself %.0f MB/s, "
                "through runwrap %.0f MB/s (medians of %d rounds)\n",
                mib, Median(direct), Median(plain), rounds);
    std::printf("ratio: %.2f (goal: at least 0.9)\n", Median(plainRatio));
    std::printf("capture of %llu MiB with rotation: a bare pipe %.0f MB/s, through runwrap %.0f MB/s (medians of %d "
                "rounds)\n",
                mib, Median(pipe), Median(rotated), rounds);
    std::printf("ratio: %.2f (goal: at least 0.95)\n", Median(rotatedRatio));
    std::printf("capture of %llu MiB with a health check every second, without rotation: the application writing its "
                "file itself %.0f MB/s, through runwrap %.0f MB/s (medians of %d rounds)\n",
                mib, Median(direct), Median(checked), rounds);
    std::printf("ratio: %.2f (goal: at least 0.9)\n", Median(checkedRatio));
    std::printf("capture of %llu MiB with a health check every second, with rotation: a bare pipe %.0f MB/s, through "
                "runwrap %.0f MB/s (medians of %d rounds)\n",
                mib, Median(pipe), Median(checkedRotated), rounds);
    std::printf("ratio: %.2f (goal: at least 0.95)\n", Median(checkedRotatedRatio));
    std::printf("wrapper peak memory with rotation: %lu KiB after 1 MiB, %lu KiB after %llu MiB\n",
                static_cast<unsigned long>(peakSmall), static_cast<unsigned long>(peakLarge), mib);
    if (peakSmall > 0)
        std::printf("ratio: %.2f (goal: at most 1.1)\n", static_cast<double>(peakLarge) / peakSmall);
    return 0;
}
