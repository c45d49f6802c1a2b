#pragma once
// A piece of work shared by the calling thread and a few threads beside it.
#include <windows.h>

namespace corvel {

// Runs `proc(arg)` on the calling thread and on up to `extraThreads` threads
// of its own (at most MAXIMUM_WAIT_OBJECTS), and returns when every one of
// them has ended. `proc` takes its share from `arg` until nothing is left and
// throws nothing; a thread that cannot be created leaves its share to the
// others, so the work is done even when none can be.
void RunOnThreads(LPTHREAD_START_ROUTINE proc, void* arg, int extraThreads) noexcept;

} // namespace corvel
