#pragma once
// The size, in pixels, of the icons the system shows in lists and captions:
// 16 at 96 DPI, more at higher ones.
#include <windows.h>

namespace corvel {

inline int SmallIconSize() noexcept
{
    int nSize = ::GetSystemMetrics(SM_CXSMICON);
    return nSize > 0 ? nSize : 16;
}

} // namespace corvel
