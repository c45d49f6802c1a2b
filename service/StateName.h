#pragma once
// The fixed English names of the service states ("Running", "Stop pending"):
// panel paths and the wrapper's status output both depend on them, so both
// take them from here.
#include <windows.h>

namespace corvel {

// "Unknown" for a state the service manager does not define.
const wchar_t* ServiceStateName(DWORD state) noexcept;

} // namespace corvel
