#pragma once
// Service-manager functions that Windows NT 4.0 lacks (QueryServiceConfig2W,
// ChangeServiceConfig2W) are looked up in advapi32 when needed, so that the
// module still loads there and only the description degrades.
#include "platform/Handles.h"

namespace corvel {

class CAdvapiFunction {
public:
    explicit CAdvapiFunction(const char* pszName) noexcept
        : m_library(::LoadLibraryA("advapi32.dll")),
          m_proc(m_library ? ::GetProcAddress(m_library.get(), pszName) : nullptr)
    {
    }

    bool Loaded() const noexcept { return static_cast<bool>(m_library); }
    template <class F> F Get() const noexcept { return reinterpret_cast<F>(m_proc); }

private:
    UniqueLibrary m_library;
    FARPROC m_proc;
};

using QueryServiceConfig2WFn = BOOL(WINAPI*)(SC_HANDLE, DWORD, BYTE*, DWORD, DWORD*);
using ChangeServiceConfig2WFn = BOOL(WINAPI*)(SC_HANDLE, DWORD, void*);

} // namespace corvel
