/*
 * Puts hooks in place of a module's OpenServiceW and OpenServiceA imports; they refuse a listed
 * service any access outside an allowed mask and pass other opens to the real functions. The hooks
 * have no object to reach, so names, mask and records are kept in one process-wide state under a
 * lock. The constructor fills it before patching and the destructor clears the names after
 * unpatching, so only one object can be in use at a time.
 */
#include "support/HardenedServices.h"

namespace testbed {

namespace {

struct Hardening {
    CRITICAL_SECTION lock;
    std::set<std::wstring> names; // lower case
    DWORD allowed = 0;
    std::vector<DWORD> asked;
    int refused = 0;
    Hardening() { ::InitializeCriticalSection(&lock); }
};

Hardening& State()
{
    static Hardening state;
    return state;
}

std::wstring Lowered(std::wstring text)
{
    for (wchar_t& c : text)
        c = static_cast<wchar_t>(::towlower(c));
    return text;
}

// True when the open is to be refused.
bool Refuses(std::wstring name, DWORD access)
{
    Hardening& s = State();
    ::EnterCriticalSection(&s.lock);
    bool refuse = false;
    if (s.names.count(Lowered(std::move(name)))) {
        // Recorded before the decision, so granted opens are listed too.
        s.asked.push_back(access);
        // One bit outside the mask is enough. With 0x5 allowed (query config and query status),
        // 0x4 passes, while GENERIC_READ is refused because generic bits are compared as they are,
        // not mapped to service rights.
        refuse = (access & ~s.allowed) != 0;
        s.refused += refuse;
    }
    ::LeaveCriticalSection(&s.lock);
    return refuse;
}

// Asks advapi32 for the address instead of calling through this program's import, which may be the
// patched one and would lead back into the hook.
template <class F> F Real(const char* name)
{
    return reinterpret_cast<F>(reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleA("advapi32.dll"), name)));
}

SC_HANDLE WINAPI HardenedOpenServiceW(SC_HANDLE manager, LPCWSTR name, DWORD access)
{
    if (name && Refuses(name, access)) {
        ::SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    return Real<decltype(&::OpenServiceW)>("OpenServiceW")(manager, name, access);
}

SC_HANDLE WINAPI HardenedOpenServiceA(SC_HANDLE manager, LPCSTR name, DWORD access)
{
    if (name && Refuses(std::wstring(name, name + ::lstrlenA(name)), access)) {
        ::SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    return Real<decltype(&::OpenServiceA)>("OpenServiceA")(manager, name, access);
}

} // namespace

HardenedServices::HardenedServices(HMODULE module, std::set<std::wstring> names, DWORD allowed)
{
    Hardening& s = State();
    ::EnterCriticalSection(&s.lock);
    s.names.clear();
    for (const std::wstring& name : names)
        s.names.insert(Lowered(name));
    s.allowed = allowed;
    s.asked.clear();
    s.refused = 0;
    ::LeaveCriticalSection(&s.lock);
    m_patches.push_back(std::make_unique<ImportPatch>(module, "advapi32.dll", "OpenServiceW",
                                                      reinterpret_cast<const void*>(&HardenedOpenServiceW)));
    m_patches.push_back(std::make_unique<ImportPatch>(module, "advapi32.dll", "OpenServiceA",
                                                      reinterpret_cast<const void*>(&HardenedOpenServiceA)));
}

HardenedServices::~HardenedServices()
{
    // The imports are restored first, so the list stays in force for as long as the hooks are
    // reachable through them.
    m_patches.clear();
    Hardening& s = State();
    ::EnterCriticalSection(&s.lock);
    s.names.clear();
    ::LeaveCriticalSection(&s.lock);
}

bool HardenedServices::Active() const noexcept
{
    // One patched import is enough, as a module may use just one of the two character sets.
    for (const auto& p : m_patches) {
        if (p->active())
            return true;
    }
    return false;
}

std::vector<DWORD> HardenedServices::Asked() const
{
    Hardening& s = State();
    ::EnterCriticalSection(&s.lock);
    std::vector<DWORD> asked = s.asked;
    ::LeaveCriticalSection(&s.lock);
    return asked;
}

int HardenedServices::Refused() const
{
    Hardening& s = State();
    ::EnterCriticalSection(&s.lock);
    int refused = s.refused;
    ::LeaveCriticalSection(&s.lock);
    return refused;
}

} // namespace testbed
