/*
 * Answers EnumServicesStatusExW with pages of limited size cut from one full list. A call with
 * resume handle 0 copies the real manager's answer into a snapshot, and later calls go on through
 * it with the resume handle as the index of the next entry. The hook is a plain function, so the
 * snapshot, cap and counters sit in one process-wide state under a lock. Install resets that state
 * before the import is patched, so a second live object would take over the first one's cap and
 * counters.
 */
#include "support/EnumerationCap.h"

#include <cstring>
#include <string>
#include <vector>

namespace testbed {

namespace {

using EnumFn = BOOL(WINAPI*)(SC_HANDLE, SC_ENUM_TYPE, DWORD, DWORD, LPBYTE, DWORD, LPDWORD, LPDWORD, LPDWORD,
                             LPCWSTR);

struct Entry {
    std::wstring name, displayName;
    SERVICE_STATUS_PROCESS status;
    // Size of one record plus both strings, the 2 being their terminators. In a 64-bit build the
    // record takes 56 bytes, so names of 3 and 4 characters give 56 + 9 * 2 = 74.
    DWORD Bytes() const
    {
        return static_cast<DWORD>(sizeof(ENUM_SERVICE_STATUS_PROCESSW) +
                                  (name.size() + displayName.size() + 2) * sizeof(wchar_t));
    }
};

struct CapState {
    CRITICAL_SECTION lock;
    EnumFn real = nullptr;
    DWORD cap = kEnumerationCap;
    // The whole list as the real manager gave it when a caller began
    // (resume handle 0); later calls go on through it.
    std::vector<Entry> snapshot;
    int calls = 0;
    DWORD largest = 0;
    CapState() { ::InitializeCriticalSection(&lock); }
};

CapState& State()
{
    static CapState state;
    return state;
}

// The real manager's whole answer, in one call of a block large enough.
bool TakeSnapshot(CapState& s, SC_HANDLE manager, DWORD type, DWORD state, LPCWSTR group)
{
    std::vector<BYTE> block(1024 * 1024);
    // The list can grow between two calls, so a short block is enlarged and the whole query
    // repeated from the start, at most 8 times.
    for (int tries = 0; tries < 8; ++tries) {
        DWORD needed = 0, count = 0, resume = 0;
        BOOL ok = s.real(manager, SC_ENUM_PROCESS_INFO, type, state, block.data(), static_cast<DWORD>(block.size()),
                         &needed, &count, &resume, group);
        if (!ok && ::GetLastError() == ERROR_MORE_DATA) {
            // The size reported as needed covers what did not fit, so it is added to the present
            // size.
            block.resize(block.size() + needed);
            continue;
        }
        if (!ok)
            return false;
        s.snapshot.clear();
        const auto* entries = reinterpret_cast<const ENUM_SERVICE_STATUS_PROCESSW*>(block.data());
        for (DWORD i = 0; i < count; ++i)
            s.snapshot.push_back({entries[i].lpServiceName, entries[i].lpDisplayName, entries[i].ServiceStatusProcess});
        return true;
    }
    ::SetLastError(ERROR_MORE_DATA);
    return false;
}

BOOL WINAPI CappedEnumServicesStatusExW(SC_HANDLE manager, SC_ENUM_TYPE level, DWORD type, DWORD state,
                                        LPBYTE buffer, DWORD size, LPDWORD needed, LPDWORD returned,
                                        LPDWORD resume, LPCWSTR group)
{
    CapState& s = State();
    // Another information level or a missing output pointer goes to the real function unchanged
    // and is not counted.
    if (level != SC_ENUM_PROCESS_INFO || !needed || !returned)
        return s.real(manager, level, type, state, buffer, size, needed, returned, resume, group);
    ::EnterCriticalSection(&s.lock);
    // Without a resume pointer each call starts at entry 0 and takes a new snapshot.
    DWORD first = resume ? *resume : 0;
    if (first == 0 && !TakeSnapshot(s, manager, type, state, group)) {
        DWORD error = ::GetLastError();
        ::LeaveCriticalSection(&s.lock);
        ::SetLastError(error);
        return FALSE;
    }
    ++s.calls;
    // A handle beyond the end becomes the end itself: the call then succeeds with no entries.
    if (first > s.snapshot.size())
        first = static_cast<DWORD>(s.snapshot.size());
    // As many whole entries as fit the caller's block and the cap: the
    // records first, their names from the end of the block downwards.
    const DWORD room = size < s.cap ? size : s.cap;
    DWORD used = 0, count = 0;
    // With room for 200 bytes and three entries of 74, two fit (148) and the third would make 222.
    // The call returns 2 entries, sets the resume handle to 2 and fails with ERROR_MORE_DATA.
    while (first + count < s.snapshot.size() && used + s.snapshot[first + count].Bytes() <= room)
        used += s.snapshot[first + count++].Bytes();
    auto* records = reinterpret_cast<ENUM_SERVICE_STATUS_PROCESSW*>(buffer);
    // Starting at used rather than at the end of the caller's block makes the strings end exactly
    // where the records stop: for two entries of 74 bytes, the records fill 0 to 112 and the
    // strings 112 to 148.
    auto* text = reinterpret_cast<wchar_t*>(buffer + used);
    for (DWORD i = count; i-- > 0;) {
        const Entry& e = s.snapshot[first + i];
        text -= e.displayName.size() + 1;
        std::memcpy(text, e.displayName.c_str(), (e.displayName.size() + 1) * sizeof(wchar_t));
        records[i].lpDisplayName = text;
        text -= e.name.size() + 1;
        std::memcpy(text, e.name.c_str(), (e.name.size() + 1) * sizeof(wchar_t));
        records[i].lpServiceName = text;
        records[i].ServiceStatusProcess = e.status;
    }
    if (used > s.largest)
        s.largest = used;
    DWORD rest = 0;
    // Counts only the entries after this page; 300 KiB left under a cap of 256 KiB is reported as
    // 256 KiB.
    for (size_t i = first + count; i < s.snapshot.size(); ++i)
        rest += s.snapshot[i].Bytes();
    const bool complete = first + count == s.snapshot.size();
    *returned = count;
    *needed = complete ? 0 : (rest < s.cap ? rest : s.cap);
    if (resume)
        *resume = complete ? 0 : first + count;
    ::LeaveCriticalSection(&s.lock);
    if (!complete) {
        ::SetLastError(ERROR_MORE_DATA);
        return FALSE;
    }
    return TRUE;
}

const void* Install(DWORD cap)
{
    CapState& s = State();
    ::EnterCriticalSection(&s.lock);
    s.real = reinterpret_cast<EnumFn>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleA("advapi32.dll"), "EnumServicesStatusExW")));
    s.cap = cap;
    s.snapshot.clear();
    s.calls = 0;
    s.largest = 0;
    ::LeaveCriticalSection(&s.lock);
    return reinterpret_cast<const void*>(&CappedEnumServicesStatusExW);
}

} // namespace

// The order matters when the module is the test program itself: Install must look up the real
// function before m_lookup starts answering that name, or the hook would be stored as real and
// call itself.
EnumerationCap::EnumerationCap(HMODULE module, DWORD cap)
    : m_import(module, "advapi32.dll", "EnumServicesStatusExW", Install(cap)),
      m_lookup(module, "EnumServicesStatusExW", reinterpret_cast<const void*>(&CappedEnumServicesStatusExW))
{
}

EnumerationCap::~EnumerationCap() = default;

int EnumerationCap::Calls() const noexcept
{
    CapState& s = State();
    ::EnterCriticalSection(&s.lock);
    int calls = s.calls;
    ::LeaveCriticalSection(&s.lock);
    return calls;
}

DWORD EnumerationCap::LargestAnswer() const noexcept
{
    CapState& s = State();
    ::EnterCriticalSection(&s.lock);
    DWORD largest = s.largest;
    ::LeaveCriticalSection(&s.lock);
    return largest;
}

} // namespace testbed
