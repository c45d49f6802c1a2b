/*
 * Spies on what one module does with threads, files and services by patching six of its imported
 * Windows functions. Each replacement notes the call, may refuse or redirect it as the options
 * say, and otherwise hands it to the real function. Successful opens enter a shared map and closes
 * take them out, so what remains there is what the module has not closed. The replacements are
 * plain functions and keep their state at file level, so only one ListingSpy can be in use at a
 * time. Its constructor resets that state and finds the real functions before it patches anything.
 */
#include "ListingSpy.h"

#include "support/WideText.h"

#include <tlhelp32.h>

#include <cstring>
#include <map>
#include <mutex>

namespace panel {

namespace {

using CreateThreadFn = HANDLE(WINAPI*)(LPSECURITY_ATTRIBUTES, SIZE_T, LPTHREAD_START_ROUTINE, LPVOID, DWORD,
                                       LPDWORD);
using CreateFileFn = HANDLE(WINAPI*)(LPCWSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE);
using CloseHandleFn = BOOL(WINAPI*)(HANDLE);
using OpenServiceFn = SC_HANDLE(WINAPI*)(SC_HANDLE, LPCWSTR, DWORD);
using CloseServiceFn = BOOL(WINAPI*)(SC_HANDLE);
using AttributesFn = BOOL(WINAPI*)(LPCWSTR, GET_FILEEX_INFO_LEVELS, LPVOID);

struct Real {
    CreateThreadFn createThread;
    CreateFileFn createFile;
    CloseHandleFn closeHandle;
    OpenServiceFn openService;
    CloseServiceFn closeService;
    AttributesFn attributes;
};

// Guards the counters, the map and the name list, which the module's threads change at the same
// time.
std::mutex g_lock;
Real g_real;
// Written, like g_real, before the patches go in and only read by the replacements, which is why
// they read both without the lock.
SpyOptions g_options;
int g_threadsCreated = 0;
// Counts attempts, refused ones included, whereas g_threadsCreated counts only threads that came
// to be.
int g_creations = 0;
// Keyed by handle value; threads, files and services share the one map.
std::map<void*, std::string> g_open;
std::vector<std::string> g_fileNames;

template <class F> F RealFunction(const char* dll, const char* name)
{
    HMODULE module = ::GetModuleHandleA(dll);
    if (!module)
        module = ::LoadLibraryA(dll);
    return reinterpret_cast<F>(::GetProcAddress(module, name));
}

// The comparison is case-sensitive, and an empty prefix means that no name is on the share.
bool OnShare(const char* name)
{
    const std::string& prefix = g_options.sharePrefix;
    return name && !prefix.empty() && std::strncmp(name, prefix.c_str(), prefix.size()) == 0;
}

// Takes the lock itself, so a caller must not hold it: std::mutex cannot be locked twice by one
// thread.
void Opened(void* handle, std::string what)
{
    std::lock_guard<std::mutex> lock(g_lock);
    g_open[handle] = std::move(what);
}

// Erasing a handle that was never recorded does nothing, so closes of other kinds of handle pass
// through unharmed.
void Closed(void* handle)
{
    std::lock_guard<std::mutex> lock(g_lock);
    g_open.erase(handle);
}

HANDLE WINAPI SpyCreateThread(LPSECURITY_ATTRIBUTES sa, SIZE_T stack, LPTHREAD_START_ROUTINE proc, LPVOID arg,
                              DWORD flags, LPDWORD id)
{
    bool refuse = false;
    {
        std::lock_guard<std::mutex> lock(g_lock);
        int n = g_creations++;
        // The callback gets the attempt's number from 0, so refusing n == 1 fails the second
        // creation. It runs under the lock and must not call the spy's own methods.
        refuse = g_options.refuseThread && g_options.refuseThread(n);
    }
    if (refuse) {
        ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // Called without the lock, because the new thread may run at once and enter these replacements
    // itself.
    HANDLE thread = g_real.createThread(sa, stack, proc, arg, flags, id);
    if (thread) {
        Opened(thread, "thread");
        std::lock_guard<std::mutex> lock(g_lock);
        ++g_threadsCreated;
    }
    return thread;
}

HANDLE WINAPI SpyCreateFileW(LPCWSTR wideName, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES sa,
                             DWORD disposition, DWORD flags, HANDLE tmpl)
{
    const std::string name = wideName ? testbed::A(wideName) : std::string();
    {
        // Noted before the decision below, so refused names are listed too.
        std::lock_guard<std::mutex> lock(g_lock);
        g_fileNames.push_back(name);
    }
    std::wstring opened = wideName ? wideName : L"";
    if (OnShare(name.c_str())) {
        if (g_options.shareServes.empty()) {
            ::SetLastError(ERROR_ACCESS_DENIED);
            return INVALID_HANDLE_VALUE;
        }
        // Whatever file on the share is asked for, the one served file is opened in its place.
        opened = testbed::W(g_options.shareServes);
    }
    HANDLE file = g_real.createFile(opened.c_str(), access, share, sa, disposition, flags, tmpl);
    // CreateFileW reports failure as INVALID_HANDLE_VALUE, not null. The record keeps the name
    // asked for, not that of the served file.
    if (file != INVALID_HANDLE_VALUE)
        Opened(file, "file " + name);
    return file;
}

BOOL WINAPI SpyGetFileAttributesExW(LPCWSTR wideName, GET_FILEEX_INFO_LEVELS level, LPVOID data)
{
    const std::string name = wideName ? testbed::A(wideName) : std::string();
    {
        std::lock_guard<std::mutex> lock(g_lock);
        g_fileNames.push_back(name);
    }
    if (!OnShare(name.c_str()))
        return g_real.attributes(wideName, level, data);
    if (g_options.shareServes.empty()) {
        ::SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // The share holds what the local disk holds at the same path ("X$\\rest"
    // stands for "X:\\rest"), each file with the served file's fields.
    std::string local = name.substr(g_options.sharePrefix.size());
    // After the prefix, "C$\dir\a.exe" becomes "C:\dir\a.exe". The length is tested first so that
    // local[1] exists; a name without the $ is answered as an unknown share.
    if (local.size() < 2 || local[1] != '$') {
        ::SetLastError(ERROR_BAD_NET_NAME);
        return FALSE;
    }
    local[1] = ':';
    WIN32_FILE_ATTRIBUTE_DATA probe;
    // Only asks whether the local file exists; its fields are dropped. On failure the module sees
    // the real call's error.
    if (!g_real.attributes(testbed::W(local).c_str(), GetFileExInfoStandard, &probe))
        return FALSE;
    return g_real.attributes(testbed::W(g_options.shareServes).c_str(), level, data);
}

BOOL WINAPI SpyCloseHandle(HANDLE handle)
{
    // Forgotten before it is closed: once closed, the value can be reused by another thread's
    // open, and erasing afterwards would remove that new record.
    Closed(handle);
    return g_real.closeHandle(handle);
}

SC_HANDLE WINAPI SpyOpenServiceW(SC_HANDLE manager, LPCWSTR wideName, DWORD access)
{
    const std::string name = wideName ? testbed::A(wideName) : std::string();
    // Matched by exact name. A refused open yields no handle, so nothing is recorded.
    if (wideName && g_options.refusedServices.count(name)) {
        ::SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    SC_HANDLE service = g_real.openService(manager, wideName, access);
    if (service)
        Opened(service, "service " + name);
    return service;
}

BOOL WINAPI SpyCloseServiceHandle(SC_HANDLE handle)
{
    // Erased first for the same reason as in SpyCloseHandle.
    Closed(handle);
    return g_real.closeService(handle);
}

} // namespace

ListingSpy::ListingSpy(HMODULE module, SpyOptions options)
{
    {
        std::lock_guard<std::mutex> lock(g_lock);
        g_options = std::move(options);
        g_threadsCreated = 0;
        g_creations = 0;
        g_open.clear();
        g_fileNames.clear();
        // The pointers must be in place before the first patch, since a replacement may be called
        // as soon as it is installed.
        g_real.createThread = RealFunction<CreateThreadFn>("kernel32.dll", "CreateThread");
        g_real.createFile = RealFunction<CreateFileFn>("kernel32.dll", "CreateFileW");
        g_real.closeHandle = RealFunction<CloseHandleFn>("kernel32.dll", "CloseHandle");
        g_real.openService = RealFunction<OpenServiceFn>("advapi32.dll", "OpenServiceW");
        g_real.closeService = RealFunction<CloseServiceFn>("advapi32.dll", "CloseServiceHandle");
        g_real.attributes = RealFunction<AttributesFn>("kernel32.dll", "GetFileAttributesExW");
    }
    auto patch = [&](const char* dll, const char* name, const void* spy) {
        m_patches.push_back(std::make_unique<testbed::ImportPatch>(module, dll, name, spy));
    };
    patch("kernel32.dll", "CreateThread", reinterpret_cast<const void*>(&SpyCreateThread));
    patch("kernel32.dll", "CreateFileW", reinterpret_cast<const void*>(&SpyCreateFileW));
    patch("kernel32.dll", "CloseHandle", reinterpret_cast<const void*>(&SpyCloseHandle));
    patch("advapi32.dll", "OpenServiceW", reinterpret_cast<const void*>(&SpyOpenServiceW));
    patch("advapi32.dll", "CloseServiceHandle", reinterpret_cast<const void*>(&SpyCloseServiceHandle));
    patch("kernel32.dll", "GetFileAttributesExW", reinterpret_cast<const void*>(&SpyGetFileAttributesExW));
}

ListingSpy::~ListingSpy() { m_patches.clear(); }

// One import left unpatched would let its calls go by unseen, so all patches must have taken hold.
bool ListingSpy::Active() const noexcept
{
    for (const auto& p : m_patches) {
        if (!p->active())
            return false;
    }
    return !m_patches.empty();
}

int ListingSpy::ThreadsCreated() const
{
    std::lock_guard<std::mutex> lock(g_lock);
    return g_threadsCreated;
}

// Empty once every recorded handle has been closed. The order follows the handle values, not the
// order of opening.
std::vector<std::string> ListingSpy::StillOpen() const
{
    std::lock_guard<std::mutex> lock(g_lock);
    std::vector<std::string> open;
    for (const auto& [handle, what] : g_open)
        open.push_back(what);
    return open;
}

std::vector<std::string> ListingSpy::FileNames() const
{
    std::lock_guard<std::mutex> lock(g_lock);
    return g_fileNames;
}

// Leaves the open handles and counters alone, so the names of one listing can be looked at
// separately without losing track of leaks.
void ListingSpy::ClearFileNames()
{
    std::lock_guard<std::mutex> lock(g_lock);
    g_fileNames.clear();
}

int ThreadsOfThisProcess()
{
    HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return -1;
    int count = 0;
    THREADENTRY32 entry{};
    // Thread32First fails unless the size is set beforehand.
    entry.dwSize = sizeof(entry);
    for (BOOL ok = ::Thread32First(snapshot, &entry); ok; ok = ::Thread32Next(snapshot, &entry)) {
        // A thread snapshot covers the whole system, so other processes' threads are filtered out
        // here. The calling thread is counted.
        if (entry.th32OwnerProcessID == ::GetCurrentProcessId())
            ++count;
    }
    ::CloseHandle(snapshot);
    return count;
}

} // namespace panel
