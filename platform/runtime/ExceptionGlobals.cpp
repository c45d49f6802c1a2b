// Each thread's exception state (the exceptions it has caught, how many are
// in flight), which the C++ runtime asks for on every throw and catch. The
// runtime's own copy lives in emulated thread-local storage, whose block is
// taken with malloc at the thread's first throw and which aborts the process
// when malloc fails: a thread that first throws because the heap is gone
// would take the host down instead of reaching the entry point's catch.
// Here the block comes from the heap or, when it has none, from a small
// static reserve. Linked into the shipped modules only, with ThreadRuntime.cpp.
#include <windows.h>

#include <cstdlib>

extern "C" int __mingwthr_key_dtor(DWORD key, void (*dtor)(void*));

namespace {

// The runtime's __cxa_eh_globals (without the ARM unwinder's extra field).
struct EhGlobals {
    void* caughtExceptions;
    unsigned int uncaughtExceptions;
};

// Enough for every thread of a listing and the host's own to meet an empty
// heap at once; a thread keeps its block until it ends.
constexpr int kReserveBlocks = 32;
EhGlobals g_reserve[kReserveBlocks];
volatile LONG g_reserveTaken[kReserveBlocks];

DWORD g_dwIndex = TLS_OUT_OF_INDEXES;
volatile LONG g_nIndexState = 0; // 0 not made, 1 being made, 2 made

bool IsReserveBlock(const EhGlobals* block) noexcept
{
    return block >= g_reserve && block < g_reserve + kReserveBlocks;
}

// At thread exit (and for the unloading thread at unload).
void FreeGlobals(void* value) noexcept
{
    auto* block = static_cast<EhGlobals*>(value);
    // Anything the unloading thread runs after this makes a fresh block
    // rather than reading a freed one.
    ::TlsSetValue(g_dwIndex, nullptr);
    if (IsReserveBlock(block)) {
        *block = EhGlobals{};
        ::InterlockedExchange(&g_reserveTaken[block - g_reserve], 0);
    } else {
        ::HeapFree(::GetProcessHeap(), 0, block);
    }
}

DWORD TlsIndex() noexcept
{
    if (g_nIndexState != 2) {
        if (::InterlockedCompareExchange(&g_nIndexState, 1, 0) == 0) {
            g_dwIndex = ::TlsAlloc();
            // Without the destructor a thread's block outlives the thread:
            // a small leak, never a failure.
            if (g_dwIndex != TLS_OUT_OF_INDEXES)
                __mingwthr_key_dtor(g_dwIndex, FreeGlobals);
            ::InterlockedExchange(&g_nIndexState, 2);
        } else {
            while (g_nIndexState != 2)
                ::Sleep(0);
        }
    }
    return g_dwIndex;
}

EhGlobals* NewGlobals() noexcept
{
    if (void* block = ::HeapAlloc(::GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(EhGlobals)))
        return static_cast<EhGlobals*>(block);
    for (int i = 0; i < kReserveBlocks; ++i) {
        if (::InterlockedCompareExchange(&g_reserveTaken[i], 1, 0) == 0)
            return &g_reserve[i];
    }
    return nullptr;
}

// Made at load, while the heap is normally there, so that the first throw
// needs no more than the thread's block.
const DWORD g_dwIndexAtLoad = TlsIndex();

} // namespace

extern "C" {

EhGlobals* __cxa_get_globals() noexcept
{
    // The runtime reaches this between a failing call and the code that
    // reads its last error.
    DWORD error = ::GetLastError();
    DWORD index = TlsIndex();
    if (index == TLS_OUT_OF_INDEXES)
        std::abort(); // as the runtime's own copy does without storage
    auto* globals = static_cast<EhGlobals*>(::TlsGetValue(index));
    if (!globals) {
        globals = NewGlobals();
        if (!globals)
            std::abort();
        ::TlsSetValue(index, globals);
    }
    ::SetLastError(error);
    return globals;
}

EhGlobals* __cxa_get_globals_fast() noexcept
{
    return __cxa_get_globals();
}

} // extern "C"
