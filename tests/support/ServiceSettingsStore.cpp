#include "support/ServiceSettingsStore.h"

#include "support/ServiceRights.h"
#include "support/StartSettingsBlocks.h"

#include <algorithm>
#include <cstring>
#include <cwctype>

namespace testbed {

namespace {

// The store answers this level and the next only when `vista` is set; otherwise they fail with
// ERROR_INVALID_LEVEL.
constexpr DWORD kDelayedAutoStart = 3;
constexpr DWORD kFailureActionsFlag = 4;

using QueryFn = BOOL(WINAPI*)(SC_HANDLE, DWORD, BYTE*, DWORD, DWORD*);
using ChangeFn = BOOL(WINAPI*)(SC_HANDLE, DWORD, void*);
using OpenFn = SC_HANDLE(WINAPI*)(SC_HANDLE, LPCWSTR, DWORD);
using CloseFn = BOOL(WINAPI*)(SC_HANDLE);

// Settings and grants are keyed by this lower-case form, so "TestSvc" and "testsvc" share an
// entry.
std::wstring Key(std::wstring name)
{
    for (wchar_t& c : name)
        c = static_cast<wchar_t>(std::towlower(c));
    return name;
}

// Widens each char by itself, without a code page, so names are expected to be plain ASCII.
std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }


} // namespace

// Shared by the store object and the hooks. `lock` guards the maps and the change log; the
// constructor sets the other members, and the hooks read them without it.
struct ServiceSettingsStore::State {
    bool vista = true;
    QueryFn realQuery = nullptr;
    ChangeFn realChange = nullptr;
    OpenFn realOpen = nullptr;
    CloseFn realClose = nullptr;
    mutable std::mutex lock;
    std::map<std::wstring, StoredSettings> settings;
    // Rights a test has granted, by service. The store puts no limit on a service without an
    // entry.
    std::map<std::wstring, DWORD> granted;
    struct Opened {
        std::wstring service;
        DWORD access;
    };
    // Holds an entry from a successful StoreOpen until StoreClose.
    std::map<SC_HANDLE, Opened> handles;
    std::vector<SettingsChange> changes;
};

namespace {

// The hooks have the fixed signatures of the functions they replace, with no room for a context,
// so they find the store here. It points to one store at a time.
ServiceSettingsStore::State* g_pState = nullptr;

BOOL Fail(DWORD error)
{
    ::SetLastError(error);
    return FALSE;
}

SC_HANDLE WINAPI StoreOpen(SC_HANDLE manager, LPCWSTR name, DWORD access)
{
    ServiceSettingsStore::State& s = *g_pState;
    // MAXIMUM_ALLOWED takes what the service grants.
    DWORD rights = MapServiceAccess(access);
    if (name) {
        std::lock_guard<std::mutex> hold(s.lock);
        auto it = s.granted.find(Key(name));
        // One requested right outside the grant is enough to refuse: with SERVICE_QUERY_STATUS
        // granted, asking for that and SERVICE_START fails before the real manager is reached.
        if (it != s.granted.end() && (access & MAXIMUM_ALLOWED) == 0 && (rights & ~it->second)) {
            ::SetLastError(ERROR_ACCESS_DENIED);
            return nullptr;
        }
        if (it != s.granted.end() && (access & MAXIMUM_ALLOWED))
            rights = it->second;
    }
    // Called outside the lock, so store calls on other threads do not wait for the service
    // manager.
    SC_HANDLE handle = s.realOpen(manager, name, access);
    if (handle) {
        std::lock_guard<std::mutex> hold(s.lock);
        // The mapped rights are kept, not the raw request, because later checks test specific bits
        // such as SERVICE_QUERY_CONFIG.
        s.handles[handle] = {Key(name), rights};
    }
    return handle;
}

BOOL WINAPI StoreClose(SC_HANDLE handle)
{
    ServiceSettingsStore::State& s = *g_pState;
    {
        // The entry goes before the real close: once closed, the handle value may be reused by an
        // open on another thread, whose new entry would be erased. Erasing an unknown handle, such
        // as the manager's own, does nothing.
        std::lock_guard<std::mutex> hold(s.lock);
        s.handles.erase(handle);
    }
    return s.realClose(handle);
}

bool Stored(DWORD level)
{
    return level == SERVICE_CONFIG_FAILURE_ACTIONS || level == kDelayedAutoStart || level == kFailureActionsFlag ||
           IsStartSettingsLevel(level);
}

// The block as the service manager lays it out: the structure, the actions,
// then the texts.
DWORD FailureActionsSize(const StoredSettings& st)
{
    // Must agree with LayOut, whose writes are bounded only by the caller's check against this
    // size. Two actions and the command "a.exe" add 2 * 8 + 6 * 2 = 28 bytes to the structure.
    DWORD size = sizeof(SERVICE_FAILURE_ACTIONSW) + static_cast<DWORD>(st.actions.size() * sizeof(SC_ACTION));
    if (st.hasRebootMessage)
        size += static_cast<DWORD>((st.rebootMessage.size() + 1) * sizeof(wchar_t));
    if (st.hasCommand)
        size += static_cast<DWORD>((st.command.size() + 1) * sizeof(wchar_t));
    return size;
}

// The pointers written here lead into `buffer` itself, so they hold only while the block stays
// where it is.
void LayOut(const StoredSettings& st, BYTE* buffer)
{
    auto* info = reinterpret_cast<SERVICE_FAILURE_ACTIONSW*>(buffer);
    *info = {};
    info->dwResetPeriod = st.resetPeriod;
    // `next` marks the first free byte. Actions go before texts, so the texts' odd lengths cannot
    // misalign them.
    BYTE* next = buffer + sizeof(*info);
    info->cActions = static_cast<DWORD>(st.actions.size());
    if (!st.actions.empty()) {
        info->lpsaActions = reinterpret_cast<SC_ACTION*>(next);
        std::memcpy(next, st.actions.data(), st.actions.size() * sizeof(SC_ACTION));
        next += st.actions.size() * sizeof(SC_ACTION);
    }
    // Copies a text with its NUL and gives the address of the copy. An absent text keeps the null
    // pointer from the clearing above.
    auto put = [&](const std::wstring& text) {
        auto* p = reinterpret_cast<wchar_t*>(next);
        std::memcpy(p, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
        next += (text.size() + 1) * sizeof(wchar_t);
        return p;
    };
    if (st.hasRebootMessage)
        info->lpRebootMsg = put(st.rebootMessage);
    if (st.hasCommand)
        info->lpCommand = put(st.command);
}

BOOL WINAPI StoreQuery(SC_HANDLE handle, DWORD level, BYTE* buffer, DWORD size, DWORD* needed)
{
    ServiceSettingsStore::State& s = *g_pState;
    if (!Stored(level))
        return s.realQuery(handle, level, buffer, size, needed);
    if (level != SERVICE_CONFIG_FAILURE_ACTIONS && !s.vista)
        return Fail(ERROR_INVALID_LEVEL);
    if (!needed)
        return Fail(RPC_X_NULL_REF_POINTER);
    std::lock_guard<std::mutex> hold(s.lock);
    auto it = s.handles.find(handle);
    if (it == s.handles.end())
        return Fail(ERROR_INVALID_HANDLE);
    if (!(it->second.access & SERVICE_QUERY_CONFIG))
        return Fail(ERROR_ACCESS_DENIED);
    const StoredSettings& st = s.settings[it->second.service];
    DWORD required = level == SERVICE_CONFIG_FAILURE_ACTIONS ? FailureActionsSize(st)
                     : IsStartSettingsLevel(level)         ? StartSettingsSize(st, level)
                                                           : sizeof(BOOL);
    *needed = required;
    if (!buffer || size < required)
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    if (level == SERVICE_CONFIG_FAILURE_ACTIONS)
        LayOut(st, buffer);
    else if (IsStartSettingsLevel(level))
        LayOutStartSettings(st, level, buffer);
    else
        *reinterpret_cast<BOOL*>(buffer) = level == kDelayedAutoStart ? st.delayedAutoStart : st.actionsOnNonCrash;
    return TRUE;
}

DWORD ChangeStored(ServiceSettingsStore::State& s, SC_HANDLE handle, DWORD level, void* info, SettingsChange& call)
{
    if (level != SERVICE_CONFIG_FAILURE_ACTIONS && !s.vista)
        return ERROR_INVALID_LEVEL;
    auto it = s.handles.find(handle);
    if (it == s.handles.end())
        return ERROR_INVALID_HANDLE;
    call.service = it->second.service;
    if (!info)
        return ERROR_INVALID_PARAMETER;
    DWORD access = it->second.access;
    if (!(access & SERVICE_CHANGE_CONFIG))
        return ERROR_ACCESS_DENIED;
    StoredSettings& st = s.settings[it->second.service];
    if (IsStartSettingsLevel(level))
        return ChangeStartSettings(st, level, info);
    if (level == kDelayedAutoStart) {
        st.delayedAutoStart = *static_cast<const BOOL*>(info) != FALSE;
        return 0;
    }
    if (level == kFailureActionsFlag) {
        st.actionsOnNonCrash = *static_cast<const BOOL*>(info) != FALSE;
        return 0;
    }
    const auto& fa = *static_cast<const SERVICE_FAILURE_ACTIONSW*>(info);
    call.rebootMessagePassed = fa.lpRebootMsg != nullptr;
    call.commandPassed = fa.lpCommand != nullptr;
    call.actionsPassed = fa.lpsaActions != nullptr;
    std::vector<SC_ACTION> actions;
    if (fa.lpsaActions)
        actions.assign(fa.lpsaActions, fa.lpsaActions + fa.cActions);
    for (const SC_ACTION& a : actions) {
        if (a.Type < SC_ACTION_NONE || a.Type > SC_ACTION_RUN_COMMAND)
            return ERROR_INVALID_PARAMETER;
        if (a.Type == SC_ACTION_RESTART && !(access & SERVICE_START))
            return ERROR_ACCESS_DENIED;
        if (a.Type == SC_ACTION_REBOOT && !ShutdownPrivilegeEnabled())
            return ERROR_ACCESS_DENIED;
    }
    if (fa.lpsaActions) {
        st.actions = std::move(actions);
        st.resetPeriod = fa.dwResetPeriod;
    }
    if (fa.lpRebootMsg) {
        st.hasRebootMessage = *fa.lpRebootMsg != L'\0';
        st.rebootMessage = st.hasRebootMessage ? fa.lpRebootMsg : L"";
    }
    if (fa.lpCommand) {
        st.hasCommand = *fa.lpCommand != L'\0';
        st.command = st.hasCommand ? fa.lpCommand : L"";
    }
    return 0;
}

// Calls for stored levels are logged whether they succeed or fail, with the error code as the
// result.
BOOL WINAPI StoreChange(SC_HANDLE handle, DWORD level, void* info)
{
    ServiceSettingsStore::State& s = *g_pState;
    if (!Stored(level))
        return s.realChange(handle, level, info);
    std::lock_guard<std::mutex> hold(s.lock);
    SettingsChange call;
    call.level = level;
    call.result = ChangeStored(s, handle, level, info, call);
    s.changes.push_back(call);
    return call.result ? Fail(call.result) : TRUE;
}

} // namespace

bool ShutdownPrivilegeEnabled()
{
    HANDLE token = nullptr;
    // An impersonating thread has a token of its own, which comes first; other threads fall back
    // to that of the process.
    if (!::OpenThreadToken(::GetCurrentThread(), TOKEN_QUERY, TRUE, &token) &&
        !::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token))
        return false;
    LUID luid{};
    bool enabled = false;
    // The size is fixed: a privilege list that does not fit makes the query fail, and the answer
    // is then false.
    std::vector<BYTE> block(4096);
    DWORD size = 0;
    if (::LookupPrivilegeValueA(nullptr, "SeShutdownPrivilege", &luid) &&
        ::GetTokenInformation(token, TokenPrivileges, block.data(), static_cast<DWORD>(block.size()), &size)) {
        const auto* privileges = reinterpret_cast<const TOKEN_PRIVILEGES*>(block.data());
        for (DWORD i = 0; i < privileges->PrivilegeCount; ++i) {
            const LUID_AND_ATTRIBUTES& p = privileges->Privileges[i];
            // A privilege may be held yet disabled, so finding it in the list is not enough.
            if (p.Luid.LowPart == luid.LowPart && p.Luid.HighPart == luid.HighPart)
                enabled = (p.Attributes & SE_PRIVILEGE_ENABLED) != 0;
        }
    }
    ::CloseHandle(token);
    return enabled;
}

ServiceSettingsStore::ServiceSettingsStore(bool vista, HMODULE module) : m_pState(std::make_unique<State>())
{
    // The real functions are taken before the patches: the module's own
    // lookups are answered by the store from then on.
    HMODULE advapi = ::GetModuleHandleA("advapi32.dll");
    m_pState->vista = vista;
    m_pState->realQuery = reinterpret_cast<QueryFn>(::GetProcAddress(advapi, "QueryServiceConfig2W"));
    m_pState->realChange = reinterpret_cast<ChangeFn>(::GetProcAddress(advapi, "ChangeServiceConfig2W"));
    // The hooks use this pointer without a check, so it is set before the first patch goes in.
    g_pState = m_pState.get();
    m_pQuery = std::make_unique<ProcAddressPatch>(module, "QueryServiceConfig2W",
                                                  reinterpret_cast<const void*>(&StoreQuery));
    m_pChange = std::make_unique<ProcAddressPatch>(module, "ChangeServiceConfig2W",
                                                   reinterpret_cast<const void*>(&StoreChange));
    // Opens and closes reach what the import held before: another layer of
    // the test's own stays in the chain.
    m_pOpen = std::make_unique<ImportPatch>(module, "advapi32.dll", "OpenServiceW",
                                            reinterpret_cast<const void*>(&StoreOpen));
    m_pState->realOpen = m_pOpen->original<OpenFn>();
    m_pClose = std::make_unique<ImportPatch>(module, "advapi32.dll", "CloseServiceHandle",
                                             reinterpret_cast<const void*>(&StoreClose));
    m_pState->realClose = m_pClose->original<CloseFn>();
}

ServiceSettingsStore::~ServiceSettingsStore()
{
    // The patches come off in reverse order of creation, and before the state goes, because a hook
    // still in place would need it.
    m_pClose.reset();
    m_pOpen.reset();
    m_pChange.reset();
    m_pQuery.reset();
    // The comparison leaves the pointer alone if a newer store has taken it over.
    if (g_pState == m_pState.get())
        g_pState = nullptr;
}

// All four patches must have taken hold; with one missing, the module's calls to that function
// would pass the store by.
bool ServiceSettingsStore::active() const noexcept
{
    return m_pQuery->active() && m_pChange->active() && m_pOpen->active() && m_pClose->active();
}

// Uses find, not the subscript, so that reading an unknown service gives defaults without adding
// an entry.
StoredSettings ServiceSettingsStore::Get(const std::string& service) const
{
    std::lock_guard<std::mutex> hold(m_pState->lock);
    auto it = m_pState->settings.find(Key(Wide(service)));
    return it == m_pState->settings.end() ? StoredSettings{} : it->second;
}

// Replaces the whole record, fields left at their defaults included, and logs no change.
void ServiceSettingsStore::Set(const std::string& service, const StoredSettings& settings)
{
    std::lock_guard<std::mutex> hold(m_pState->lock);
    m_pState->settings[Key(Wide(service))] = settings;
}

// Takes effect at the next open; handles already open keep the rights recorded for them.
void ServiceSettingsStore::Grant(const std::string& service, DWORD rights)
{
    std::lock_guard<std::mutex> hold(m_pState->lock);
    m_pState->granted[Key(Wide(service))] = rights;
}

// Gives a copy, so the caller can go through it while hooks on other threads add more.
std::vector<SettingsChange> ServiceSettingsStore::Changes() const
{
    std::lock_guard<std::mutex> hold(m_pState->lock);
    return m_pState->changes;
}

} // namespace testbed
