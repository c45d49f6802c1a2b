#pragma once
// A thread that may outlive whoever started it (a connection attempt the user
// gave up on, which may take as long as the network does): it holds a
// reference on the module that contains this code, so that the module stays
// loaded until the thread has left it.
#include <windows.h>

namespace corvel {

// Runs `pfnWork(pParam)` on a new thread. False (nothing runs) when the
// module could not be referenced or the thread not started.
bool StartModuleThread(void (*pfnWork)(void*), void* pParam) noexcept;

} // namespace corvel
