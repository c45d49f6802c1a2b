/*
 * Lists the services of many computers at the same time and returns one result per computer, in
 * the order given. ListComputers shares a reference-counted job with a thread for each computer;
 * the thread marks its slot as answered once connection and enumeration are settled, then as done
 * when the details are read. The caller sleeps on the job's signal until every slot is done, or
 * until only silent computers are left and their grace has run out.
 */
#include "plugin/FleetListing.h"

#include "platform/ChangeSignal.h"
#include "platform/ErrorCode.h"
#include "platform/ModuleThread.h"
#include "plugin/ListedServices.h"
#include "service/ServiceManager.h"

#include <algorithm>
#include <new>

namespace {

// The listing's threads of one computer among many: the machine is shared.
constexpr LONG kThreadsPerComputer = 4;

struct Slot {
    ComputerListing listing;
    bool answered = false; // its service manager answered (or refused)
    bool done = false;
    DWORD doneAt = 0;
};

// Shared by the caller and the computers' threads; every field below
// `signal` under its lock. A thread that outlives the listing keeps it alive
// by its reference.
struct FleetJob {
    volatile LONG refs = 1;
    corvel::ChangeSignal signal;
    std::vector<Slot> slots;
    bool over = false;
};

void Release(FleetJob* job) noexcept
{
    if (::InterlockedDecrement(&job->refs) == 0)
        delete job;
}

struct Work {
    FleetJob* job;
    size_t index;
};

void ListOne(FleetJob& job, size_t index)
{
    std::wstring computer;
    {
        corvel::SignalLock lock(job.signal);
        // Copied so that the lock is not held while connecting, which can block for long on a
        // computer that does not reply.
        computer = job.slots[index].listing.computer;
    }
    ComputerListing listing;
    listing.computer = computer;
    const wchar_t* pszComputer = computer.empty() ? nullptr : computer.c_str();
    CManagerSession session(pszComputer, SC_MANAGER_ENUMERATE_SERVICE);
    CServiceManager manager;
    bool ok = false;
    if (!session) {
        listing.dwError = corvel::LastFailureCode();
    } else {
        ok = manager.EnumServices(session);
        if (!ok)
            listing.dwError = corvel::LastFailureCode();
    }
    {
        corvel::SignalLock lock(job.signal);
        // Set for a refusal too: a computer that failed has answered and needs no grace.
        job.slots[index].answered = true;
        job.signal.WakeAll();
        // The caller has already given up on this computer, so reading the details would serve no
        // one.
        if (job.over)
            return;
    }
    if (ok) {
        listing.services = std::move(manager.ListOf(pszComputer).m_Services);
        ReadListedServices(session, listing.services, listing.fields, listing.extras, kThreadsPerComputer);
    }
    corvel::SignalLock lock(job.signal);
    job.slots[index].listing = std::move(listing);
    job.slots[index].done = true;
    job.slots[index].doneAt = ::GetTickCount();
    job.signal.WakeAll();
}

void RunWork(void* parameter)
{
    auto* work = static_cast<Work*>(parameter);
    try {
        ListOne(*work->job, work->index);
    } catch (...) {
        corvel::SignalLock lock(work->job->signal);
        Slot& slot = work->job->slots[work->index];
        // Both flags are needed: a slot answered but never done would keep the caller waiting for
        // ever.
        slot.answered = slot.done = true;
        slot.doneAt = ::GetTickCount();
        slot.listing.dwError = corvel::ErrorFromWin32(ERROR_NOT_ENOUGH_MEMORY);
        work->job->signal.WakeAll();
    }
    Release(work->job);
    delete work;
}

} // namespace

std::vector<ComputerListing> ListComputers(const std::vector<std::wstring>& computers)
{
    auto* job = new FleetJob;
    std::vector<ComputerListing> result(computers.size());
    try {
        job->slots.resize(computers.size());
        // The name goes into the result as well, so a computer that times out is still named.
        for (size_t i = 0; i < computers.size(); ++i)
            job->slots[i].listing.computer = result[i].computer = computers[i];
    } catch (...) {
        Release(job);
        throw;
    }
    const DWORD start = ::GetTickCount();
    for (size_t i = 0; i < computers.size(); ++i) {
        // No throw here: threads may already be running, so a failed allocation becomes this
        // slot's error and the others go on.
        Work* work = new (std::nothrow) Work{job, i};
        if (!work) {
            corvel::SignalLock lock(job->signal);
            Slot& slot = job->slots[i];
            slot.answered = slot.done = true;
            slot.doneAt = ::GetTickCount();
            slot.listing.dwError = corvel::ErrorFromWin32(ERROR_NOT_ENOUGH_MEMORY);
            continue;
        }
        ::InterlockedIncrement(&job->refs);
        // Without a thread of its own the computer is listed here.
        if (!corvel::StartModuleThread(RunWork, work))
            RunWork(work);
    }

    {
        corvel::SignalLock lock(job->signal);
        for (;;) {
            size_t done = 0, answered = 0;
            DWORD lastDone = start;
            for (const Slot& slot : job->slots) {
                done += slot.done;
                answered += slot.answered;
                // The signed difference stays right when the tick count wraps: 0x10 minus
                // 0xFFFFFFF0 is 32, so the former is later.
                if (slot.done && static_cast<LONG>(slot.doneAt - lastDone) > 0)
                    lastDone = slot.doneAt;
            }
            if (done == job->slots.size())
                break;
            // Every computer that answered is listed: the others get their
            // grace, counted from the last one listed.
            const size_t silent = job->slots.size() - answered;
            // Of five computers, 3 done and 2 silent meet this. With 3 done, 1 still reading its
            // details and 1 silent, 3 + 1 is not 5 and the wait below has no limit.
            if (silent > 0 && done + silent == job->slots.size()) {
                const DWORD now = ::GetTickCount();
                // If the last computer was done 8000 ms after the start, the grace is at least
                // 2000 ms; if none is done, lastDone is still `start` and kFleetGraceMs counts
                // from there.
                const DWORD grace = std::max(kFleetGraceMs, (lastDone - start) / 4);
                if (now - lastDone >= grace)
                    break;
                job->signal.Wait(grace - (now - lastDone));
                continue;
            }
            job->signal.Wait(INFINITE);
        }
        job->over = true;
        for (size_t i = 0; i < job->slots.size(); ++i) {
            Slot& slot = job->slots[i];
            if (slot.done)
                result[i] = std::move(slot.listing);
            else
                result[i].dwError = corvel::ErrorFromWin32(slot.answered ? ERROR_NOT_ENOUGH_MEMORY : ERROR_TIMEOUT);
        }
    }
    Release(job);
    return result;
}
