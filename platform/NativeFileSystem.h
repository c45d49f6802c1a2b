#pragma once
// Services run as native processes: a 32-bit process on 64-bit Windows sees
// the 32-bit copies under system32 (or nothing where there are none) unless
// the system folder's redirection is off. While a NativeFileSystem lives,
// it is off for the calling thread alone. The switch is absent from 32-bit
// systems (and from those before XP x64), where nothing is redirected. No
// DLL may be loaded meanwhile: it would come from the 64-bit folder.
#include <windows.h>

namespace corvel {

class NativeFileSystem {
public:
    NativeFileSystem() noexcept;
    ~NativeFileSystem();
    NativeFileSystem(const NativeFileSystem&) = delete;
    NativeFileSystem& operator=(const NativeFileSystem&) = delete;

private:
    PVOID m_previous = nullptr;
    bool m_bOff = false;
};

} // namespace corvel
