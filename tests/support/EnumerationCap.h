#pragma once
// Windows' service manager fills at most 256 KiB of an enumeration per call
// and reports no larger size as needed, so that a caller sees every service
// only by going on with the resume handle; Wine answers any size at once.
// While an EnumerationCap lives, the module's EnumServicesStatusExW (imported,
// or looked up by name) answers as Windows does.
#include "support/ImportPatch.h"

namespace testbed {

inline constexpr DWORD kEnumerationCap = 256 * 1024;

class EnumerationCap {
public:
    explicit EnumerationCap(HMODULE module, DWORD cap = kEnumerationCap);
    ~EnumerationCap();
    EnumerationCap(const EnumerationCap&) = delete;
    EnumerationCap& operator=(const EnumerationCap&) = delete;

    // False when the module neither imports the function nor GetProcAddress.
    bool Active() const noexcept { return m_import.active() || m_lookup.active(); }
    // Calls answered since the cap was put in place, and the largest number
    // of bytes one of them filled.
    int Calls() const noexcept;
    DWORD LargestAnswer() const noexcept;

private:
    ImportPatch m_import;
    ProcAddressPatch m_lookup;
};

} // namespace testbed
