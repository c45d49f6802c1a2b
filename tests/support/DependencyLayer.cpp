/*
 * Answers questions about service dependencies from the registry, for one module whose calls to
 * five advapi32 functions are led to the hooks here. The open hook notes the name and rights
 * behind a handle, the close hook drops the note, and the enumerate, query and control hooks look
 * it up; a handle without a note goes to the real function. The hooks share one state, whose
 * handle map is guarded by a mutex. The constructor must fetch the real functions before it sets a
 * patch, because the hooks call through those pointers.
 */
#include "support/DependencyLayer.h"

#include "platform/Handles.h"
#include "support/ServiceRights.h"
#include "support/WideText.h"

#include <cstring>
#include <cwchar>
#include <map>
#include <mutex>

namespace testbed {

namespace {

using OpenServiceFn = SC_HANDLE(WINAPI*)(SC_HANDLE, LPCWSTR, DWORD);
using CloseServiceHandleFn = BOOL(WINAPI*)(SC_HANDLE);
using EnumDependentsFn = BOOL(WINAPI*)(SC_HANDLE, DWORD, LPENUM_SERVICE_STATUSW, DWORD, LPDWORD, LPDWORD);
using QueryConfigFn = BOOL(WINAPI*)(SC_HANDLE, LPQUERY_SERVICE_CONFIGW, DWORD, LPDWORD);
using ControlServiceFn = BOOL(WINAPI*)(SC_HANDLE, DWORD, LPSERVICE_STATUS);

constexpr char kServicesKey[] = "SYSTEM\\CurrentControlSet\\Services";

// What a handle stands for, since a handle alone tells neither. The access is kept as
// MapServiceAccess returns it, and the hooks test single service rights in it.
struct OpenedService {
    std::string name;
    DWORD access;
};

// Shared by the hooks, which are plain functions. It outlives every layer so
// that a call still running as a layer ends finds it whole.
struct LayerState {
    // Guards the handle map. The function pointers are read without it, which relies on their
    // being set before a hook can run.
    std::mutex lock;
    std::map<SC_HANDLE, OpenedService> handles;
    // The real functions, null until a layer has been constructed. They stay set when it ends, so
    // a hook still running can finish its call.
    OpenServiceFn open = nullptr;
    CloseServiceHandleFn close = nullptr;
    EnumDependentsFn enumDependents = nullptr;
    QueryConfigFn queryConfig = nullptr;
    ControlServiceFn control = nullptr;
};

LayerState& State()
{
    // Created on first use, and the language makes that safe when several threads arrive at once.
    static LayerState state;
    return state;
}

// Keeps the caller's last error across the bookkeeping.
class PreserveLastError {
public:
    PreserveLastError() noexcept : m_dwError(::GetLastError()) {}
    ~PreserveLastError() { ::SetLastError(m_dwError); }
    PreserveLastError(const PreserveLastError&) = delete;
    PreserveLastError& operator=(const PreserveLastError&) = delete;

private:
    DWORD m_dwError;
};

// Lets a hook set the error and return in one statement.
BOOL Fail(DWORD dwError) noexcept
{
    ::SetLastError(dwError);
    return FALSE;
}


// Hands out a copy made under the lock, because a close on another thread may erase the entry at
// any moment. When the handle is unknown, the output is left as it was.
bool Lookup(SC_HANDLE handle, OpenedService& opened)
{
    LayerState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    auto it = s.handles.find(handle);
    if (it == s.handles.end())
        return false;
    opened = it->second;
    return true;
}

// Service names ignore case, and the spelling in a dependency list need not match that of the key.
bool SameName(const std::string& a, const std::string& b) { return ::lstrcmpiA(a.c_str(), b.c_str()) == 0; }

// A REG_MULTI_SZ value as its entries; none when it is absent.
std::vector<std::string> ReadMultiString(HKEY key, const char* value)
{
    // The first query asks only for the size and type; a value of another type counts as absent.
    DWORD type = 0, size = 0;
    if (::RegQueryValueExA(key, value, nullptr, &type, nullptr, &size) != ERROR_SUCCESS || type != REG_MULTI_SZ)
        return {};
    // Room for the terminators a stored value may lack.
    std::vector<char> data(size + 2, '\0');
    // The size passed in is the stored one, not that of the larger buffer, so the two extra bytes
    // stay zero. If the value has grown in the meantime, the call fails and the result is empty.
    if (::RegQueryValueExA(key, value, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size) != ERROR_SUCCESS)
        return {};
    std::vector<std::string> entries;
    // Steps from string to string and stops at the first empty one: "A", NUL, "B", NUL, NUL gives
    // two entries, and a value of size 0 gives none.
    for (const char* p = data.data(); *p; p += std::strlen(p) + 1)
        entries.emplace_back(p);
    return entries;
}

struct Registered {
    std::string name;
    std::vector<std::string> dependsOn;
};

// Every service key with the services it depends on, as the registry holds them.
std::vector<Registered> ReadServiceKeys()
{
    std::vector<Registered> services;
    corvel::UniqueKey root;
    if (::RegOpenKeyExA(HKEY_LOCAL_MACHINE, kServicesKey, 0, KEY_READ, root.put()) != ERROR_SUCCESS)
        return services;
    for (DWORD index = 0;; ++index) {
        char name[256] = {};
        // Has to be set again in each round, because the call replaces the buffer size with the
        // length of the name it found.
        DWORD length = sizeof(name);
        LONG rc = ::RegEnumKeyExA(root.get(), index, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (rc == ERROR_NO_MORE_ITEMS)
            break;
        if (rc != ERROR_SUCCESS)
            continue;
        corvel::UniqueKey key;
        // A key that can't be opened is left out, and the walk goes on with the next.
        if (::RegOpenKeyExA(root.get(), name, 0, KEY_QUERY_VALUE, key.put()) != ERROR_SUCCESS)
            continue;
        services.push_back({name, ReadMultiString(key.get(), "DependOnService")});
    }
    return services;
}

// Post-order over "depends on": each service comes after everything that
// depends on it, the reverse of an order they could be started in. Each
// service once, also round a cycle.
void VisitDependents(const std::vector<Registered>& services, const std::string& name,
                     std::vector<std::string>& visited, std::vector<std::string>& order)
{
    // If B depends on A and C on B, a call for A finds B, descends and finds C, then appends C
    // before B. Stopping services in that order takes each one down before the one it needs.
    for (const Registered& service : services) {
        bool dependsOnName = false;
        for (const std::string& d : service.dependsOn)
            dependsOnName = dependsOnName || SameName(d, name);
        if (!dependsOnName)
            continue;
        bool seen = false;
        for (const std::string& v : visited)
            seen = seen || SameName(v, service.name);
        if (seen)
            continue;
        // Marked before the descent: in a cycle, the recursion would otherwise come back to this
        // service without end.
        visited.push_back(service.name);
        VisitDependents(services, service.name, visited, order);
        order.push_back(service.name);
    }
}

// Owns its texts, so an entry stays valid after the service handle is closed and until it is
// packed into the caller's buffer.
struct Dependent {
    std::wstring name;
    std::wstring displayName;
    SERVICE_STATUS status;
};

// Whatever is not stopped counts as active, so a paused or starting service passes SERVICE_ACTIVE
// and fails SERVICE_INACTIVE. With both bits set, each state passes.
bool StateMatches(DWORD filter, DWORD state) noexcept
{
    bool stopped = state == SERVICE_STOPPED;
    return (filter & SERVICE_INACTIVE) ? stopped || (filter & SERVICE_ACTIVE) : !stopped;
}

// The direct and indirect dependents of the service, deepest first, in the
// states the filter asks for.
std::vector<Dependent> DependentsOf(const std::string& name, DWORD filter)
{
    // Starting with the service's own name keeps it out of its own dependents when the
    // dependencies form a cycle.
    std::vector<std::string> visited{name};
    std::vector<std::string> order;
    VisitDependents(ReadServiceKeys(), name, visited, order);

    std::vector<Dependent> dependents;
    LayerState& s = State();
    corvel::UniqueScHandle manager(::OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT));
    for (const std::string& dependent : order) {
        // Opened and closed through the saved pointers, so these short-lived handles don't enter
        // the map. Without a manager each service is skipped and the result is empty.
        SC_HANDLE service = manager ? s.open(manager.get(), W(dependent).c_str(), SERVICE_QUERY_STATUS) : nullptr;
        // A key without a service behind it is no dependent.
        if (!service)
            continue;
        Dependent entry{W(dependent), L"", {}};
        BOOL queried = ::QueryServiceStatus(service, &entry.status);
        s.close(service);
        if (!queried || !StateMatches(filter, entry.status.dwCurrentState))
            continue;
        // The display name is optional: if it can't be read, the dependent is still listed, with
        // an empty one.
        wchar_t display[1024] = {};
        DWORD length = 1024;
        if (::GetServiceDisplayNameW(manager.get(), W(dependent).c_str(), display, &length))
            entry.displayName = display;
        dependents.push_back(std::move(entry));
    }
    return dependents;
}

// DependOnService, then each DependOnGroup entry as "+group".
std::vector<std::string> DependencyListOf(const std::string& name)
{
    corvel::UniqueKey key;
    std::string path = std::string(kServicesKey) + "\\" + name;
    if (::RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_QUERY_VALUE, key.put()) != ERROR_SUCCESS)
        return {};
    std::vector<std::string> list = ReadMultiString(key.get(), "DependOnService");
    // The plus sign keeps a group apart from a service of the same name.
    for (const std::string& group : ReadMultiString(key.get(), "DependOnGroup"))
        list.push_back("+" + group);
    return list;
}

// Strings packed behind a fixed block, as the service manager lays out its
// answers.
class Packer {
public:
    // The offset is the size of the fixed block, so the first string lands right behind it.
    // Nothing here checks for room; the caller must have added up the sizes first.
    Packer(BYTE* base, size_t offset) noexcept : m_base(base), m_offset(offset) {}
    // Returns where the characters went.
    wchar_t* Put(const wchar_t* data, size_t count) noexcept
    {
        // The offset stays even, since the fixed blocks have an even size and each Put adds whole
        // wide characters, so the pointer is properly aligned.
        wchar_t* at = reinterpret_cast<wchar_t*>(m_base + m_offset);
        std::memcpy(at, data, count * sizeof(wchar_t));
        m_offset += count * sizeof(wchar_t);
        return at;
    }
    // The extra character is the terminating NUL.
    wchar_t* Put(const std::wstring& text) noexcept { return Put(text.c_str(), text.size() + 1); }

private:
    BYTE* m_base;
    size_t m_offset;
};

SC_HANDLE WINAPI LayerOpenService(SC_HANDLE manager, LPCWSTR name, DWORD access)
{
    LayerState& s = State();
    SC_HANDLE handle = s.open(manager, name, access);
    if (handle && name) {
        // Declared outside the try block, so it is destroyed after the lock is released and the
        // caller sees the error value the real call left.
        PreserveLastError keep;
        // Failing to note the handle must not fail the open. The caller still gets its handle,
        // which the other hooks then pass on to the real functions.
        try {
            std::lock_guard<std::mutex> guard(s.lock);
            // Assignment, not insertion: if the system hands out a handle value again, the new
            // service replaces any older note.
            s.handles[handle] = {A(name), MapServiceAccess(access)};
        } catch (...) {
        }
    }
    return handle;
}

BOOL WINAPI LayerCloseServiceHandle(SC_HANDLE handle)
{
    LayerState& s = State();
    {
        // Erased before the real close. Once closed, the value may be given to another thread's
        // open, and a late erase would remove that new note. A handle that was not noted, such as
        // a manager handle, is simply not found.
        std::lock_guard<std::mutex> guard(s.lock);
        s.handles.erase(handle);
    }
    return s.close(handle);
}

BOOL WINAPI LayerEnumDependentServices(SC_HANDLE handle, DWORD filter, LPENUM_SERVICE_STATUSW services, DWORD size,
                                       LPDWORD needed, LPDWORD returned)
{
    OpenedService opened;
    if (!Lookup(handle, opened))
        return State().enumDependents(handle, filter, services, size, needed, returned);
    if (!needed || !returned)
        return Fail(ERROR_INVALID_PARAMETER);
    *returned = 0;
    // The rights are checked here because the real function, which would do so, is not called on
    // this path.
    if (!(opened.access & SERVICE_ENUMERATE_DEPENDENTS))
        return Fail(ERROR_ACCESS_DENIED);
    // The valid filters are SERVICE_ACTIVE (1), SERVICE_INACTIVE (2) and both together (3).
    if (filter < SERVICE_ACTIVE || filter > SERVICE_STATE_ALL)
        return Fail(ERROR_INVALID_PARAMETER);
    try {
        std::vector<Dependent> dependents = DependentsOf(opened.name, filter);
        // The array comes first, then each entry's two strings with their NULs. One dependent "B"
        // shown as "Bee" needs one structure plus (2 + 4) * 2 = 12 bytes.
        size_t bytes = dependents.size() * sizeof(ENUM_SERVICE_STATUSW);
        for (const Dependent& d : dependents)
            bytes += (d.name.size() + 1 + d.displayName.size() + 1) * sizeof(wchar_t);
        // All or nothing: when the buffer is too small, the caller gets the full size and a count
        // of 0. With no dependents the size is 0, so even a null buffer succeeds.
        if (size < bytes || (bytes && !services)) {
            *needed = static_cast<DWORD>(bytes);
            return Fail(ERROR_MORE_DATA);
        }
        Packer packer(reinterpret_cast<BYTE*>(services), dependents.size() * sizeof(ENUM_SERVICE_STATUSW));
        for (size_t i = 0; i < dependents.size(); ++i) {
            // The pointers lead into the caller's own buffer, which therefore has to live as long
            // as the entries are used.
            services[i].lpServiceName = packer.Put(dependents[i].name);
            services[i].lpDisplayName = packer.Put(dependents[i].displayName);
            services[i].ServiceStatus = dependents[i].status;
        }
        *returned = static_cast<DWORD>(dependents.size());
        ::SetLastError(ERROR_SUCCESS);
        return TRUE;
    } catch (...) {
        // The caller expects an error code, so no exception may leave a hook.
        return Fail(ERROR_NOT_ENOUGH_MEMORY);
    }
}

// An absent text becomes an empty one, so measuring and copying need no null check.
const wchar_t* TextOf(const wchar_t* p) noexcept { return p ? p : L""; }

BOOL WINAPI LayerQueryServiceConfig(SC_HANDLE handle, LPQUERY_SERVICE_CONFIGW config, DWORD size, LPDWORD needed)
{
    LayerState& s = State();
    OpenedService opened;
    if (!Lookup(handle, opened))
        return s.queryConfig(handle, config, size, needed);
    if (!needed)
        return Fail(ERROR_INVALID_ADDRESS);
    try {
        // Wine's own answer first: it checks the handle and its rights.
        std::vector<BYTE> wine(sizeof(QUERY_SERVICE_CONFIGW));
        // Asks with a buffer of the bare structure, then grows it to the size wanted. It is a loop
        // because the configuration may grow between two calls.
        for (;;) {
            DWORD wanted = 0;
            if (s.queryConfig(handle, reinterpret_cast<QUERY_SERVICE_CONFIGW*>(wine.data()),
                              static_cast<DWORD>(wine.size()), &wanted))
                break;
            // Any other error ends the call, with the real function's error left for the caller.
            // So does a wanted size that is no larger than the buffer, which would repeat the same
            // call for ever.
            if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER || wanted <= wine.size())
                return FALSE;
            wine.resize(wanted);
        }
        // The answer's text pointers lead into this vector, so it must not be resized from here
        // on.
        const auto& answer = *reinterpret_cast<const QUERY_SERVICE_CONFIGW*>(wine.data());

        // Each entry is followed by a NUL, and one more ends the list: service "Tcpip" and group
        // "Net" become "Tcpip", NUL, "+Net", NUL, NUL, which is 12 characters.
        std::wstring dependencies;
        for (const std::string& entry : DependencyListOf(opened.name))
            dependencies.append(W(entry)).push_back(L'\0');
        // An empty list is one NUL; a list ends with a second one.
        dependencies.push_back(L'\0');

        // The copies below pick these by index, so the order matters.
        const wchar_t* texts[] = {TextOf(answer.lpBinaryPathName), TextOf(answer.lpLoadOrderGroup),
                                  TextOf(answer.lpServiceStartName), TextOf(answer.lpDisplayName)};
        size_t bytes = sizeof(QUERY_SERVICE_CONFIGW) + dependencies.size() * sizeof(wchar_t);
        for (const wchar_t* text : texts)
            bytes += (std::wcslen(text) + 1) * sizeof(wchar_t);
        // Checked before the first write, so a buffer that is too small is left untouched.
        if (!config || size < bytes) {
            *needed = static_cast<DWORD>(bytes);
            return Fail(ERROR_INSUFFICIENT_BUFFER);
        }
        // Starts from the real answer to keep its numeric fields. The five text pointers are all
        // replaced, because the old ones lead into a vector that is gone once the call returns.
        QUERY_SERVICE_CONFIGW fixed = answer;
        Packer packer(reinterpret_cast<BYTE*>(config), sizeof(QUERY_SERVICE_CONFIGW));
        fixed.lpBinaryPathName = packer.Put(texts[0], std::wcslen(texts[0]) + 1);
        fixed.lpLoadOrderGroup = packer.Put(texts[1], std::wcslen(texts[1]) + 1);
        // The length is given because the list contains NULs, at the first of which a search for
        // the end would stop.
        fixed.lpDependencies = packer.Put(dependencies.data(), dependencies.size());
        fixed.lpServiceStartName = packer.Put(texts[2], std::wcslen(texts[2]) + 1);
        fixed.lpDisplayName = packer.Put(texts[3], std::wcslen(texts[3]) + 1);
        *config = fixed;
        ::SetLastError(ERROR_SUCCESS);
        return TRUE;
    } catch (...) {
        return Fail(ERROR_NOT_ENOUGH_MEMORY);
    }
}

BOOL WINAPI LayerControlService(SC_HANDLE handle, DWORD control, LPSERVICE_STATUS status)
{
    OpenedService opened;
    // Only a stop on a noted handle with the stop right is examined. Without that right the real
    // function gets the call and decides on the error.
    if (control == SERVICE_CONTROL_STOP && Lookup(handle, opened) && (opened.access & SERVICE_STOP)) {
        try {
            // A single dependent that is not stopped, direct or indirect, is enough to refuse the
            // stop.
            if (!DependentsOf(opened.name, SERVICE_ACTIVE).empty())
                return Fail(ERROR_DEPENDENT_SERVICES_RUNNING);
        } catch (...) {
            return Fail(ERROR_NOT_ENOUGH_MEMORY);
        }
    }
    return State().control(handle, control, status);
}

struct Hook {
    const char* function;
    const void* replacement;
};

// The casts hide the signatures from the compiler, so each replacement must match the parameters
// and calling convention of the function named beside it.
const Hook kHooks[] = {
    {"OpenServiceW", reinterpret_cast<const void*>(&LayerOpenService)},
    {"CloseServiceHandle", reinterpret_cast<const void*>(&LayerCloseServiceHandle)},
    {"EnumDependentServicesW", reinterpret_cast<const void*>(&LayerEnumDependentServices)},
    {"QueryServiceConfigW", reinterpret_cast<const void*>(&LayerQueryServiceConfig)},
    {"ControlService", reinterpret_cast<const void*>(&LayerControlService)},
};

// The type is not checked against the name, so the two must be kept in step by hand. The result is
// null if the function is not found.
template <class F> F RealFunction(const char* name)
{
    return reinterpret_cast<F>(reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleA("advapi32.dll"), name)));
}

} // namespace

DependencyLayer::DependencyLayer(HMODULE module)
{
    // Wine's functions themselves, found before any lookup is answered.
    LayerState& s = State();
    s.open = RealFunction<OpenServiceFn>("OpenServiceW");
    s.close = RealFunction<CloseServiceHandleFn>("CloseServiceHandle");
    s.enumDependents = RealFunction<EnumDependentsFn>("EnumDependentServicesW");
    s.queryConfig = RealFunction<QueryConfigFn>("QueryServiceConfigW");
    s.control = RealFunction<ControlServiceFn>("ControlService");
    for (const Hook& hook : kHooks) {
        // Both patches get the same replacement, so a function leads to the same hook whether it
        // is imported or looked up by name.
        m_Imports.push_back(std::make_unique<ImportPatch>(module, "advapi32.dll", hook.function, hook.replacement));
        m_Lookups.push_back(std::make_unique<ProcAddressPatch>(module, hook.function, hook.replacement));
    }
}

DependencyLayer::~DependencyLayer()
{
    // In reverse order of creation, as the patches require.
    while (!m_Lookups.empty())
        m_Lookups.pop_back();
    while (!m_Imports.empty())
        m_Imports.pop_back();
    // Cleared once the patches are gone. A handle that is still open then counts as unknown to a
    // later layer and goes to the real functions.
    LayerState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    s.handles.clear();
}

// Tells whether each import patch took hold. The lookup patches are not consulted, and an empty
// list counts as inactive.
bool DependencyLayer::active() const noexcept
{
    for (const auto& patch : m_Imports)
        if (!patch->active())
            return false;
    return !m_Imports.empty();
}

// Replaces the whole dependency list of the service and returns 0, or the Win32 error of the step
// that failed.
DWORD SetDependencies(const std::string& service, const std::vector<std::string>& dependencies)
{
    std::string list;
    for (const std::string& d : dependencies)
        list.append(d).push_back('\0');
    // Ends the list: "A" and "B" become "A", NUL, "B", NUL, NUL. With no dependencies this leaves
    // an empty text, which clears the list, whereas a null pointer would mean no change.
    list.push_back('\0');
    corvel::UniqueScHandle manager(::OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT));
    corvel::UniqueScHandle handle(manager ? ::OpenServiceA(manager.get(), service.c_str(), SERVICE_CHANGE_CONFIG)
                                          : nullptr);
    if (!handle)
        return ::GetLastError();
    // SERVICE_NO_CHANGE and the null pointers leave the other settings as they are.
    if (!::ChangeServiceConfigA(handle.get(), SERVICE_NO_CHANGE, SERVICE_NO_CHANGE, SERVICE_NO_CHANGE, nullptr,
                                nullptr, nullptr, list.c_str(), nullptr, nullptr, nullptr))
        return ::GetLastError();
    return 0;
}

} // namespace testbed
