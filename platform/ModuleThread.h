#pragma once
// A thread that may outlive whoever started it (a connection attempt the user
// gave up on, which may take as long as the network does): it holds a
// reference on the module that contains this code, so that the module stays
// loaded until the thread has left it.
#include <windows.h>

namespace corvel {

// A reference of the caller's own on the module this code lies in (found by
// an address in it, which works for a plugin module and a program alike),
// released with FreeLibrary; null when it cannot be taken. The module's path
// is read whole, however long.
HMODULE ReferenceThisModule() noexcept;

// Runs `pfnWork(pParam)` on a new thread. False (nothing runs) when the
// module could not be referenced or the thread not started.
bool StartModuleThread(void (*pfnWork)(void*), void* pParam) noexcept;

} // namespace corvel
