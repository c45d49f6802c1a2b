#pragma once
// The module's one error model: 0 or a 32-bit error code. Win32 errors travel
// in HRESULT form, LSA statuses with the NT facility bit.
#include <windows.h>

namespace corvel {

constexpr DWORD ErrorFromWin32(DWORD e) noexcept
{
    return static_cast<LONG>(e) <= 0 ? e : (0x80070000u | (e & 0xFFFFu));
}

constexpr DWORD ErrorFromNt(LONG status) noexcept
{
    return static_cast<DWORD>(status) | 0x10000000u;
}

inline DWORD LastErrorCode() noexcept { return ErrorFromWin32(::GetLastError()); }

// The code of a call that failed: never 0, even when the platform left no
// error set.
constexpr DWORD FailureFromWin32(DWORD e) noexcept { return ErrorFromWin32(e ? e : ERROR_GEN_FAILURE); }
inline DWORD LastFailureCode() noexcept { return FailureFromWin32(::GetLastError()); }

} // namespace corvel
