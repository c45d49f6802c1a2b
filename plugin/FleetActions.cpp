/*
 * Carries out one action on services of several computers: the caller's thread groups them by
 * computer, starts threads for the groups and shows the progress until all are finished. The
 * threads work through plain pointers into the caller's stack frame, selection and summary, so
 * RunAcrossComputers may not return while one still runs. One event, set when the user cancels, is
 * read by every batch before each service. The summary is called from several threads at once.
 */
#include "plugin/FleetActions.h"

#include "platform/ErrorCode.h"
#include "platform/Handles.h"
#include "platform/MessagePump.h"
#include "res/StringIds.h"
#include "service/ControlReport.h"
#include "service/ServiceManager.h"
#include "ui/FailureSummary.h"
#include "ui/ProgressDlg.h"
#include "ui/Strings.h"

#include <memory>
#include <string>

namespace {

// The report of one computer's thread: no window (the caller's progress
// window stands for all), and a pause that the shared Cancel cuts short.
class CSilentReport final : public IControlReport {
public:
    explicit CSilentReport(HANDLE hCancelled) noexcept : m_hCancelled(hCancelled) {}
    void BeginWait(const CServiceInfo&, DWORD) override {}
    void Step() override {}
    void Finished() override {}
    void EndWait() override {}
    // True means cancelled: the event ended the wait, not the time limit.
    bool Pause(DWORD dwMs) override { return ::WaitForSingleObject(m_hCancelled, dwMs) == WAIT_OBJECT_0; }
    // A hot key confirms nothing: it acts on the services it was given.
    bool ConfirmFirst(const CServiceInfo&, bool, const std::vector<CServiceInfo>&) override { return false; }
    void ShowError(DWORD) override {}
    bool Cancelled() const noexcept { return ::WaitForSingleObject(m_hCancelled, 0) == WAIT_OBJECT_0; }

private:
    HANDLE m_hCancelled;
};

struct ComputerWork {
    std::wstring computer;
    // These point into the caller's vector, which must not grow or be reordered while the threads
    // run.
    std::vector<CServiceInfo*> services;
    const ServiceAction* pAct = nullptr;
    CFailureSummary* pSummary = nullptr;
    HANDLE hCancelled = nullptr;
};

DWORD WINAPI RunComputer(void* parameter)
{
    auto* work = static_cast<ComputerWork*>(parameter);
    try {
        CSilentReport report(work->hCancelled);
        CManagerSession session(work->computer.c_str(), GENERIC_READ);
        for (CServiceInfo* pService : work->services) {
            if (report.Cancelled())
                break;
            // Without a connection the action is skipped and each service of the computer is
            // entered with a failure code.
            const DWORD dwError = session ? (*work->pAct)(*pService, session.Handle(), report)
                                          : corvel::LastFailureCode();
            work->pSummary->Add(work->computer, pService->m_strDisplayName, dwError);
        }
    } catch (...) {
        // An exception ends this computer's batch; the entry has no service name because it stands
        // for the batch as a whole.
        work->pSummary->Add(work->computer, std::wstring(), corvel::ErrorFromWin32(ERROR_NOT_ENOUGH_MEMORY));
    }
    return 0;
}

} // namespace

void RunAcrossComputers(HWND hOwner, std::vector<CServiceInfo>& selection, const ServiceAction& act,
                        CFailureSummary& summary)
{
    // Manual reset, so that one SetEvent stays visible to every thread and every later check; an
    // auto-reset event would release a single waiter.
    corvel::UniqueKernelHandle cancelled(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!cancelled)
        return;
    // Each computer's services, in panel order; the computers in the order
    // their first entry comes.
    std::vector<std::unique_ptr<ComputerWork>> works;
    for (CServiceInfo& service : selection) {
        ComputerWork* pWork = nullptr;
        for (const auto& work : works) {
            if (work->computer == service.m_strComputer)
                pWork = work.get();
        }
        if (!pWork) {
            works.push_back(std::make_unique<ComputerWork>());
            pWork = works.back().get();
            pWork->computer = service.m_strComputer;
            pWork->pAct = &act;
            pWork->pSummary = &summary;
            pWork->hCancelled = cancelled.get();
        }
        pWork->services.push_back(&service);
    }
    CProgressDlg progress(FormatResString(IDS_FLEET_PROGRESS, std::to_wstring(selection.size()),
                                          std::to_wstring(works.size())),
                          hOwner);
    const bool bShown = progress.Show();
    std::vector<HANDLE> threads;
    for (const auto& work : works) {
        // WaitForMultipleObjects takes at most 64 handles. Once 63 threads are started, 63 + 1 >=
        // 64 holds and the remaining computers are worked through here, one after another.
        if (threads.size() + 1 >= MAXIMUM_WAIT_OBJECTS) {
            RunComputer(work.get());
            continue;
        }
        HANDLE thread = ::CreateThread(nullptr, 0, RunComputer, work.get(), 0, nullptr);
        if (thread)
            threads.push_back(thread);
        else
            RunComputer(work.get());
    }
    // The caller's thread keeps its windows painting while it waits, and
    // hands the window's Cancel on to every computer's thread.
    bool bCancelled = false;
    // Polled with no wait time, as the pause is made in the body. After a Cancel the loop still
    // runs until the last thread has ended.
    while (!threads.empty() &&
           ::WaitForMultipleObjects(static_cast<DWORD>(threads.size()), threads.data(), TRUE, 0) == WAIT_TIMEOUT) {
        if (bShown && !bCancelled && progress.SleepUnlessCancelled(50)) {
            bCancelled = true;
            ::SetEvent(cancelled.get());
        } else if (!bShown || bCancelled) {
            // Without a window, or once Cancel was taken, this supplies the 50 ms pause that keeps
            // the loop from spinning.
            corvel::WaitDispatching(0, nullptr, 50);
        }
    }
    for (HANDLE thread : threads)
        ::CloseHandle(thread);
    progress.Close();
}
