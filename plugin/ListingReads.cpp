#include "plugin/ListingReads.h"

#include "platform/ChangeSignal.h"
#include "platform/Handles.h"
#include "platform/ModuleThread.h"
#include "platform/NativeFileSystem.h"
#include "plugin/ImagePath.h"
#include "plugin/PathRisk.h"
#include "service/SecurityRisk.h"
#include "plugin/ShareProbes.h"
#include "plugin/SystemEnvironment.h"

#include <algorithm>

namespace corvel {

namespace {

// The threads make short service-manager and file calls: a small stack is
// plenty, and the host's address space is not ours to spend.
constexpr SIZE_T kStackReserve = 256 * 1024;

enum class ItemState { Config, Working, Deferred, Done };

struct Item {
    std::wstring commandLine;
    ExecutableFields fields{};
    ItemState state = ItemState::Config;
    size_t host = kOwnDisks; // of the call under way, or of the deferral
};

// The listing's state, shared by its threads. Every field below `lock` is
// read and written under it; the threads that outlive the listing keep it
// alive by their reference.
struct Job {
    volatile LONG refs = 1;
    ChangeSignal signal;

    ListedConfigs* configs = nullptr; // only while configurations are read
    LONG count = 0;
    volatile LONG nextConfig = 0;
    LONG configsDone = 0;
    DWORD start = 0;
    DWORD configsDoneAt = 0;
    LONG done = 0;
    LONG working = 0;
    LONG liveWorkers = 0;
    bool over = false;

    std::wstring computer; // empty: this computer
    size_t computerHost = kOwnDisks;
    ComputerEnvironment environment;
    bool environmentKnown = false;
    HMODULE module = nullptr;

    std::vector<Item> items;
    ShareProbes probes;
    std::vector<LONG> deferred;

    Job() = default;
    Job(const Job&) = delete;
    Job& operator=(const Job&) = delete;
};

void Release(Job* job) noexcept
{
    if (::InterlockedDecrement(&job->refs) == 0)
        delete job;
}

class Locked : public SignalLock {
public:
    explicit Locked(Job& job) noexcept : SignalLock(job.signal) {}
};

// Under the lock.
void WakeAll(Job& job) noexcept { job.signal.WakeAll(); }

// Under the lock, which is left for the wait.
void WaitForChange(Job& job, DWORD timeoutMs) noexcept { job.signal.Wait(timeoutMs); }

// Under the lock: moves an entry on, keeping the hosts' counts.
void SetState(Job& job, Item& item, ItemState state, size_t host = kOwnDisks) noexcept
{
    const bool wasWaiting = item.state == ItemState::Deferred || item.state == ItemState::Working;
    if (wasWaiting && item.host != kOwnDisks)
        job.probes.CountWaiting(item.host, -1);
    job.working += (state == ItemState::Working) - (item.state == ItemState::Working);
    if (state == ItemState::Done && item.state != ItemState::Done)
        ++job.done;
    item.state = state;
    item.host = host;
    const bool waiting = state == ItemState::Deferred || state == ItemState::Working;
    if (waiting && host != kOwnDisks)
        job.probes.CountWaiting(host, 1);
    if (state == ItemState::Done)
        WakeAll(job);
}

// One lookup, as the service manager sees the file: the times, size and
// attributes in one call, without opening the file.
bool LookUp(const std::wstring& name, WIN32_FILE_ATTRIBUTE_DATA& data, DWORD& error) noexcept
{
    NativeFileSystem native;
    ::SetLastError(0);
    if (::GetFileAttributesExW(name.c_str(), GetFileExInfoStandard, &data))
        return true;
    error = ::GetLastError();
    return false;
}

// Under the lock, which is left for the calls: resolves entry `index` and
// reads its file, or defers it until a probe has answered.
void ReadItem(Job& job, LONG index, bool hostsThread)
{
    Item& item = job.items[static_cast<size_t>(index)];
    SetState(job, item, ItemState::Working);
    const bool remote = !job.computer.empty();
    if (remote && !job.environmentKnown) {
        // The listed computer's environment is read by its probe, before
        // its first file.
        Decision d = job.probes.Before(job.computerHost, hostsThread);
        if (d != Decision::Call) {
            SetState(job, item, d == Decision::Defer ? ItemState::Deferred : ItemState::Done, job.computerHost);
            if (d == Decision::Defer)
                job.deferred.push_back(index);
            return;
        }
        ComputerEnvironment environment;
        job.signal.Leave();
        ReadSystemEnvironment(job.computer.c_str(), environment);
        job.signal.Enter();
        if (!job.environmentKnown) {
            job.environment = std::move(environment);
            job.environmentKnown = true;
        }
    }
    const std::wstring line = item.commandLine;
    const ComputerEnvironment& environment = job.environment; // fixed once known
    bool stopped = false, skipped = false;
    size_t deferHost = kOwnDisks;
    WIN32_FILE_ATTRIBUTE_DATA found{};
    job.signal.Leave();
    std::wstring resolved;
    try {
        resolved = ResolveImagePath(line, environment, [&](const std::wstring& path) {
            if (stopped)
                return false;
            const std::wstring name = remote ? PathOnComputer(path, job.computer) : path;
            if (name.empty())
                return false;
            size_t host;
            Decision d;
            {
                Locked locked(job);
                host = job.probes.HostOf(name);
                d = job.over ? Decision::Skip : job.probes.Before(host, hostsThread);
                if (d == Decision::Call)
                    SetState(job, item, ItemState::Working, host);
            }
            if (d != Decision::Call) {
                stopped = true;
                skipped = d == Decision::Skip;
                deferHost = host;
                return false;
            }
            WIN32_FILE_ATTRIBUTE_DATA data;
            DWORD error = 0;
            const bool ok = LookUp(name, data, error);
            Locked locked(job);
            if (job.probes.After(host, ok, error))
                WakeAll(job);
            if (!ok || (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                return false;
            found = data;
            return true;
        });
    } catch (...) {
        resolved.clear();
    }
    // The program's risks, while its computer is known to answer.
    DWORD pathRisk = 0, programError = 0;
    if (!stopped) {
        try {
            if (!UnquotedFirstTry(line, environment, resolved).empty())
                pathRisk |= kRiskUnquotedPath;
            const std::wstring reached = remote ? PathOnComputer(resolved, job.computer) : resolved;
            if (!resolved.empty() && !reached.empty()) {
                const ProgramAccess access = ReadProgramAccess(reached);
                programError = access.dwError;
                if (access.bWritable)
                    pathRisk |= kRiskWritableProgram;
            }
        } catch (...) {
        }
    }
    job.signal.Enter();
    if (job.probes.EndProbe())
        WakeAll(job);
    if (job.over)
        return;
    if (resolved.empty() && stopped && !skipped) {
        SetState(job, item, ItemState::Deferred, deferHost);
        try {
            job.deferred.push_back(index);
        } catch (...) {
            SetState(job, item, ItemState::Done);
        }
        return;
    }
    item.fields = resolved.empty() ? ClearedFields() : FieldsOf(found);
    item.fields.dwPathRisk = pathRisk;
    item.fields.dwProgramError = programError;
    SetState(job, item, ItemState::Done);
}

// Under the lock: a deferred entry this thread may take now, or -1.
LONG TakeDeferred(Job& job) noexcept
{
    for (size_t i = 0; i < job.deferred.size(); ++i) {
        const LONG index = job.deferred[i];
        Item& item = job.items[static_cast<size_t>(index)];
        const HostState state = job.probes.StateOf(item.host);
        if (state == HostState::Probing)
            continue;
        job.deferred[i] = job.deferred.back();
        job.deferred.pop_back();
        if (state == HostState::Down) {
            SetState(job, item, ItemState::Done);
            --i;
            continue;
        }
        return index;
    }
    return -1;
}

// The share of one thread: configurations until none is left, then, on a
// thread of its own, the deferred entries as their probes answer.
void RunShare(Job& job, bool hostsThread)
{
    HeapBuffer scratch;
    for (LONG index; (index = ::InterlockedIncrement(&job.nextConfig) - 1) < job.count;) {
        std::wstring line;
        const bool ok = job.configs->Query(index, scratch, line);
        Locked locked(job);
        Item& item = job.items[static_cast<size_t>(index)];
        item.commandLine = std::move(line);
        if (++job.configsDone == job.count) {
            job.configsDoneAt = ::GetTickCount();
            WakeAll(job);
        }
        if (!ok || job.over) {
            SetState(job, item, ItemState::Done);
            continue;
        }
        try {
            ReadItem(job, index, hostsThread);
        } catch (...) {
            SetState(job, item, ItemState::Done);
        }
    }
    if (hostsThread)
        return;
    Locked locked(job);
    while (!job.over) {
        const LONG index = TakeDeferred(job);
        if (index >= 0) {
            try {
                ReadItem(job, index, false);
            } catch (...) {
                SetState(job, job.items[static_cast<size_t>(index)], ItemState::Done);
            }
            continue;
        }
        // Done when no entry is left that could still be deferred.
        if (job.deferred.empty() && job.configsDone == job.count && job.working == 0)
            break;
        WaitForChange(job, INFINITE);
    }
}

DWORD WINAPI Worker(void* parameter) noexcept
{
    auto* job = static_cast<Job*>(parameter);
    try {
        RunShare(*job, false);
    } catch (...) {
    }
    HMODULE module;
    {
        Locked locked(*job);
        --job->liveWorkers;
        WakeAll(*job);
        module = job->module;
    }
    Release(job);
    // The thread may outlive the listing and the host's hold on the module:
    // it ends in the system's code, with its own reference.
    if (module)
        ::FreeLibraryAndExitThread(module, 0);
    return 0;
}

// How long a probe may go unanswered: as long as the service manager took
// for every configuration of the listing, and at least kFirstAnswerMs. A
// share that has not answered once in that time is taken for one that
// never will.
DWORD ProbeGrace(const Job& job) noexcept { return std::max(kFirstAnswerMs, job.configsDoneAt - job.start); }

// Under the lock, once every configuration is in: true when the host's
// thread may stop waiting.
bool Settled(Job& job, DWORD now) noexcept
{
    if (job.configsDone < job.count)
        return false;
    job.probes.MarkOverdue(now, ProbeGrace(job), job.liveWorkers == 0);
    for (size_t i = 0; i < job.deferred.size();) {
        Item& item = job.items[static_cast<size_t>(job.deferred[i])];
        if (job.probes.StateOf(item.host) == HostState::Down) {
            SetState(job, item, ItemState::Done);
            job.deferred[i] = job.deferred.back();
            job.deferred.pop_back();
        } else {
            ++i;
        }
    }
    return job.done + job.probes.WaitingOnDown() >= job.count;
}

// Under the lock: how long the host's thread waits at most before it looks
// again.
DWORD NextLook(const Job& job, DWORD now, DWORD deadline) noexcept
{
    return job.probes.NextLook(now, ProbeGrace(job), deadline - now);
}

} // namespace

void ReadListing(const wchar_t* computer, LONG count, ListedConfigs& configs, ListingThreads threads,
                 std::vector<ExecutableFields>& fields) noexcept
{
    fields.clear();
    if (count <= 0)
        return;
    Job* job = nullptr;
    try {
        job = new Job;
        job->configs = &configs;
        job->count = count;
        job->start = ::GetTickCount();
        job->items.resize(static_cast<size_t>(count));
        for (Item& item : job->items)
            item.fields = ClearedFields();
        if (computer && *computer) {
            job->computer = computer;
            const std::wstring share = PathOnComputer(L"C:\\", computer);
            if (!share.empty())
                job->computerHost = job->probes.HostOf(share);
            // A name no share can be reached by: no file of it is read,
            // and nothing needs its environment.
            job->environmentKnown = share.empty();
        } else {
            ReadSystemEnvironment(nullptr, job->environment);
            job->environmentKnown = true;
        }
        fields.assign(static_cast<size_t>(count), ClearedFields());
    } catch (...) {
        // No room for the listing's state: the entries show no files, and
        // the configurations are read all the same on this thread.
        fields.clear();
        if (job)
            Release(job);
        HeapBuffer scratch;
        std::wstring line;
        for (LONG index = 0; index < count; ++index)
            configs.Query(index, scratch, line);
        return;
    }
    // Threads of their own, each with its reference to the listing and to
    // the module.
    HANDLE handles[MAXIMUM_WAIT_OBJECTS];
    DWORD started = 0;
    const LONG extra = std::min<LONG>(threads.extra, MAXIMUM_WAIT_OBJECTS);
    for (LONG i = 0; i < extra; ++i) {
        HMODULE hold = corvel::ReferenceThisModule();
        if (!hold)
            break;
        job->module = hold;
        ::InterlockedIncrement(&job->refs);
        {
            Locked locked(*job);
            ++job->liveWorkers;
        }
        DWORD id = 0;
        HANDLE thread = ::CreateThread(nullptr, kStackReserve, Worker, job, STACK_SIZE_PARAM_IS_A_RESERVATION, &id);
        if (!thread) {
            {
                Locked locked(*job);
                --job->liveWorkers;
            }
            Release(job);
            ::FreeLibrary(hold);
            continue;
        }
        handles[started++] = thread;
    }

    try {
        RunShare(*job, true);
    } catch (...) {
    }

    bool abandoned = false;
    {
        Locked locked(*job);
        for (;;) {
            const DWORD now = ::GetTickCount();
            if (Settled(*job, now))
                break;
            if (job->configsDone < job->count) {
                WaitForChange(*job, INFINITE);
                continue;
            }
            const DWORD deadline = std::max(job->start + kFileLimitMs, job->configsDoneAt + kAfterConfigsMs);
            if (static_cast<LONG>(deadline - now) <= 0)
                break;
            WaitForChange(*job, NextLook(*job, now, deadline));
        }
        job->over = true;
        job->configs = nullptr;
        WakeAll(*job);
        for (size_t i = 0; i < job->items.size(); ++i) {
            const Item& item = job->items[i];
            if (item.state == ItemState::Done)
                fields[i] = item.fields;
            else if (item.state == ItemState::Working)
                abandoned = true;
        }
    }
    // Threads that are not held in the network end at once; those that are
    // end when their call returns, on their own.
    if (started && !abandoned)
        ::WaitForMultipleObjects(started, handles, TRUE, INFINITE);
    for (DWORD i = 0; i < started; ++i)
        ::CloseHandle(handles[i]);
    Release(job);
}

} // namespace corvel
