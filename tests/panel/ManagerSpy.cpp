/*
 * Redirects service manager imports of a loaded module to replacements that record calls or give
 * fixed answers. The replacement for OpenSCManagerW is a plain function with no object to refer
 * to, so its records, the forced error and the real function's address are globals guarded by one
 * mutex. ManagerSpy fills them before it installs the patch and removes the patch before it resets
 * the error. The two enumeration classes replace EnumServicesStatusExW and share no state.
 */
#include "ManagerSpy.h"

#include "support/WideText.h"

#include <mutex>

namespace panel {

namespace {

using OpenFn = SC_HANDLE(WINAPI*)(LPCWSTR, LPCWSTR, DWORD);

std::mutex g_lock;
std::vector<ManagerOpen> g_opens;
DWORD g_remoteError = 0;
OpenFn g_original = nullptr;

// The decision is copied out under the lock and the real call is made after its release, so a slow
// open does not hold up Opens() or Clear(). With a forced error of 5, a call naming a computer
// returns null with last error 5, while a call for the local one is passed on.
SC_HANDLE WINAPI SpyOpenSCManagerW(LPCWSTR computer, LPCWSTR database, DWORD access)
{
    DWORD fail = 0;
    OpenFn original = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_lock);
        g_opens.push_back({computer != nullptr, computer ? testbed::A(computer) : "", access});
        fail = computer ? g_remoteError : 0;
        original = g_original;
    }
    if (fail || !original) {
        ::SetLastError(fail ? fail : ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return original(computer, database, access);
}

BOOL WINAPI FailingEnumServicesStatusExW(SC_HANDLE, SC_ENUM_TYPE, DWORD, DWORD, LPBYTE, DWORD, LPDWORD needed,
                                         LPDWORD returned, LPDWORD, LPCWSTR)
{
    if (needed)
        *needed = 0;
    if (returned)
        *returned = 0;
    ::SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
}

// Success with a resume handle of 0 means that the enumeration is complete, so the caller has
// nothing to continue with.
BOOL WINAPI EmptyEnumServicesStatusExW(SC_HANDLE, SC_ENUM_TYPE, DWORD, DWORD, LPBYTE, DWORD, LPDWORD needed,
                                       LPDWORD returned, LPDWORD resume, LPCWSTR)
{
    if (needed)
        *needed = 0;
    if (returned)
        *returned = 0;
    if (resume)
        *resume = 0;
    return TRUE;
}

} // namespace

ManagerSpy::ManagerSpy(HMODULE module, DWORD remoteError)
{
    {
        std::lock_guard<std::mutex> lock(g_lock);
        g_opens.clear();
        g_remoteError = remoteError;
        g_original = reinterpret_cast<OpenFn>(
            ::GetProcAddress(::GetModuleHandleA("advapi32.dll"), "OpenSCManagerW"));
    }
    m_patch = std::make_unique<testbed::ImportPatch>(module, "advapi32.dll", "OpenSCManagerW",
                                                     reinterpret_cast<const void*>(&SpyOpenSCManagerW));
}

ManagerSpy::~ManagerSpy()
{
    m_patch.reset();
    std::lock_guard<std::mutex> lock(g_lock);
    g_remoteError = 0;
}

bool ManagerSpy::Active() const noexcept { return m_patch && m_patch->active(); }

std::vector<ManagerOpen> ManagerSpy::Opens() const
{
    std::lock_guard<std::mutex> lock(g_lock);
    return g_opens;
}

void ManagerSpy::Clear()
{
    std::lock_guard<std::mutex> lock(g_lock);
    g_opens.clear();
}

EnumerationFailure::EnumerationFailure(HMODULE module)
    : m_patch(module, "advapi32.dll", "EnumServicesStatusExW",
              reinterpret_cast<const void*>(&FailingEnumServicesStatusExW))
{
}

EmptyEnumeration::EmptyEnumeration(HMODULE module)
    : m_patch(module, "advapi32.dll", "EnumServicesStatusExW",
              reinterpret_cast<const void*>(&EmptyEnumServicesStatusExW))
{
}

} // namespace panel
