/*
 * Switches WOW64 file-system redirection off for the calling thread while an object lives. The
 * setting belongs to the thread, so the object must be destroyed on the thread that made it.
 */
#include "platform/NativeFileSystem.h"

namespace corvel {

namespace {

using DisableFn = BOOL(WINAPI*)(PVOID*);
using RevertFn = BOOL(WINAPI*)(PVOID);

template <class F> F Kernel32Function(const char* name) noexcept
{
    HMODULE kernel = ::GetModuleHandleA("kernel32.dll");
    return kernel ? reinterpret_cast<F>(reinterpret_cast<void*>(::GetProcAddress(kernel, name))) : nullptr;
}

} // namespace

NativeFileSystem::NativeFileSystem() noexcept
{
    auto disable = Kernel32Function<DisableFn>("Wow64DisableWow64FsRedirection");
    auto revert = Kernel32Function<RevertFn>("Wow64RevertWow64FsRedirection");
    // Redirection is disabled only if the function that restores it was found too.
    m_bOff = disable && revert && disable(&m_previous);
}

NativeFileSystem::~NativeFileSystem()
{
    if (!m_bOff)
        return;
    if (auto revert = Kernel32Function<RevertFn>("Wow64RevertWow64FsRedirection"))
        revert(m_previous);
}

} // namespace corvel
