#pragma once
// The handle kinds the plugin owns, each an alias of the one owner template.
#include "platform/UniqueHandle.h"

#include <ntsecapi.h>

namespace corvel {

namespace detail {
inline void CloseFile(HANDLE h) noexcept { ::CloseHandle(h); }
inline void CloseKernel(HANDLE h) noexcept { ::CloseHandle(h); }
inline void CloseSc(SC_HANDLE h) noexcept { ::CloseServiceHandle(h); }
inline void CloseKey(HKEY h) noexcept { ::RegCloseKey(h); }
inline void CloseGdi(HGDIOBJ h) noexcept { ::DeleteObject(h); }
inline void CloseDc(HDC h) noexcept { ::DeleteDC(h); }
inline void CloseIcon(HICON h) noexcept { ::DestroyIcon(h); }
inline void CloseLibrary(HMODULE h) noexcept { ::FreeLibrary(h); }
inline void CloseWindow(HWND h) noexcept { ::DestroyWindow(h); }
inline void CloseLsa(LSA_HANDLE h) noexcept { ::LsaClose(h); }
inline void FreeLocal(HLOCAL h) noexcept { ::LocalFree(h); }

struct InvalidFileHandle {
    template <class T> static T value() noexcept { return INVALID_HANDLE_VALUE; }
};
} // namespace detail

// Files use INVALID_HANDLE_VALUE as their empty value; threads, events,
// processes and jobs use null.
using UniqueFile = UniqueHandle<HANDLE, detail::CloseFile, detail::InvalidFileHandle>;
using UniqueKernelHandle = UniqueHandle<HANDLE, detail::CloseKernel>;
using UniqueScHandle = UniqueHandle<SC_HANDLE, detail::CloseSc>;
using UniqueKey = UniqueHandle<HKEY, detail::CloseKey>;
using UniqueGdiObject = UniqueHandle<HGDIOBJ, detail::CloseGdi>;
using UniqueDc = UniqueHandle<HDC, detail::CloseDc>;
using UniqueIcon = UniqueHandle<HICON, detail::CloseIcon>;
using UniqueLibrary = UniqueHandle<HMODULE, detail::CloseLibrary>;
using UniqueWindow = UniqueHandle<HWND, detail::CloseWindow>;
// A policy handle of the local security authority.
using UniqueLsaHandle = UniqueHandle<LSA_HANDLE, detail::CloseLsa>;
// A block the system allocated with LocalAlloc for its answer (a converted
// security descriptor or SID text).
using UniqueLocalMemory = UniqueHandle<HLOCAL, detail::FreeLocal>;

} // namespace corvel
