#pragma once
// The service's preshutdown time (Windows Vista and later), which the stop
// sequence needs at shutdown. Changing it takes SERVICE_CHANGE_CONFIG, which
// install and set have (they run as an administrator) and a service running
// as LocalService, NetworkService or a user lacks: the service itself only
// reads it, and writes it only when it differs and the right is there.
#include <windows.h>
#include <string>

namespace corvel::runwrap {

// The preshutdown time a stop time of `stopMs` needs.
DWORD PreshutdownTimeFor(DWORD stopMs) noexcept;

// Sets the preshutdown time of `service` (opened with SERVICE_CHANGE_CONFIG)
// to `timeoutMs`; 0 or the Win32 error (ERROR_INVALID_LEVEL on a system
// without preshutdown).
DWORD SetPreshutdownTime(SC_HANDLE service, DWORD timeoutMs) noexcept;

// For the service `name` at its start: true when the system has preshutdown,
// so that the service accepts it, whether or not the time could be set.
bool EnsurePreshutdownTime(const std::wstring& name, DWORD timeoutMs) noexcept;

} // namespace corvel::runwrap
