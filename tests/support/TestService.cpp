/*
 * Registers the test program as a service, drives it through direct service manager calls and
 * removes it again. A TestService keeps only the names and whether creation succeeded; its
 * operations open handles of their own and close them on return, so that none delays the deletion.
 * Creation first clears, once per process, what dead runs left behind. That cleanup relies on the
 * name format of UniqueServiceName, from which CreatorIsGone reads the creator's process id, so
 * the two must change together.
 */
#include "support/TestService.h"

#include "platform/Handles.h"
#include "platform/Text.h"
#include "support/Paths.h"
#include "support/Ui.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace testbed {

using corvel::UniqueKernelHandle;
using corvel::UniqueScHandle;

namespace {

UniqueScHandle OpenManager(DWORD access = SC_MANAGER_ALL_ACCESS)
{
    return UniqueScHandle(::OpenSCManagerA(nullptr, nullptr, access));
}

UniqueScHandle OpenTestService(SC_HANDLE manager, const std::string& name)
{
    // The W call, as the plugin's code makes it: a layer over those calls
    // (the dependency layer) sees the test bed's handles too.
    return UniqueScHandle(manager ? ::OpenServiceW(manager, corvel::AnsiToWide(name).c_str(), SERVICE_ALL_ACCESS)
                                  : nullptr);
}

DWORD ProcessOf(SC_HANDLE service)
{
    SERVICE_STATUS_PROCESS status = {};
    DWORD needed = 0;
    if (!::QueryServiceStatusEx(service, SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&status), sizeof(status),
                                &needed))
        return 0;
    // A stopped service counts as having no process, whatever id the status holds, so that
    // RemoveService does not wait for or kill one.
    return status.dwCurrentState == SERVICE_STOPPED ? 0 : status.dwProcessId;
}

DWORD StateOf(SC_HANDLE service)
{
    SERVICE_STATUS status = {};
    // 0 stands for a failed query; the real states begin at 1 (SERVICE_STOPPED).
    return ::QueryServiceStatus(service, &status) ? status.dwCurrentState : 0;
}

// Services left by a process that no longer runs; a reused id only delays
// their removal to a later run.
bool CreatorIsGone(const char* name)
{
    const char* end = std::strrchr(name, '_');
    if (!end)
        return true;
    // Walks back from the last underscore to the one before it. In corveltest_svc_1234_7 the start
    // lands on 1234, and strtoul stops at the underscore after it. A tag may hold underscores,
    // since the search runs from the end.
    const char* start = end;
    while (start > name && start[-1] != '_')
        --start;
    DWORD pid = std::strtoul(start, nullptr, 10);
    if (pid == 0)
        return true;
    UniqueKernelHandle process(::OpenProcess(PROCESS_QUERY_INFORMATION | SYNCHRONIZE, FALSE, pid));
    // An ended process can still be opened while someone holds a handle to it, so its handle is
    // tested as well: it is signalled once the process has ended. The timeout of 0 only asks and
    // does not wait.
    return !process || ::WaitForSingleObject(process.get(), 0) == WAIT_OBJECT_0;
}

void DeleteLeftoversOnce()
{
    static LONG done = 0;
    // The exchange returns the old value, so only the first caller sees 0 and cleans up, even when
    // threads race. The others go on without waiting for it to finish.
    if (::InterlockedExchange(&done, 1) == 0)
        DeleteLeftoverServices();
}

} // namespace

std::string UniqueServiceName(const char* tag)
{
    static LONG counter = 0;
    // The process id separates test programs running at the same time, the counter the services
    // within one: tag svc in process 1234 gives corveltest_svc_1234_1, then corveltest_svc_1234_2.
    return std::string(kServicePrefix) + tag + "_" + std::to_string(::GetCurrentProcessId()) + "_" +
           std::to_string(::InterlockedIncrement(&counter));
}

bool RemoveService(const std::string& name)
{
    UniqueScHandle manager = OpenManager();
    UniqueScHandle service = OpenTestService(manager.get(), name);
    // A service that is already gone counts as removed; any other failure to open it is reported
    // as false.
    if (!service)
        return ::GetLastError() == ERROR_SERVICE_DOES_NOT_EXIST;
    if (DWORD pid = ProcessOf(service.get())) {
        // Opened before the quit control is sent: the handle keeps naming this process after it
        // ends, while its id could pass to another one.
        UniqueKernelHandle process(::OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid));
        // Asked to quit first: Wine's service manager never notices a killed
        // service process and keeps its last state. A pending service refuses
        // the control and is killed at once.
        SERVICE_STATUS status = {};
        // Accepting the control is not enough; the process must also end within 3 seconds, or it
        // is killed below. Without a process handle neither wait nor kill is possible, and the
        // code goes straight on to the deletion.
        bool quits = ::ControlService(service.get(), kControlQuit, &status) &&
                     process && ::WaitForSingleObject(process.get(), 3000) == WAIT_OBJECT_0;
        if (!quits && process) {
            ::TerminateProcess(process.get(), 1);
            ::WaitForSingleObject(process.get(), 5000);
        }
    }
    // A deleted service stays listed until its last handle is closed.
    return ::DeleteService(service.get()) || ::GetLastError() == ERROR_SERVICE_MARKED_FOR_DELETE;
}

void DeleteLeftoverServices()
{
    // Listing needs only these two rights; RemoveService opens a manager handle of its own with
    // full access.
    UniqueScHandle manager = OpenManager(SC_MANAGER_ENUMERATE_SERVICE | SC_MANAGER_CONNECT);
    if (!manager)
        return;
    std::vector<char> buffer(4096);
    std::vector<std::string> leftovers;
    DWORD resume = 0;
    for (int tries = 0; tries < 64; ++tries) {
        DWORD needed = 0, count = 0;
        BOOL ok = ::EnumServicesStatusA(manager.get(), SERVICE_WIN32, SERVICE_STATE_ALL,
                                        reinterpret_cast<ENUM_SERVICE_STATUSA*>(buffer.data()),
                                        static_cast<DWORD>(buffer.size()), &needed, &count, &resume);
        DWORD error = ok ? 0 : ::GetLastError();
        if (!ok && error != ERROR_MORE_DATA)
            break;
        // Wine's partial answers (hundreds of leftovers of a crashed run) can
        // hold null names: read only a whole answer, asked again from the
        // start with the size it reported.
        if (!ok) {
            resume = 0;
            // Grows on each retry, even when the reported size is smaller than the buffer: 4096
            // bytes with 10000 needed become 14096, with 3000 needed 8192. The spare room also
            // takes services added between two calls.
            buffer.resize(std::max<size_t>(needed, buffer.size()) + 4096);
            continue;
        }
        const auto* entries = reinterpret_cast<const ENUM_SERVICE_STATUSA*>(buffer.data());
        for (DWORD i = 0; i < count; ++i) {
            const char* name = entries[i].lpServiceName;
            // The size less 1 leaves out the terminating null, so this compares the prefix alone.
            // The name is copied because the entry points into the buffer.
            if (name && std::strncmp(name, kServicePrefix, sizeof(kServicePrefix) - 1) == 0 && CreatorIsGone(name))
                leftovers.emplace_back(name);
        }
        break;
    }
    // Removal waits until the listing is complete, so that the list does not change while it is
    // read.
    for (const std::string& name : leftovers)
        RemoveService(name);
}

TestService::TestService(const std::string& args, const char* tag, DWORD startType, const char* displayName)
{
    // The temporary wide string lives until Create returns, and Create copies it, so the pointer
    // does not outlast its text.
    Create(args, tag, startType, displayName ? corvel::AnsiToWide(displayName).c_str() : nullptr);
}

TestService::TestService(const std::string& args, const char* tag, DWORD startType, const wchar_t* displayName)
{
    Create(args, tag, startType, displayName);
}

void TestService::Create(const std::string& args, const char* tag, DWORD startType, const wchar_t* displayName)
{
    DeleteLeftoversOnce();
    std::string path(1, '"');
    // The quotes keep a program path with spaces in one piece; the arguments follow outside them.
    path.append(ProgramPath("testsvc")).push_back('"');
    if (!args.empty())
        path.append(1, ' ').append(args);
    UniqueScHandle manager = OpenManager();
    if (!manager)
        return;
    // A name of this process can only exist as a leftover of a crashed run
    // that had the same process id.
    for (int tries = 0; tries < 2 && !m_bCreated; ++tries) {
        // Each try takes a new name, since the counter has moved on. If the first name exists,
        // that leftover is removed and the second try does not depend on its deletion being
        // complete.
        m_strName = UniqueServiceName(tag);
        m_strWideName = corvel::AnsiToWide(m_strName);
        m_strWideDisplayName = displayName ? displayName : m_strWideName + L" display";
        m_strDisplayName = corvel::WideToAnsi(m_strWideDisplayName);
        UniqueScHandle service(::CreateServiceW(manager.get(), m_strWideName.c_str(), m_strWideDisplayName.c_str(),
                                                SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS, startType,
                                                SERVICE_ERROR_NORMAL, corvel::AnsiToWide(path).c_str(), nullptr,
                                                nullptr, nullptr, nullptr, nullptr));
        m_bCreated = static_cast<bool>(service);
        if (!m_bCreated && ::GetLastError() == ERROR_SERVICE_EXISTS)
            RemoveService(m_strName);
        else if (!m_bCreated)
            break;
    }
}

TestService::~TestService()
{
    // After a failed creation the names are still filled in, but the service they name is not this
    // object's to delete.
    if (m_bCreated)
        RemoveService(m_strName);
}

bool TestService::Start() { return StartError() == 0; }

bool TestService::Start(const std::vector<std::string>& args) { return StartError(args) == 0; }

DWORD TestService::StartError(const std::vector<std::string>& args)
{
    UniqueScHandle manager = OpenManager();
    UniqueScHandle service = OpenTestService(manager.get(), m_strName);
    if (!service)
        return ::GetLastError();
    std::vector<const char*> argv;
    // These pointers lead into the strings of args, which must stay unchanged until StartServiceA
    // returns.
    for (const std::string& a : args)
        argv.push_back(a.c_str());
    if (!::StartServiceA(service.get(), static_cast<DWORD>(argv.size()), argv.empty() ? nullptr : argv.data()))
        return ::GetLastError();
    return 0;
}

DWORD TestService::Control(DWORD control, SERVICE_STATUS* status)
{
    UniqueScHandle manager = OpenManager();
    UniqueScHandle service = OpenTestService(manager.get(), m_strName);
    if (!service)
        return ::GetLastError();
    SERVICE_STATUS local = {};
    // ControlService needs somewhere to write the status, so a local one serves callers who pass
    // none.
    if (!::ControlService(service.get(), control, status ? status : &local))
        return ::GetLastError();
    return 0;
}

SERVICE_STATUS TestService::Status()
{
    // Stays all zeros when the service cannot be opened or queried, so State() then returns 0,
    // which is no real state.
    SERVICE_STATUS status = {};
    UniqueScHandle manager = OpenManager();
    UniqueScHandle service = OpenTestService(manager.get(), m_strName);
    if (service)
        ::QueryServiceStatus(service.get(), &status);
    return status;
}

DWORD TestService::State() { return Status().dwCurrentState; }

DWORD TestService::ProcessId()
{
    UniqueScHandle manager = OpenManager();
    UniqueScHandle service = OpenTestService(manager.get(), m_strName);
    return service ? ProcessOf(service.get()) : 0;
}

bool TestService::WaitForState(DWORD state, DWORD timeoutMs)
{
    UniqueScHandle manager = OpenManager();
    UniqueScHandle service = OpenTestService(manager.get(), m_strName);
    // One service handle serves the whole wait. A failed query gives 0, which matches no real
    // state, so polling simply goes on until the bound.
    return service && WaitUntil([&] { return StateOf(service.get()) == state; }, timeoutMs);
}

} // namespace testbed
