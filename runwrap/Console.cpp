/*
 * Joins another process's console through a function looked up at run time; failure shows in the
 * result and in the thread's last error.
 */
#include "runwrap/Console.h"

namespace corvel::runwrap {

bool AttachConsoleOf(DWORD pid) noexcept
{
    using AttachConsoleFn = BOOL(WINAPI*)(DWORD);
    HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
    auto attach = kernel ? reinterpret_cast<AttachConsoleFn>(::GetProcAddress(kernel, "AttachConsole")) : nullptr;
    if (!attach) {
        ::SetLastError(ERROR_PROC_NOT_FOUND);
        return false;
    }
    return attach(pid) != FALSE;
}

} // namespace corvel::runwrap
