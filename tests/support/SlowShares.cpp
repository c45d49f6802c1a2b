#include "support/SlowShares.h"

#include <shlwapi.h>

namespace testbed {

namespace {

// Lives apart from the SlowShares object, because a thread woken by its destructor still takes the
// lock and lowers the count afterwards. The lock guards the options and the counts.
struct ShareState {
    CRITICAL_SECTION lock;
    SlowShareOptions options;
    // Set when the injection ends: every wait ends with it.
    HANDLE ended = nullptr;
    int calls = 0, waiting = 0, mostWaiting = 0;
    ShareState()
    {
        ::InitializeCriticalSection(&lock);
        // Manual reset: one SetEvent releases all waiters, and the event stays set until the next
        // constructor resets it.
        ended = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    }
};

ShareState& State()
{
    static ShareState state;
    return state;
}

bool OnShare(const std::wstring& name)
{
    ShareState& s = State();
    ::EnterCriticalSection(&s.lock);
    // Case counts, and a name shorter than the prefix does not match. With two backslashes as the
    // prefix, \\pc\data matches and C:\data does not.
    bool match = name.compare(0, s.options.prefix.size(), s.options.prefix) == 0;
    ::LeaveCriticalSection(&s.lock);
    return match;
}

std::wstring Wide(const char* name)
{
    std::wstring wide;
    // Without the unsigned step a byte above 127 would be sign-extended: 0xE9 must become 0x00E9,
    // not 0xFFE9. The result serves the prefix check only; the real function gets the caller's own
    // bytes.
    for (; name && *name; ++name)
        wide += static_cast<wchar_t>(static_cast<unsigned char>(*name));
    return wide;
}

// The system's function, never the module's (perhaps patched) import: in a
// white-box test the module is the test program.
template <class F> F Real(const char* dll, const char* name)
{
    HMODULE module = ::GetModuleHandleA(dll);
    if (!module)
        module = ::LoadLibraryA(dll);
    return reinterpret_cast<F>(reinterpret_cast<void*>(::GetProcAddress(module, name)));
}
// The name becomes text just as it is written, so it must carry its A or W: kernel32 exports no
// plain CreateFile.
#define CALL_REAL(dll, function) Real<decltype(&::function)>(dll, #function)

// True when the name is on a share: the call has waited and failed then.
bool Delayed(const std::wstring& name)
{
    if (!OnShare(name))
        return false;
    ShareState& s = State();
    ::EnterCriticalSection(&s.lock);
    ++s.calls;
    // Keeps the peak: when waiting goes 1, 2, 3, 2, 3, mostWaiting stays at 3.
    if (++s.waiting > s.mostWaiting)
        s.mostWaiting = s.waiting;
    // Copied so that the wait runs outside the lock. Waiting inside it would let calls through one
    // by one, and the peak could not rise above 1.
    const DWORD delay = s.options.delayMs;
    const DWORD error = s.options.error;
    ::LeaveCriticalSection(&s.lock);
    if (delay)
        ::WaitForSingleObject(s.ended, delay);
    ::EnterCriticalSection(&s.lock);
    // The error is set last, after the lock calls, so that nothing in this function can replace
    // what the caller reads with GetLastError.
    --s.waiting;
    ::LeaveCriticalSection(&s.lock);
    ::SetLastError(error);
    return true;
}

HANDLE WINAPI SlowCreateFileW(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES sa, DWORD disposition,
                              DWORD flags, HANDLE model)
{
    // A null name goes to the real function, which answers it in its own way.
    if (name && Delayed(name))
        return INVALID_HANDLE_VALUE;
    return CALL_REAL("kernel32.dll", CreateFileW)(name, access, share, sa, disposition, flags, model);
}
HANDLE WINAPI SlowCreateFileA(LPCSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES sa, DWORD disposition,
                              DWORD flags, HANDLE model)
{
    if (name && Delayed(Wide(name)))
        return INVALID_HANDLE_VALUE;
    return CALL_REAL("kernel32.dll", CreateFileA)(name, access, share, sa, disposition, flags, model);
}
DWORD WINAPI SlowGetFileAttributesW(LPCWSTR name)
{
    if (name && Delayed(name))
        return INVALID_FILE_ATTRIBUTES;
    return CALL_REAL("kernel32.dll", GetFileAttributesW)(name);
}
DWORD WINAPI SlowGetFileAttributesA(LPCSTR name)
{
    if (name && Delayed(Wide(name)))
        return INVALID_FILE_ATTRIBUTES;
    return CALL_REAL("kernel32.dll", GetFileAttributesA)(name);
}
BOOL WINAPI SlowGetFileAttributesExW(LPCWSTR name, GET_FILEEX_INFO_LEVELS level, LPVOID info)
{
    if (name && Delayed(name))
        return FALSE;
    return CALL_REAL("kernel32.dll", GetFileAttributesExW)(name, level, info);
}
BOOL WINAPI SlowGetFileAttributesExA(LPCSTR name, GET_FILEEX_INFO_LEVELS level, LPVOID info)
{
    if (name && Delayed(Wide(name)))
        return FALSE;
    return CALL_REAL("kernel32.dll", GetFileAttributesExA)(name, level, info);
}
BOOL WINAPI SlowPathFileExistsW(LPCWSTR name)
{
    if (name && Delayed(name))
        return FALSE;
    return CALL_REAL("shlwapi.dll", PathFileExistsW)(name);
}
BOOL WINAPI SlowPathFileExistsA(LPCSTR name)
{
    if (name && Delayed(Wide(name)))
        return FALSE;
    return CALL_REAL("shlwapi.dll", PathFileExistsA)(name);
}

} // namespace

SlowShares::SlowShares(HMODULE module, SlowShareOptions options)
{
    ShareState& s = State();
    ::EnterCriticalSection(&s.lock);
    s.options = std::move(options);
    s.calls = s.waiting = s.mostWaiting = 0;
    ::ResetEvent(s.ended);
    ::LeaveCriticalSection(&s.lock);
    const struct {
        const char* dll;
        const char* name;
        const void* slow;
    } kSlow[] = {
        {"kernel32.dll", "CreateFileW", reinterpret_cast<const void*>(&SlowCreateFileW)},
        {"kernel32.dll", "CreateFileA", reinterpret_cast<const void*>(&SlowCreateFileA)},
        {"kernel32.dll", "GetFileAttributesW", reinterpret_cast<const void*>(&SlowGetFileAttributesW)},
        {"kernel32.dll", "GetFileAttributesA", reinterpret_cast<const void*>(&SlowGetFileAttributesA)},
        {"kernel32.dll", "GetFileAttributesExW", reinterpret_cast<const void*>(&SlowGetFileAttributesExW)},
        {"kernel32.dll", "GetFileAttributesExA", reinterpret_cast<const void*>(&SlowGetFileAttributesExA)},
        {"shlwapi.dll", "PathFileExistsW", reinterpret_cast<const void*>(&SlowPathFileExistsW)},
        {"shlwapi.dll", "PathFileExistsA", reinterpret_cast<const void*>(&SlowPathFileExistsA)},
    };
    for (const auto& f : kSlow)
        m_patches.push_back(std::make_unique<ImportPatch>(module, f.dll, f.name, f.slow));
}

SlowShares::~SlowShares()
{
    m_patches.clear();
    ::SetEvent(State().ended);
}

bool SlowShares::Active() const noexcept
{
    for (const auto& p : m_patches) {
        if (p->active())
            return true;
    }
    return false;
}

int SlowShares::Calls() const noexcept
{
    ShareState& s = State();
    ::EnterCriticalSection(&s.lock);
    int calls = s.calls;
    ::LeaveCriticalSection(&s.lock);
    return calls;
}

int SlowShares::MostWaitingAtOnce() const noexcept
{
    ShareState& s = State();
    ::EnterCriticalSection(&s.lock);
    int most = s.mostWaiting;
    ::LeaveCriticalSection(&s.lock);
    return most;
}

int SlowShares::Waiting() const noexcept
{
    ShareState& s = State();
    ::EnterCriticalSection(&s.lock);
    int waiting = s.waiting;
    ::LeaveCriticalSection(&s.lock);
    return waiting;
}

} // namespace testbed
