#include "runwrap/AppJob.h"

#include "runwrap/Console.h"
#include "runwrap/Redirection.h"

#include <algorithm>
#include <utility>

namespace corvel::runwrap {

namespace {

// The exit code of processes the wrapper has to end by force.
constexpr UINT kForcedExitCode = ERROR_PROCESS_ABORTED;
// Enough for any application; a longer list is cut, which only spares some
// windows the WM_CLOSE: the forced end still reaches every process.
constexpr DWORD kMaxListedProcesses = 1024;

struct WindowSearch {
    const std::vector<DWORD>* pIds;
    size_t nClosed = 0;
};

BOOL CALLBACK CloseWindowOfJob(HWND hwnd, LPARAM param)
{
    auto& search = *reinterpret_cast<WindowSearch*>(param);
    DWORD pid = 0;
    ::GetWindowThreadProcessId(hwnd, &pid);
    if (std::find(search.pIds->begin(), search.pIds->end(), pid) != search.pIds->end() &&
        ::PostMessageW(hwnd, WM_CLOSE, 0, 0))
        ++search.nClosed;
    return TRUE;
}

// "Y" and Enter as keys typed into the console the caller is attached to.
void TypeYes() noexcept
{
    HANDLE input = ::CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 nullptr, OPEN_EXISTING, 0, nullptr);
    if (input == INVALID_HANDLE_VALUE)
        return;
    INPUT_RECORD keys[4] = {};
    const std::pair<WORD, wchar_t> typed[] = {{'Y', L'Y'}, {VK_RETURN, L'\r'}};
    for (int i = 0; i < 4; ++i) {
        KEY_EVENT_RECORD& key = keys[i].Event.KeyEvent;
        keys[i].EventType = KEY_EVENT;
        key.bKeyDown = i % 2 == 0;
        key.wRepeatCount = 1;
        key.wVirtualKeyCode = typed[i / 2].first;
        key.uChar.UnicodeChar = typed[i / 2].second;
    }
    DWORD written = 0;
    ::WriteConsoleInputW(input, keys, 4, &written);
    ::CloseHandle(input);
}

// A console control event reaches every process attached to the console of
// `pid`. The wrapper joins that console only for the call and ignores the
// event itself.
bool SendToConsoleOf(DWORD pid, DWORD ctrlEvent, bool answer) noexcept
{
    if (!AttachConsoleOf(pid))
        return false;
    ::SetConsoleCtrlHandler(nullptr, TRUE);
    BOOL sent = ::GenerateConsoleCtrlEvent(ctrlEvent, 0);
    const DWORD error = ::GetLastError();
    if (sent && answer)
        TypeYes();
    ::FreeConsole();
    ::SetLastError(error);
    return sent != FALSE;
}

} // namespace

DWORD AppJob::Start(const LaunchLine& line, const LaunchOptions& options)
{
    m_hJob.reset(::CreateJobObjectW(nullptr, nullptr));
    if (!m_hJob)
        return ::GetLastError();
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags =
        JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE | (options.bKeepChildren ? JOB_OBJECT_LIMIT_SILENT_BREAKAWAY_OK : 0);
    if (!::SetInformationJobObject(m_hJob.get(), JobObjectExtendedLimitInformation, &limits, sizeof(limits)))
        return ::GetLastError();
    // The port only wakes the waits early when a process of the job ends;
    // without it they poll.
    m_hPort.reset(::CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 1));
    if (m_hPort) {
        JOBOBJECT_ASSOCIATE_COMPLETION_PORT port{m_hJob.get(), m_hPort.get()};
        ::SetInformationJobObject(m_hJob.get(), JobObjectAssociateCompletionPortInformation, &port, sizeof(port));
    }

    std::vector<wchar_t> commandLine(line.strCommandLine.begin(), line.strCommandLine.end());
    commandLine.push_back(L'\0');
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    const bool redirect = options.hStdOut != nullptr;
    if (redirect) {
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = options.hStdIn;
        startup.hStdOutput = options.hStdOut;
        startup.hStdError = options.hStdErr;
    }
    PROCESS_INFORMATION info{};
    // Suspended until it is in the job, so nothing it starts escapes; a
    // console application gets a console of its own without a window. Only
    // the standard handles are inheritable in the wrapper.
    BOOL created = FALSE;
    {
        RedirectionOff off;
        created = ::CreateProcessW(line.strProgram.c_str(), commandLine.data(), nullptr, nullptr,
                                   redirect ? TRUE : FALSE,
                                   CREATE_SUSPENDED | CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT |
                                       options.dwPriorityClass,
                                   const_cast<wchar_t*>(options.pEnvironment),
                                   line.strDirectory.empty() ? nullptr : line.strDirectory.c_str(), &startup, &info);
    }
    if (!created)
        return ::GetLastError();
    UniqueKernelHandle thread(info.hThread);
    m_hProcess.reset(info.hProcess);
    if (!::AssignProcessToJobObject(m_hJob.get(), m_hProcess.get())) {
        DWORD e = ::GetLastError();
        ::TerminateProcess(m_hProcess.get(), kForcedExitCode);
        m_hProcess.reset();
        return e;
    }
    // Set again on the process itself: Wine does not take the class from
    // the creation flags.
    if (options.dwPriorityClass && !::SetPriorityClass(m_hProcess.get(), options.dwPriorityClass)) {
        DWORD e = ::GetLastError();
        Terminate();
        m_hProcess.reset();
        return e;
    }
    if (::ResumeThread(thread.get()) == static_cast<DWORD>(-1)) {
        DWORD e = ::GetLastError();
        Terminate();
        m_hProcess.reset();
        return e;
    }
    m_dwProcessId = info.dwProcessId;
    return 0;
}

DWORD AppJob::ExitCode() const noexcept
{
    DWORD code = 0;
    return ::GetExitCodeProcess(m_hProcess.get(), &code) ? code : ::GetLastError();
}

std::vector<DWORD> AppJob::ProcessIds() const
{
    std::vector<DWORD> ids;
    std::vector<BYTE> buffer(sizeof(JOBOBJECT_BASIC_PROCESS_ID_LIST) + kMaxListedProcesses * sizeof(ULONG_PTR));
    auto* list = reinterpret_cast<JOBOBJECT_BASIC_PROCESS_ID_LIST*>(buffer.data());
    list->NumberOfAssignedProcesses = kMaxListedProcesses;
    if (::QueryInformationJobObject(m_hJob.get(), JobObjectBasicProcessIdList, list,
                                    static_cast<DWORD>(buffer.size()), nullptr) ||
        ::GetLastError() == ERROR_MORE_DATA) {
        DWORD n = std::min<DWORD>(list->NumberOfProcessIdsInList, kMaxListedProcesses);
        for (DWORD i = 0; i < n; ++i)
            ids.push_back(static_cast<DWORD>(list->ProcessIdList[i]));
    }
    // The application first: its console is the one to signal.
    ids.erase(std::remove(ids.begin(), ids.end(), m_dwProcessId), ids.end());
    if (::WaitForSingleObject(m_hProcess.get(), 0) == WAIT_TIMEOUT)
        ids.insert(ids.begin(), m_dwProcessId);
    return ids;
}

bool AppJob::SendConsoleEvent(DWORD ctrlEvent, bool answer) noexcept
{
    try {
        // One event only: a second one could cut short an application that
        // is already ending on the first. The application's console first.
        ::SetLastError(ERROR_INVALID_HANDLE);
        for (DWORD pid : ProcessIds()) {
            if (SendToConsoleOf(pid, ctrlEvent, answer))
                return true;
        }
    } catch (...) {
        ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    }
    return false;
}

size_t AppJob::CloseWindows() noexcept
{
    try {
        std::vector<DWORD> ids = ProcessIds();
        WindowSearch search{&ids};
        ::EnumWindows(CloseWindowOfJob, reinterpret_cast<LPARAM>(&search));
        return search.nClosed;
    } catch (...) {
        // Out of memory: the forced end follows anyway.
        return 0;
    }
}

bool AppJob::Terminate() noexcept
{
    return m_hJob && ::TerminateJobObject(m_hJob.get(), kForcedExitCode);
}

bool AppJob::IsEmpty() const noexcept
{
    JOBOBJECT_BASIC_ACCOUNTING_INFORMATION accounting{};
    if (::QueryInformationJobObject(m_hJob.get(), JobObjectBasicAccountingInformation, &accounting,
                                    sizeof(accounting), nullptr))
        return accounting.ActiveProcesses == 0;
    return ::WaitForSingleObject(m_hProcess.get(), 0) == WAIT_OBJECT_0;
}

bool AppJob::WaitUntilEmpty(DWORD timeoutMs) noexcept
{
    constexpr DWORD kPollMs = 50;
    DWORD start = ::GetTickCount();
    for (;;) {
        if (IsEmpty())
            return true;
        DWORD elapsed = ::GetTickCount() - start;
        if (elapsed >= timeoutMs)
            return false;
        DWORD slice = std::min(timeoutMs - elapsed, kPollMs);
        DWORD message = 0;
        ULONG_PTR key = 0;
        LPOVERLAPPED overlapped = nullptr;
        // Any message of the job (a process ended) wakes the wait early.
        if (m_hPort)
            ::GetQueuedCompletionStatus(m_hPort.get(), &message, &key, &overlapped, slice);
        else
            ::Sleep(slice);
    }
}

} // namespace corvel::runwrap
