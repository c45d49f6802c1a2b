/*
 * Switches the calling thread's file system redirection off in a constructor and back in the
 * destructor, so the guard's scope bounds the change; both must run on one thread.
 */
#include "runwrap/Redirection.h"

#include "service/WrapperPath.h"

#include <windows.h>

namespace corvel::runwrap {

namespace {

using DisableFn = BOOL(WINAPI*)(PVOID*);
using RevertFn = BOOL(WINAPI*)(PVOID);

struct Switch {
    DisableFn disable = nullptr;
    RevertFn revert = nullptr;
};

// Looked up on each use: a few calls beside the file operation they guard.
Switch TheSwitch() noexcept
{
    Switch s;
    if (!RunsUnderWow64())
        return s;
    HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
    if (!kernel)
        return s;
    s.disable = reinterpret_cast<DisableFn>(::GetProcAddress(kernel, "Wow64DisableWow64FsRedirection"));
    s.revert = reinterpret_cast<RevertFn>(::GetProcAddress(kernel, "Wow64RevertWow64FsRedirection"));
    // Use both functions or neither: redirection that could not be restored is never turned off.
    if (!s.disable || !s.revert)
        s = {};
    return s;
}

} // namespace

bool RunsUnderWow64() noexcept { return sizeof(void*) == 4 && IsWindows64(); }

RedirectionOff::RedirectionOff() noexcept
{
    const Switch s = TheSwitch();
    if (s.disable) {
        DWORD error = ::GetLastError();
        m_bOff = s.disable(&m_pOld) != FALSE;
        m_pfnRevert = s.revert;
        ::SetLastError(error);
    }
}

RedirectionOff::~RedirectionOff()
{
    // Revert only what was turned off. The last error is kept, so that a file operation's failure
    // inside the scope can still be read after it.
    if (m_bOff) {
        DWORD error = ::GetLastError();
        m_pfnRevert(m_pOld);
        ::SetLastError(error);
    }
}

} // namespace corvel::runwrap
