#include "platform/WorkerThreads.h"

#include "platform/Handles.h"

namespace corvel {

namespace {

// The threads run short service-manager and file calls: a small stack is
// plenty, and the host's address space is not ours to spend. Systems before
// XP ignore the flag and take the size as the committed part.
constexpr SIZE_T kStackReserve = 256 * 1024;

} // namespace

void RunOnThreads(LPTHREAD_START_ROUTINE proc, void* arg, int extraThreads) noexcept
{
    if (extraThreads > MAXIMUM_WAIT_OBJECTS)
        extraThreads = MAXIMUM_WAIT_OBJECTS;
    UniqueKernelHandle threads[MAXIMUM_WAIT_OBJECTS];
    HANDLE waits[MAXIMUM_WAIT_OBJECTS];
    DWORD started = 0;
    for (int i = 0; i < extraThreads; ++i) {
        DWORD id = 0;
        HANDLE thread = ::CreateThread(nullptr, kStackReserve, proc, arg, STACK_SIZE_PARAM_IS_A_RESERVATION, &id);
        if (!thread)
            continue;
        threads[started].reset(thread);
        waits[started++] = thread;
    }
    proc(arg);
    // Every thread reads `arg`, which ends with the caller's frame: none may
    // outlive this call.
    if (started && ::WaitForMultipleObjects(started, waits, TRUE, INFINITE) == WAIT_FAILED) {
        for (DWORD i = 0; i < started; ++i)
            ::WaitForSingleObject(waits[i], INFINITE);
    }
}

} // namespace corvel
