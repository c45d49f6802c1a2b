/*
 * Answers a module's service manager, registry and file attribute calls from one process-wide
 * State. The constructor empties that state, fills it from the local service manager and only then
 * patches the module's imports; the destructor removes the patches but leaves the state for the
 * next object to reset. Opening a simulated computer yields a Fake handle or a recorded registry
 * key, and later calls look at the handle to choose between a delayed answer and the system's own
 * function. The service list is read without a lock, so no simulated call may be under way while
 * an object is being made.
 */
#include "support/SnapshotComputers.h"

#include "support/ImportPatch.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <vector>

namespace testbed {

namespace {

constexpr DWORD kLevelDescription = 1;
constexpr DWORD kLevelDelayedStart = 3;

// A text field of a configuration block: its offset in the block, or -1.
struct TextField {
    // Kept as an offset because the system's pointers lead into the block it filled; the block is
    // later copied to other addresses, where only the distance from its start still holds.
    ptrdiff_t offset = -1;
};

struct Service {
    std::wstring name, display;
    SERVICE_STATUS_PROCESS status{};
    std::vector<BYTE> config; // the block QueryServiceConfigW filled
    TextField texts[5];       // binary path, group, dependencies, account, display name
    bool hasDescription = false;
    std::wstring description;
    // The error this system itself gave for the level is repeated to the module, so a simulated
    // computer supports delayed start exactly when this one does.
    DWORD delayedError = 0; // of level 3, or 0
    BOOL delayed = FALSE;
};

// A handle of a simulated service manager or service: a slot of a fixed
// table, told from a real handle by its address without a lock, so that the
// harness adds no contention of its own to the listing's threads. Slots are
// taken round and round; a listing closes its handles long before its
// slot comes round again.
struct Fake {
    // 1 from NewFake until the close; FakeOf takes a slot with 0 here for no fake at all.
    volatile LONG live;
    bool manager;
    // Position in State::services; a manager's slot holds 0 and the answers do not use it.
    size_t index;
};
// Must stay a power of two: NewFake turns its counter into a slot by masking with kFakeSlots - 1.
constexpr LONG kFakeSlots = 1 << 18;

// Held for a map lookup or insertion at most.
class Locked {
public:
    explicit Locked(CRITICAL_SECTION& lock) noexcept : m_lock(lock) { ::EnterCriticalSection(&m_lock); }
    ~Locked() { ::LeaveCriticalSection(&m_lock); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

private:
    CRITICAL_SECTION& m_lock;
};

// The lock guards remoteKeys and files once the patches are in place. The settings and the
// services are written by the constructor alone and read freely; the counters use interlocked
// increments.
struct State {
    CRITICAL_SECTION lock;
    std::vector<Service> services;
    // Never resized, since the handles given out are the addresses of these elements.
    std::vector<Fake> fakes = std::vector<Fake>(kFakeSlots);
    volatile LONG nextFake = 0;
    // Real key handles that stand for a simulated computer's registry; a key is in here from its
    // opening until its close.
    std::set<HKEY> remoteKeys;
    // By local path: the call's result, then the attributes and the last error it left. Failures
    // are kept as well as successes.
    std::map<std::wstring, std::pair<BOOL, std::pair<WIN32_FILE_ATTRIBUTE_DATA, DWORD>>> files;
    DWORD delayMs = 1;
    DWORD holdMs = 0;
    bool answerLocal = false;
    std::wstring held;
    volatile LONG answered = 0;
    State() { ::InitializeCriticalSection(&lock); }
};

// The answering functions must have the signatures of the functions they replace, so they can be
// handed no context and find it here instead.
State& S()
{
    static State state;
    return state;
}

// Gives the addresses of the five text pointers in the order of Service::texts. Reading and
// answering both go through it, so the two orders cannot drift apart.
void TextSlots(QUERY_SERVICE_CONFIGW* c, LPWSTR* slots[5])
{
    slots[0] = &c->lpBinaryPathName;
    slots[1] = &c->lpLoadOrderGroup;
    slots[2] = &c->lpDependencies;
    slots[3] = &c->lpServiceStartName;
    slots[4] = &c->lpDisplayName;
}

// Counts the call, then sleeps. Call it without holding the lock, or the delays of parallel
// threads would add up instead of overlapping.
void Wait() noexcept
{
    ::InterlockedIncrement(&S().answered);
    ::Sleep(S().delayMs);
}

// Leading backslashes and case do not matter: \\pc1 and PC1 both match a held name of pc1. With no
// held name nothing matches. Callers ask this before anything else, as a held computer would
// otherwise count as simulated.
bool IsHeld(LPCWSTR computer) noexcept
{
    const std::wstring& held = S().held;
    if (!computer || held.empty())
        return false;
    while (*computer == L'\\')
        ++computer;
    return ::lstrcmpiW(computer, held.c_str()) == 0;
}

// A name that is not empty is simulated, even this computer's own; an empty one goes to the
// system, and a null one follows answerLocal.
bool Simulated(LPCWSTR computer) noexcept { return computer ? *computer != 0 : S().answerLocal; }

// Null means the handle is not ours or was closed already, and callers then pass it on to the
// system's function. The address range is tested before the slot is read, so a real handle is
// never dereferenced.
Fake* FakeOf(const void* handle) noexcept
{
    State& s = S();
    const auto* p = static_cast<const Fake*>(handle);
    if (p < s.fakes.data() || p >= s.fakes.data() + s.fakes.size())
        return nullptr;
    Fake* fake = &s.fakes[static_cast<size_t>(p - s.fakes.data())];
    return fake->live ? fake : nullptr;
}

SC_HANDLE NewFake(bool manager, size_t index)
{
    State& s = S();
    // The mask wraps the counter: count 1 takes slot 1, count 262143 the last slot and count
    // 262144 slot 0. It also keeps the index in range once the counter turns negative.
    Fake& fake = s.fakes[static_cast<size_t>(::InterlockedIncrement(&s.nextFake) & (kFakeSlots - 1))];
    // Both fields are set before live, whose interlocked exchange is a full barrier: a thread that
    // sees the slot live sees them too.
    fake.manager = manager;
    fake.index = index;
    ::InterlockedExchange(&fake.live, 1);
    return reinterpret_cast<SC_HANDLE>(&fake);
}

bool IsRemoteKey(HKEY key) noexcept
{
    State& s = S();
    Locked lock(s.lock);
    return s.remoteKeys.count(key) != 0;
}

void AddRemoteKey(HKEY key)
{
    State& s = S();
    Locked lock(s.lock);
    s.remoteKeys.insert(key);
}

// --- the service manager

SC_HANDLE WINAPI SnapOpenSCManagerW(LPCWSTR computer, LPCWSTR database, DWORD access)
{
    // A held connection fails after holdMs and is not counted among the answered calls.
    if (IsHeld(computer)) {
        ::Sleep(S().holdMs);
        ::SetLastError(ERROR_BAD_NETPATH);
        return nullptr;
    }
    if (!Simulated(computer))
        return ::OpenSCManagerW(computer, database, access);
    Wait();
    return NewFake(true, 0);
}

BOOL WINAPI SnapEnumServicesStatusExW(SC_HANDLE m, SC_ENUM_TYPE level, DWORD type, DWORD state, LPBYTE buffer,
                                      DWORD size, LPDWORD needed, LPDWORD count, LPDWORD resume, LPCWSTR group)
{
    Fake* fake = FakeOf(m);
    if (!fake)
        return ::EnumServicesStatusExW(m, level, type, state, buffer, size, needed, count, resume, group);
    Wait();
    // Only the process information level is simulated, and both counts must be given because they
    // are written on success and failure alike.
    if (!fake->manager || level != SC_ENUM_PROCESS_INFO || !needed || !count) {
        ::SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The answer covers the whole snapshot; type, state and group do not narrow it.
    const std::vector<Service>& services = S().services;
    // The resume value is simply an index into the snapshot, which works because the list does not
    // change between the calls of one enumeration.
    size_t first = resume ? *resume : 0;
    // Both texts count with their terminators: names of 7 and 13 characters take (8 + 14) * 2 = 44
    // bytes beside the entry.
    auto bytesOf = [](const Service& s) {
        return sizeof(ENUM_SERVICE_STATUS_PROCESSW) + (s.name.size() + 1 + s.display.size() + 1) * sizeof(wchar_t);
    };
    // Entries from the front, their texts from the back, as the system does.
    size_t used = 0, fitted = 0;
    // Stops at the first service that does not fit, even if a later one would, so that the entries
    // stay consecutive and the resume index stays true.
    for (size_t i = first; i < services.size() && used + bytesOf(services[i]) <= size; ++i, ++fitted)
        used += bytesOf(services[i]);
    auto* entries = reinterpret_cast<ENUM_SERVICE_STATUS_PROCESSW*>(buffer);
    // Texts grow down from here while entries grow up. They cannot meet, as the loop above counted
    // both parts of each service against size. With a size of 0 nothing is written and the buffer
    // may be null.
    BYTE* textEnd = buffer + size;
    for (size_t k = 0; k < fitted; ++k) {
        const Service& s = services[first + k];
        auto put = [&](const std::wstring& text) {
            textEnd -= (text.size() + 1) * sizeof(wchar_t);
            std::memcpy(textEnd, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
            return reinterpret_cast<LPWSTR>(textEnd);
        };
        entries[k].lpServiceName = put(s.name);
        entries[k].lpDisplayName = put(s.display);
        entries[k].ServiceStatusProcess = s.status;
    }
    *count = static_cast<DWORD>(fitted);
    // What is reported as needed is the room for the services left over, not for the whole list: 0
    // after the last part.
    size_t rest = 0;
    for (size_t i = first + fitted; i < services.size(); ++i)
        rest += bytesOf(services[i]);
    *needed = static_cast<DWORD>(rest);
    // Also the way out for an empty snapshot: success with no entries.
    if (first + fitted == services.size()) {
        if (resume)
            *resume = 0;
        return TRUE;
    }
    if (resume)
        *resume = static_cast<DWORD>(first + fitted);
    ::SetLastError(ERROR_MORE_DATA);
    return FALSE;
}

SC_HANDLE WINAPI SnapOpenServiceW(SC_HANDLE m, LPCWSTR name, DWORD access)
{
    Fake* fake = FakeOf(m);
    if (!fake)
        return ::OpenServiceW(m, name, access);
    Wait();
    const std::vector<Service>& services = S().services;
    // Names are compared without regard to case, as the service manager does; a null name skips
    // the search and ends as a service that does not exist.
    for (size_t i = 0; name && i < services.size(); ++i) {
        if (::lstrcmpiW(services[i].name.c_str(), name) == 0)
            return NewFake(false, i);
    }
    ::SetLastError(ERROR_SERVICE_DOES_NOT_EXIST);
    return nullptr;
}

BOOL WINAPI SnapQueryServiceConfigW(SC_HANDLE h, LPQUERY_SERVICE_CONFIGW config, DWORD size, LPDWORD needed)
{
    Fake* fake = FakeOf(h);
    if (!fake)
        return ::QueryServiceConfigW(h, config, size, needed);
    Wait();
    if (fake->manager || !needed) {
        ::SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // The size is reported before the buffer is tested, so the usual first call with no buffer
    // learns it from the failure.
    const Service& s = S().services[fake->index];
    *needed = static_cast<DWORD>(s.config.size());
    if (!config || size < s.config.size()) {
        ::SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memcpy(config, s.config.data(), s.config.size());
    LPWSTR* slots[5];
    TextSlots(config, slots);
    // The copied block still holds the pointers of the snapshot's own reading. Each is rebuilt on
    // the caller's buffer: a text at offset 64 becomes config + 64, and -1 becomes null.
    for (int i = 0; i < 5; ++i)
        *slots[i] = s.texts[i].offset < 0 ? nullptr
                                          : reinterpret_cast<LPWSTR>(reinterpret_cast<BYTE*>(config) + s.texts[i].offset);
    return TRUE;
}

BOOL WINAPI SnapQueryServiceConfig2W(SC_HANDLE h, DWORD level, LPBYTE buffer, DWORD size, LPDWORD needed)
{
    Fake* fake = FakeOf(h);
    if (!fake)
        return ::QueryServiceConfig2W(h, level, buffer, size, needed);
    Wait();
    if (fake->manager || !needed) {
        ::SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    const Service& s = S().services[fake->index];
    if (level == kLevelDescription) {
        // A service without a description needs the structure alone and gets a null pointer; an
        // empty description still takes its terminator, 2 bytes.
        const size_t textBytes = s.hasDescription ? (s.description.size() + 1) * sizeof(wchar_t) : 0;
        *needed = static_cast<DWORD>(sizeof(SERVICE_DESCRIPTIONW) + textBytes);
        if (!buffer || size < *needed) {
            ::SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return FALSE;
        }
        auto* d = reinterpret_cast<SERVICE_DESCRIPTIONW*>(buffer);
        d->lpDescription = nullptr;
        if (s.hasDescription) {
            d->lpDescription = reinterpret_cast<LPWSTR>(buffer + sizeof(SERVICE_DESCRIPTIONW));
            std::memcpy(d->lpDescription, s.description.c_str(), textBytes);
        }
        return TRUE;
    }
    if (level == kLevelDelayedStart) {
        // Comes before the size test, so a level this system refuses fails with its own error
        // whatever buffer was passed.
        if (s.delayedError) {
            ::SetLastError(s.delayedError);
            return FALSE;
        }
        *needed = sizeof(BOOL);
        if (!buffer || size < sizeof(BOOL)) {
            ::SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return FALSE;
        }
        std::memcpy(buffer, &s.delayed, sizeof(BOOL));
        return TRUE;
    }
    ::SetLastError(ERROR_INVALID_LEVEL);
    return FALSE;
}

BOOL WINAPI SnapQueryServiceStatus(SC_HANDLE h, LPSERVICE_STATUS status)
{
    Fake* fake = FakeOf(h);
    if (!fake)
        return ::QueryServiceStatus(h, status);
    Wait();
    if (fake->manager || !status) {
        ::SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // SERVICE_STATUS_PROCESS begins with the seven fields of SERVICE_STATUS in the same order, so
    // copying the shorter size gives a complete answer.
    std::memcpy(status, &S().services[fake->index].status, sizeof(SERVICE_STATUS));
    return TRUE;
}

BOOL WINAPI SnapQueryServiceStatusEx(SC_HANDLE h, SC_STATUS_TYPE level, LPBYTE buffer, DWORD size, LPDWORD needed)
{
    Fake* fake = FakeOf(h);
    if (!fake)
        return ::QueryServiceStatusEx(h, level, buffer, size, needed);
    Wait();
    // The handle is judged first: a manager's handle gives ERROR_INVALID_HANDLE even when the
    // level is wrong too.
    if (fake->manager || level != SC_STATUS_PROCESS_INFO || !needed) {
        ::SetLastError(fake->manager ? ERROR_INVALID_HANDLE : ERROR_INVALID_LEVEL);
        return FALSE;
    }
    *needed = sizeof(SERVICE_STATUS_PROCESS);
    if (!buffer || size < sizeof(SERVICE_STATUS_PROCESS)) {
        ::SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memcpy(buffer, &S().services[fake->index].status, sizeof(SERVICE_STATUS_PROCESS));
    return TRUE;
}

BOOL WINAPI SnapCloseServiceHandle(SC_HANDLE h)
{
    Fake* fake = FakeOf(h);
    // The exchange lets just one of two closing threads take the slot. The other, like a second
    // close later on, is passed to the system's function.
    if (!fake || !::InterlockedExchange(&fake->live, 0))
        return ::CloseServiceHandle(h);
    Wait();
    return TRUE;
}

// --- the registry: this computer's, reached after the delay

LONG WINAPI SnapRegConnectRegistryW(LPCWSTR computer, HKEY root, PHKEY result)
{
    if (IsHeld(computer)) {
        ::Sleep(S().holdMs);
        return ERROR_BAD_NETPATH;
    }
    // Without a computer name this is an ordinary local call, whatever answerLocal says: that
    // setting concerns the service manager only.
    if (!computer || !*computer || !result)
        return ::RegConnectRegistryW(computer, root, result);
    Wait();
    // Opened for reading only, so the module cannot write to this computer's registry through the
    // key returned here.
    LONG rc = ::RegOpenKeyExW(root, nullptr, 0, KEY_READ, result);
    if (rc == ERROR_SUCCESS)
        AddRemoteKey(*result);
    return rc;
}

// Keys opened below a remote key become remote themselves; that is how the delay follows the
// module down the tree.
LONG WINAPI SnapRegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD options, REGSAM access, PHKEY result)
{
    if (!IsRemoteKey(key))
        return ::RegOpenKeyExW(key, subKey, options, access, result);
    Wait();
    LONG rc = ::RegOpenKeyExW(key, subKey, options, access, result);
    if (rc == ERROR_SUCCESS && result)
        AddRemoteKey(*result);
    return rc;
}

// The value is this computer's own, passed through unchanged; a remote key only adds the delay.
LONG WINAPI SnapRegQueryValueExW(HKEY key, LPCWSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD bytes)
{
    if (IsRemoteKey(key))
        Wait();
    return ::RegQueryValueExW(key, name, reserved, type, data, bytes);
}

LONG WINAPI SnapRegEnumValueW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameChars, LPDWORD reserved, LPDWORD type,
                              LPBYTE data, LPDWORD bytes)
{
    if (IsRemoteKey(key))
        Wait();
    return ::RegEnumValueW(key, index, name, nameChars, reserved, type, data, bytes);
}

LONG WINAPI SnapRegCloseKey(HKEY key)
{
    bool remote = false;
    {
        State& s = S();
        Locked lock(s.lock);
        // Forgotten before the key is closed: afterwards the system may give the same handle value
        // to another thread's key, which would then be taken for remote or lose its own entry.
        remote = s.remoteKeys.erase(key) != 0;
    }
    // Outside the block above, so that the lock is not held during the delay.
    if (remote)
        Wait();
    return ::RegCloseKey(key);
}

// --- the administrative shares: \\COMPUTER\C$\path is this computer's
// C:\path, looked up once and then answered from what it gave.

BOOL WINAPI SnapGetFileAttributesExW(LPCWSTR name, GET_FILEEX_INFO_LEVELS level, LPVOID info)
{
    if (!name || name[0] != L'\\' || name[1] != L'\\' || name[2] == L'?' || name[2] == L'.' ||
        level != GetFileExInfoStandard)
        return ::GetFileAttributesExW(name, level, info);
    const wchar_t* host = name + 2;
    const wchar_t* share = std::wcschr(host, L'\\');
    if (!share)
        return ::GetFileAttributesExW(name, level, info);
    const std::wstring computer(host, share);
    if (IsHeld(computer.c_str())) {
        ::Sleep(S().holdMs);
        ::SetLastError(ERROR_BAD_NETPATH);
        return FALSE;
    }
    Wait();
    ++share;
    std::wstring local;
    // Accepts a single character and a dollar sign as the share: C$\Windows\a.exe becomes
    // C:\Windows\a.exe. Other shares, such as data, leave the local path empty and fail as
    // unknown.
    if (share[0] && share[1] == L'$' && (share[2] == L'\\' || !share[2])) {
        local.assign(1, share[0]);
        local += L':';
        local += share + 2;
    }
    if (local.empty()) {
        ::SetLastError(ERROR_BAD_NET_NAME);
        return FALSE;
    }
    State& s = S();
    {
        Locked lock(s.lock);
        auto it = s.files.find(local);
        // The last error is restored with the result, so a repeated failure looks the same as the
        // first one.
        if (it != s.files.end()) {
            std::memcpy(info, &it->second.second.first, sizeof(WIN32_FILE_ATTRIBUTE_DATA));
            ::SetLastError(it->second.second.second);
            return it->second.first;
        }
    }
    WIN32_FILE_ATTRIBUTE_DATA data{};
    ::SetLastError(0);
    // Looked up without the lock, so that a slow disk does not stop other threads. Two threads may
    // both miss and look up the same path; the later result replaces the earlier.
    BOOL ok = ::GetFileAttributesExW(local.c_str(), GetFileExInfoStandard, &data);
    DWORD error = ok ? 0 : ::GetLastError();
    {
        Locked lock(s.lock);
        s.files[local] = {ok, {data, error}};
    }
    std::memcpy(info, &data, sizeof(data));
    ::SetLastError(error);
    return ok;
}

// --- the snapshot

bool ReadService(SC_HANDLE manager, Service& s)
{
    SC_HANDLE h = ::OpenServiceW(manager, s.name.c_str(), SERVICE_QUERY_CONFIG | SERVICE_QUERY_STATUS);
    if (!h)
        return false;
    // The first query can only fail and give the size; if that stays 0, the service is reported as
    // unreadable.
    DWORD needed = 0;
    ::QueryServiceConfigW(h, nullptr, 0, &needed);
    bool ok = false;
    if (needed) {
        // Aligned for the structure at its start.
        std::vector<ULONGLONG> block((needed + 7) / 8);
        auto* c = reinterpret_cast<QUERY_SERVICE_CONFIGW*>(block.data());
        if (::QueryServiceConfigW(h, c, needed, &needed)) {
            LPWSTR* slots[5];
            TextSlots(c, slots);
            const BYTE* base = reinterpret_cast<const BYTE*>(c);
            for (int i = 0; i < 5; ++i)
                s.texts[i].offset = *slots[i] ? reinterpret_cast<const BYTE*>(*slots[i]) - base : -1;
            // Taken as it is, stale pointers included; the offsets noted above make it usable at
            // another address.
            s.config.assign(base, base + needed);
            ok = true;
        }
    }
    // Neither of the two queries below affects the result: a failed description query leaves the
    // service without one, a failed delayed-start query leaves its error.
    std::vector<BYTE> extra(8192);
    if (::QueryServiceConfig2W(h, kLevelDescription, extra.data(), static_cast<DWORD>(extra.size()), &needed)) {
        const wchar_t* text = reinterpret_cast<const SERVICE_DESCRIPTIONW*>(extra.data())->lpDescription;
        s.hasDescription = text != nullptr;
        if (text)
            s.description = text;
    }
    if (::QueryServiceConfig2W(h, kLevelDelayedStart, extra.data(), static_cast<DWORD>(extra.size()), &needed))
        std::memcpy(&s.delayed, extra.data(), sizeof(BOOL));
    else
        s.delayedError = ::GetLastError();
    ::CloseServiceHandle(h);
    return ok;
}

// Leaves the list empty when the manager cannot be opened, which Active() then reports.
void TakeSnapshot(std::vector<Service>& services)
{
    SC_HANDLE manager = ::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ENUMERATE_SERVICE | SC_MANAGER_CONNECT);
    if (!manager)
        return;
    std::vector<BYTE> buffer(256 * 1024);
    DWORD resume = 0;
    for (;;) {
        DWORD needed = 0, count = 0;
        BOOL ok = ::EnumServicesStatusExW(manager, SC_ENUM_PROCESS_INFO, SERVICE_WIN32, SERVICE_STATE_ALL,
                                          buffer.data(), static_cast<DWORD>(buffer.size()), &needed, &count, &resume,
                                          nullptr);
        // ERROR_MORE_DATA is a partial success: the entries that came are taken and the loop goes
        // on from resume.
        if (!ok && ::GetLastError() != ERROR_MORE_DATA)
            break;
        const auto* entries = reinterpret_cast<const ENUM_SERVICE_STATUS_PROCESSW*>(buffer.data());
        for (DWORD i = 0; i < count; ++i) {
            Service s;
            s.name = entries[i].lpServiceName;
            s.display = entries[i].lpDisplayName ? entries[i].lpDisplayName : L"";
            s.status = entries[i].ServiceStatusProcess;
            services.push_back(std::move(s));
        }
        if (ok)
            break;
        // Not even one entry fitted, so the same call would fail again forever; the buffer at
        // least doubles before the next round.
        if (count == 0)
            buffer.resize(std::max<size_t>(buffer.size() * 2, needed));
    }
    // A service gone since the enumeration is left out.
    std::vector<Service> read;
    for (Service& s : services) {
        if (ReadService(manager, s))
            read.push_back(std::move(s));
    }
    services = std::move(read);
    ::CloseServiceHandle(manager);
}

} // namespace

SnapshotComputers::SnapshotComputers(HMODULE module, DWORD delayMs, bool answerLocal,
                                     const std::wstring& heldComputer, DWORD holdMs)
{
    State& s = S();
    {
        Locked lock(s.lock);
        s.services.clear();
        s.files.clear();
        s.delayMs = delayMs;
        s.holdMs = holdMs;
        s.answerLocal = answerLocal;
        s.held = heldComputer;
        s.answered = 0;
    }
    // Finished before the first patch is placed, because the answers read the list without the
    // lock.
    TakeSnapshot(s.services);
    const struct {
        const char* dll;
        const char* name;
        const void* answer;
        bool required; // the listing makes this call
    } kImports[] = {
        {"advapi32.dll", "OpenSCManagerW", reinterpret_cast<const void*>(&SnapOpenSCManagerW), true},
        {"advapi32.dll", "EnumServicesStatusExW", reinterpret_cast<const void*>(&SnapEnumServicesStatusExW), true},
        {"advapi32.dll", "OpenServiceW", reinterpret_cast<const void*>(&SnapOpenServiceW), true},
        {"advapi32.dll", "QueryServiceConfigW", reinterpret_cast<const void*>(&SnapQueryServiceConfigW), true},
        {"advapi32.dll", "QueryServiceConfig2W", reinterpret_cast<const void*>(&SnapQueryServiceConfig2W), false},
        {"advapi32.dll", "QueryServiceStatus", reinterpret_cast<const void*>(&SnapQueryServiceStatus), false},
        {"advapi32.dll", "QueryServiceStatusEx", reinterpret_cast<const void*>(&SnapQueryServiceStatusEx), false},
        {"advapi32.dll", "CloseServiceHandle", reinterpret_cast<const void*>(&SnapCloseServiceHandle), true},
        {"advapi32.dll", "RegConnectRegistryW", reinterpret_cast<const void*>(&SnapRegConnectRegistryW), true},
        {"advapi32.dll", "RegOpenKeyExW", reinterpret_cast<const void*>(&SnapRegOpenKeyExW), true},
        {"advapi32.dll", "RegQueryValueExW", reinterpret_cast<const void*>(&SnapRegQueryValueExW), true},
        {"advapi32.dll", "RegEnumValueW", reinterpret_cast<const void*>(&SnapRegEnumValueW), true},
        {"advapi32.dll", "RegCloseKey", reinterpret_cast<const void*>(&SnapRegCloseKey), true},
        {"kernel32.dll", "GetFileAttributesExW", reinterpret_cast<const void*>(&SnapGetFileAttributesExW), true},
    };
    // Starts true and is cleared by any required patch that did not take; the others may be
    // missing from the module's imports without harm.
    m_required = true;
    for (const auto& i : kImports) {
        m_patches.push_back(std::make_unique<ImportPatch>(module, i.dll, i.name, i.answer));
        if (i.required && !m_patches.back()->active())
            m_required = false;
    }
    // The functions the module looks up at run time.
    m_lookups.push_back(std::make_unique<ProcAddressPatch>(
        module, "QueryServiceConfig2W", reinterpret_cast<const void*>(&SnapQueryServiceConfig2W)));
    m_lookups.push_back(std::make_unique<ProcAddressPatch>(
        module, "QueryServiceStatusEx", reinterpret_cast<const void*>(&SnapQueryServiceStatusEx)));
    // The first lookup is QueryServiceConfig2W, which must be active. Keep it first when adding
    // lookups; the second one is not tested.
    m_required = m_required && m_lookups.front()->active();
}

// Removed one by one from the back because clear() promises no order for a vector's elements.
SnapshotComputers::~SnapshotComputers()
{
    // Lookups end in reverse order of creation.
    while (!m_lookups.empty())
        m_lookups.pop_back();
    m_patches.clear();
}

bool SnapshotComputers::Active() const { return m_required && !S().services.empty(); }

size_t SnapshotComputers::Services() const { return S().services.size(); }

LONG SnapshotComputers::Answered() const { return S().answered; }

} // namespace testbed
