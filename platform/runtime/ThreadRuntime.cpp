// The few POSIX thread functions that the compiler's own runtime (exception
// handling, emulated thread-local storage, frame registration) calls, built
// on Win32 functions that Windows NT 4.0 already has. Linked into the shipped
// modules in place of the winpthread library, which would bring in imports
// of functions newer than the systems the modules run on (GetTickCount64,
// the vectored exception handlers). The types and values are winpthread's,
// which the runtime was compiled against. The tests link winpthread itself.
#include <windows.h>

#include <cerrno>
#include <cstdint>

extern "C" {

using pthread_once_t = long;
using pthread_key_t = unsigned;
using pthread_mutex_t = intptr_t;
using pthread_mutexattr_t = unsigned;

// A thread-exit destructor for a TLS index, run by the C runtime's own
// thread-detach handling.
int __mingwthr_key_dtor(DWORD key, void (*dtor)(void*));

}

namespace {

// winpthread's static initialisers (normal, error-checking, recursive): the
// mutex is created on first use.
bool IsStaticInitializer(pthread_mutex_t value) noexcept { return value >= -3 && value <= -1; }

enum OnceState : LONG { kNotRun = 0, kRunning = 1, kDone = 2 };

CRITICAL_SECTION* NewCriticalSection() noexcept
{
    auto* section =
        static_cast<CRITICAL_SECTION*>(::HeapAlloc(::GetProcessHeap(), 0, sizeof(CRITICAL_SECTION)));
    if (section)
        ::InitializeCriticalSection(section);
    return section;
}

void DeleteSection(CRITICAL_SECTION* section) noexcept
{
    ::DeleteCriticalSection(section);
    ::HeapFree(::GetProcessHeap(), 0, section);
}

// The critical section behind a mutex, made on first use of a statically
// initialised one; null when none can be made.
CRITICAL_SECTION* SectionOf(pthread_mutex_t* mutex) noexcept
{
    pthread_mutex_t value = *mutex;
    if (!IsStaticInitializer(value))
        return reinterpret_cast<CRITICAL_SECTION*>(value);
    CRITICAL_SECTION* made = NewCriticalSection();
    if (!made)
        return nullptr;
    auto* slot = reinterpret_cast<PVOID volatile*>(mutex);
    PVOID before = ::InterlockedCompareExchangePointer(slot, made, reinterpret_cast<PVOID>(value));
    if (before == reinterpret_cast<PVOID>(value))
        return made;
    // Another thread made it first.
    DeleteSection(made);
    return static_cast<CRITICAL_SECTION*>(before);
}

} // namespace

extern "C" {

int pthread_once(pthread_once_t* once, void (*func)(void))
{
    auto* state = reinterpret_cast<volatile LONG*>(once);
    if (*state == kDone)
        return 0;
    if (::InterlockedCompareExchange(state, kRunning, kNotRun) == kNotRun) {
        func();
        ::InterlockedExchange(state, kDone);
        return 0;
    }
    while (*state != kDone)
        ::Sleep(0);
    return 0;
}

int pthread_mutex_init(pthread_mutex_t* mutex, const pthread_mutexattr_t*)
{
    CRITICAL_SECTION* section = NewCriticalSection();
    if (!section)
        return ENOMEM;
    *mutex = reinterpret_cast<pthread_mutex_t>(section);
    return 0;
}

int pthread_mutex_destroy(pthread_mutex_t* mutex)
{
    if (!IsStaticInitializer(*mutex))
        DeleteSection(reinterpret_cast<CRITICAL_SECTION*>(*mutex));
    *mutex = -1;
    return 0;
}

int pthread_mutex_lock(pthread_mutex_t* mutex)
{
    CRITICAL_SECTION* section = SectionOf(mutex);
    if (!section)
        return ENOMEM;
    ::EnterCriticalSection(section);
    return 0;
}

int pthread_mutex_unlock(pthread_mutex_t* mutex)
{
    if (IsStaticInitializer(*mutex))
        return EPERM;
    ::LeaveCriticalSection(reinterpret_cast<CRITICAL_SECTION*>(*mutex));
    return 0;
}

int pthread_key_create(pthread_key_t* key, void (*dtor)(void*))
{
    DWORD index = ::TlsAlloc();
    if (index == TLS_OUT_OF_INDEXES)
        return EAGAIN;
    if (dtor && __mingwthr_key_dtor(index, dtor) != 0) {
        ::TlsFree(index);
        return ENOMEM;
    }
    *key = index;
    return 0;
}

// Both keep the thread's last error: the runtime reaches them in the middle
// of code that may be about to read it.
void* pthread_getspecific(pthread_key_t key)
{
    DWORD error = ::GetLastError();
    void* value = ::TlsGetValue(key);
    ::SetLastError(error);
    return value;
}

int pthread_setspecific(pthread_key_t key, const void* value)
{
    DWORD error = ::GetLastError();
    BOOL ok = ::TlsSetValue(key, const_cast<void*>(value));
    ::SetLastError(error);
    return ok ? 0 : EINVAL;
}

} // extern "C"
