#include "service/ServiceWatch.h"

#include "platform/Handles.h"
#include "platform/HeapBuffer.h"
#include "platform/ModuleThread.h"
#include "service/ServiceNotify.h"

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

namespace corvel {

namespace {

LONG g_nEnumerations = 0;
LONG g_nServiceNotices = 0;
LONG g_nPeriodic = 0;
LONG g_nSubscriptions = 0;
LONG g_nRunning = 0;

// A manager that lists thousands of services answers in several blocks;
// the block is kept at what the last answer needed, since the manager's
// client sends the caller's whole buffer each call.
constexpr DWORD kFirstBlock = 16 * 1024;
constexpr DWORD kMostBlock = 8 * 1024 * 1024;
constexpr int kMostEnumCalls = 256;
// Without anything to wait for, the thread still looks now and then
// whether its window is there at all.
constexpr DWORD kWindowCheckMs = 30000;

using Listed = WatchedService;

} // namespace

struct WatchState {
    LONG nRefs = 2; // the owner's and the thread's
    UniqueKernelHandle hStop;
    volatile LONG nStopped = 0;
    HWND hWnd = nullptr;
    UINT uMsg = 0;
    WPARAM wCookie = 0;
    std::wstring strComputer;
    // What the thread saw last, handed to the window's thread.
    CRITICAL_SECTION lock;
    std::vector<WatchedService> seen;
    DWORD dwEnumeratedAt = 0;
    bool bSeen = false;
    WatchState() { ::InitializeCriticalSection(&lock); }
    ~WatchState() { ::DeleteCriticalSection(&lock); }
    WatchState(const WatchState&) = delete;
    WatchState& operator=(const WatchState&) = delete;
};

namespace {

void Release(WatchState* pState) noexcept
{
    if (::InterlockedDecrement(&pState->nRefs) == 0)
        delete pState;
}

FARPROC AdvapiProc(const char* pszName) noexcept
{
    HMODULE hAdvapi = ::GetModuleHandleW(L"advapi32.dll");
    return hAdvapi ? ::GetProcAddress(hAdvapi, pszName) : nullptr;
}

class Watcher;

// One service watched through its own notification.
struct Watched {
    ServiceNotifyBlock block{};
    Watcher* pOwner = nullptr;
    UniqueScHandle hService;
    std::wstring name;
    DWORD dwState = 0;
    volatile bool bFired = false;
    bool bPending = false;
};

class Watcher {
public:
    explicit Watcher(WatchState& state) noexcept : m_State(state)
    {
        m_pfnNotify = reinterpret_cast<NotifyServiceStatusChangeWFn>(AdvapiProc("NotifyServiceStatusChangeW"));
        m_hWake.reset(::CreateEventW(nullptr, FALSE, FALSE, nullptr));
    }
    ~Watcher() { LetGo(); }

    void Run();

private:
    WatchState& m_State;
    NotifyServiceStatusChangeWFn m_pfnNotify = nullptr;
    UniqueKernelHandle m_hWake; // set by the Windows 8 subscription's callback
    HeapBuffer m_Buffer;
    DWORD m_cbNeeded = kFirstBlock;
    std::vector<Listed> m_Last;
    DWORD m_dwEnumeratedAt = 0;
    bool m_bHaveLast = false;
    // Services by name; those let go of wait in m_Closed for the thread's end,
    // since a notice of theirs may still be on its way.
    std::vector<std::unique_ptr<Watched>> m_Watched;
    std::vector<std::unique_ptr<Watched>> m_Closed;
    Watched m_Manager;
    void* m_pSubscription = nullptr;
    UnsubscribeServiceChangeNotificationsFn m_pfnUnsubscribe = nullptr;
    bool m_bManagerTold = false; // deletions and creations are told
    bool m_bResync = false;

    bool Stopping() const noexcept { return m_State.nStopped != 0; }
    // False when the thread is to end.
    bool Pause(DWORD dwMs) const noexcept { return ::WaitForSingleObject(m_State.hStop.get(), dwMs) == WAIT_TIMEOUT; }
    // What was seen is published before the window hears of it.
    void Post() noexcept
    {
        Publish();
        if (!Stopping())
            ::PostMessageW(m_State.hWnd, m_State.uMsg, m_State.wCookie, 0);
    }
    void Publish() noexcept
    {
        ::EnterCriticalSection(&m_State.lock);
        try {
            m_State.seen = m_Last;
            m_State.dwEnumeratedAt = m_dwEnumeratedAt;
            m_State.bSeen = true;
        } catch (...) {
            m_State.bSeen = false;
        }
        ::LeaveCriticalSection(&m_State.lock);
    }
    const wchar_t* Computer() const noexcept
    {
        return m_State.strComputer.empty() ? nullptr : m_State.strComputer.c_str();
    }

    bool Enumerate(SC_HANDLE hManager, std::vector<Listed>& now);
    void Watch(SC_HANDLE hManager);
    bool Compare(SC_HANDLE hManager);
    void WatchManager(SC_HANDLE hManager);
    void Sync(SC_HANDLE hManager);
    bool Hold(DWORD dwState) const noexcept { return m_bManagerTold || dwState != SERVICE_STOPPED; }
    bool Register(Watched& watched) noexcept;
    void Close(size_t index);
    void TakeNotices(SC_HANDLE hManager);
    void LetGo() noexcept;

    static void CALLBACK OnNotice(void* pNotify);
    static void CALLBACK OnDatabaseChange(DWORD, void* pContext);
};

void CALLBACK Watcher::OnNotice(void* pNotify)
{
    auto* pBlock = static_cast<ServiceNotifyBlock*>(pNotify);
    static_cast<Watched*>(pBlock->pContext)->bFired = true;
}

void CALLBACK Watcher::OnDatabaseChange(DWORD, void* pContext)
{
    ::SetEvent(static_cast<HANDLE>(pContext));
}

bool Watcher::Enumerate(SC_HANDLE hManager, std::vector<Listed>& now)
{
    ::InterlockedIncrement(&g_nEnumerations);
    now.clear();
    // What the answer shows is at least as new as the call.
    const DWORD dwAt = ::GetTickCount();
    DWORD resume = 0;
    for (int calls = 0; calls < kMostEnumCalls; ++calls) {
        DWORD cbWanted = std::min(std::max(m_cbNeeded + m_cbNeeded / 4, kFirstBlock), kMostBlock);
        if (m_Buffer.size() != cbWanted && !m_Buffer.grow(cbWanted) && m_Buffer.size() == 0)
            return false;
        DWORD needed = 0, count = 0;
        BOOL done = ::EnumServicesStatusExW(hManager, SC_ENUM_PROCESS_INFO, SERVICE_WIN32, SERVICE_STATE_ALL,
                                            static_cast<BYTE*>(m_Buffer.get()), m_Buffer.size(), &needed, &count,
                                            &resume, nullptr);
        if (!done && ::GetLastError() != ERROR_MORE_DATA)
            return false;
        const auto* entries = m_Buffer.as<ENUM_SERVICE_STATUS_PROCESSW>();
        for (DWORD i = 0; i < count; ++i)
            now.push_back({entries[i].lpServiceName ? entries[i].lpServiceName : L"",
                           entries[i].lpDisplayName ? entries[i].lpDisplayName : L"",
                           entries[i].ServiceStatusProcess.dwCurrentState, dwAt});
        if (done) {
            std::sort(now.begin(), now.end(), [](const Listed& a, const Listed& b) { return a.name < b.name; });
            m_dwEnumeratedAt = dwAt;
            return true;
        }
        if (needed > m_cbNeeded && needed <= kMostBlock)
            m_cbNeeded = needed;
        if (count == 0 && (needed == 0 || needed > kMostBlock))
            return false;
    }
    return false;
}

void Watcher::Run()
{
    DWORD dwRetry = kFirstRetryMs;
    // A connection that worked and failed is made again at once, the first
    // time: Wine's manager drops a long-held handle's calls now and then
    // while other connections come and go.
    bool bAgainAtOnce = false;
    while (!Stopping() && ::IsWindow(m_State.hWnd)) {
        UniqueScHandle hManager(::OpenSCManagerW(Computer(), nullptr, SC_MANAGER_CONNECT | SC_MANAGER_ENUMERATE_SERVICE));
        std::vector<Listed> now;
        if (!hManager || Stopping() || !Enumerate(hManager.get(), now)) {
            // Not answering (or refusing): tried again later, each time
            // after a longer pause, up to a bound.
            hManager.reset();
            if (!Pause(bAgainAtOnce ? 0 : dwRetry))
                return;
            if (!bAgainAtOnce)
                dwRetry = std::min(dwRetry * 2, kLastRetryMs);
            bAgainAtOnce = false;
            continue;
        }
        dwRetry = kFirstRetryMs;
        bAgainAtOnce = true;
        // The first look is told too (the window compares it with the
        // panel's listing, which may be older), and so is what changed
        // while the computer did not answer.
        const bool bTell = !m_bHaveLast || now != m_Last;
        m_Last.swap(now);
        m_bHaveLast = true;
        if (bTell)
            Post();
        else
            Publish();
        Watch(hManager.get());
        LetGo();
    }
}

void Watcher::WatchManager(SC_HANDLE hManager)
{
    m_bManagerTold = false;
    // Windows 8's subscription costs no pending call; Wine exports it as a
    // stub that ends the process, so it is never called there.
    if (!Computer() && !SystemIsWine()) {
        HMODULE hSecHost = ::GetModuleHandleW(L"sechost.dll");
        auto pfnSubscribe = hSecHost ? reinterpret_cast<SubscribeServiceChangeNotificationsFn>(
                                           ::GetProcAddress(hSecHost, "SubscribeServiceChangeNotifications"))
                                     : nullptr;
        m_pfnUnsubscribe = hSecHost ? reinterpret_cast<UnsubscribeServiceChangeNotificationsFn>(
                                          ::GetProcAddress(hSecHost, "UnsubscribeServiceChangeNotifications"))
                                    : nullptr;
        if (pfnSubscribe && m_pfnUnsubscribe && m_hWake &&
            pfnSubscribe(hManager, kScEventDatabaseChange, OnDatabaseChange, m_hWake.get(), &m_pSubscription) ==
                ERROR_SUCCESS) {
            ::InterlockedIncrement(&g_nSubscriptions);
            m_bManagerTold = true;
            return;
        }
        m_pSubscription = nullptr;
    }
    if (!m_pfnNotify)
        return;
    m_Manager.block = {};
    m_Manager.block.dwVersion = kServiceNotifyVersion;
    m_Manager.block.pfnNotifyCallback = OnNotice;
    m_Manager.block.pContext = &m_Manager;
    m_Manager.bFired = false;
    // Wine answers 120 here: the enumeration then tells creations and
    // deletions.
    m_Manager.bPending = m_pfnNotify(hManager, kNotifyCreated | kNotifyDeleted, &m_Manager.block) == ERROR_SUCCESS;
    m_bManagerTold = m_Manager.bPending;
}

bool Watcher::Register(Watched& watched) noexcept
{
    watched.block = {};
    watched.block.dwVersion = kServiceNotifyVersion;
    watched.block.pfnNotifyCallback = OnNotice;
    watched.block.pContext = &watched;
    watched.bFired = false;
    // Every state but the one it is in: a mask that holds the current state
    // is answered at once.
    DWORD dwMask = (kNotifyAllStates & ~NotifyBitOfState(watched.dwState)) | kNotifyDeletePending;
    watched.bPending = m_pfnNotify(watched.hService.get(), dwMask, &watched.block) == ERROR_SUCCESS;
    return watched.bPending;
}

void Watcher::Close(size_t index)
{
    std::unique_ptr<Watched> watched = std::move(m_Watched[index]);
    m_Watched.erase(m_Watched.begin() + static_cast<std::ptrdiff_t>(index));
    watched->hService.reset();
    m_Closed.push_back(std::move(watched));
}

// The notifications follow the last enumeration: one per listed service
// that is to be held, none for a service no longer listed.
void Watcher::Sync(SC_HANDLE hManager)
{
    if (!m_pfnNotify)
        return;
    for (size_t i = m_Watched.size(); i-- > 0;) {
        Watched& watched = *m_Watched[i];
        auto it = std::lower_bound(m_Last.begin(), m_Last.end(), watched.name,
                                   [](const Listed& a, const std::wstring& name) { return a.name < name; });
        if (it == m_Last.end() || it->name != watched.name || !Hold(it->dwState)) {
            Close(i);
            continue;
        }
        if (it->dwState != watched.dwState || !watched.bPending) {
            // Changed since it was registered: registered again on its own,
            // as the handle is open.
            watched.dwState = it->dwState;
            if (watched.bPending)
                continue;
            if (!Register(watched))
                Close(i);
        }
    }
    for (const Listed& listed : m_Last) {
        if (Stopping())
            return;
        if (!Hold(listed.dwState))
            continue;
        auto found = std::find_if(m_Watched.begin(), m_Watched.end(),
                                  [&](const std::unique_ptr<Watched>& w) { return w->name == listed.name; });
        if (found != m_Watched.end())
            continue;
        auto watched = std::make_unique<Watched>();
        watched->pOwner = this;
        watched->name = listed.name;
        watched->dwState = listed.dwState;
        watched->hService.reset(::OpenServiceW(hManager, listed.name.c_str(), SERVICE_QUERY_STATUS));
        if (!watched->hService)
            continue;
        if (!Register(*watched)) {
            watched->hService.reset();
            continue;
        }
        m_Watched.push_back(std::move(watched));
    }
}

// False when the computer no longer answers.
bool Watcher::Compare(SC_HANDLE hManager)
{
    std::vector<Listed> now;
    if (!Enumerate(hManager, now))
        return false;
    // Kept either way: the times say how fresh each state is.
    const bool bChanged = now != m_Last;
    m_Last.swap(now);
    if (bChanged)
        Post();
    else
        Publish();
    Sync(hManager);
    return true;
}

void Watcher::TakeNotices(SC_HANDLE hManager)
{
    if (m_Manager.bFired) {
        m_Manager.bFired = false;
        m_Manager.bPending = false;
        m_bResync = true;
    }
    for (size_t i = m_Watched.size(); i-- > 0;) {
        Watched& watched = *m_Watched[i];
        if (!watched.bFired)
            continue;
        ::InterlockedIncrement(&g_nServiceNotices);
        watched.bFired = false;
        watched.bPending = false;
        const ServiceNotifyBlock& block = watched.block;
        if (block.dwNotificationStatus != ERROR_SUCCESS || (block.dwNotificationTriggered & kNotifyDeletePending)) {
            // Deleted, or the manager lost track: the enumeration tells.
            Close(i);
            m_bResync = true;
            continue;
        }
        // A notice taken late may be older than the state now (a pending
        // state already past): what is told is the state as asked now.
        DWORD dwState = block.ServiceStatus.dwCurrentState;
        const DWORD dwAskedAt = ::GetTickCount();
        SERVICE_STATUS status{};
        if (::QueryServiceStatus(watched.hService.get(), &status))
            dwState = status.dwCurrentState;
        auto it = std::lower_bound(m_Last.begin(), m_Last.end(), watched.name,
                                   [](const Listed& a, const std::wstring& name) { return a.name < name; });
        if (it != m_Last.end() && it->name == watched.name && it->dwState != dwState) {
            it->dwState = dwState;
            it->dwSeenAt = dwAskedAt;
            Post();
        }
        watched.dwState = dwState;
        // A service that stops is let go where deletions are not told: a
        // handle held on it would keep a deleted service listed.
        if (!Hold(dwState) || !Register(watched))
            Close(i);
    }
    (void)hManager;
}

void Watcher::Watch(SC_HANDLE hManager)
{
    WatchManager(hManager);
    const bool bPeriodic = !m_bManagerTold;
    if (bPeriodic)
        ::InterlockedIncrement(&g_nPeriodic);
    Sync(hManager);
    DWORD dwLastEnumeration = ::GetTickCount();
    const HANDLE waits[2] = {m_State.hStop.get(), m_hWake.get()};
    const DWORD nWaits = m_hWake ? 2 : 1;
    for (;;) {
        DWORD dwTimeout = kWindowCheckMs;
        if (bPeriodic || m_bResync) {
            DWORD dwSince = ::GetTickCount() - dwLastEnumeration;
            dwTimeout = dwSince >= kMinEnumerationMs ? 0 : kMinEnumerationMs - dwSince;
        }
        DWORD r = ::WaitForMultipleObjectsEx(nWaits, waits, FALSE, dwTimeout, TRUE);
        if (r == WAIT_OBJECT_0 || Stopping())
            return;
        if (r == WAIT_IO_COMPLETION) {
            TakeNotices(hManager);
            continue;
        }
        if (r == WAIT_OBJECT_0 + 1) {
            m_bResync = true;
            continue;
        }
        if (r != WAIT_TIMEOUT)
            return;
        if (!::IsWindow(m_State.hWnd)) {
            ::SetEvent(m_State.hStop.get());
            return;
        }
        if (!bPeriodic && !m_bResync)
            continue;
        m_bResync = false;
        if (!Compare(hManager))
            return;
        dwLastEnumeration = ::GetTickCount();
        if (m_pfnNotify && !m_pSubscription && m_bManagerTold && !m_Manager.bPending)
            WatchManager(hManager);
    }
}

void Watcher::LetGo() noexcept
{
    if (m_pSubscription && m_pfnUnsubscribe)
        m_pfnUnsubscribe(m_pSubscription);
    m_pSubscription = nullptr;
    for (auto& watched : m_Watched)
        watched->hService.reset();
    for (auto& watched : m_Watched)
        m_Closed.push_back(std::move(watched));
    m_Watched.clear();
    m_Manager.bPending = false;
    m_bManagerTold = false;
    m_bResync = false;
}

void WatchThread(void* pParam)
{
    auto* pState = static_cast<WatchState*>(pParam);
    try {
        Watcher watcher(*pState);
        watcher.Run();
    } catch (...) {
    }
    ::InterlockedDecrement(&g_nRunning);
    Release(pState);
}

} // namespace

bool SystemIsWine() noexcept
{
    HMODULE hNtdll = ::GetModuleHandleW(L"ntdll.dll");
    return hNtdll && ::GetProcAddress(hNtdll, "wine_get_version") != nullptr;
}

bool CServiceWatch::Start(const std::wstring& strComputer, HWND hWnd, UINT uMsg, WPARAM wCookie) noexcept
{
    Stop();
    if (g_nRunning >= kMostWatchThreads)
        return false;
    auto* pState = new (std::nothrow) WatchState();
    if (!pState)
        return false;
    try {
        pState->strComputer = strComputer;
    } catch (...) {
        delete pState;
        return false;
    }
    pState->hStop.reset(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    pState->hWnd = hWnd;
    pState->uMsg = uMsg;
    pState->wCookie = wCookie;
    // Counted before the thread runs, so that the bound holds.
    ::InterlockedIncrement(&g_nRunning);
    if (!pState->hStop || !StartModuleThread(WatchThread, pState)) {
        ::InterlockedDecrement(&g_nRunning);
        delete pState;
        return false;
    }
    m_pState = pState;
    return true;
}

bool CServiceWatch::Snapshot(std::vector<WatchedService>& services, DWORD& dwEnumeratedAt) const
{
    if (!m_pState)
        return false;
    ::EnterCriticalSection(&m_pState->lock);
    bool bSeen = m_pState->bSeen;
    dwEnumeratedAt = m_pState->dwEnumeratedAt;
    try {
        if (bSeen)
            services = m_pState->seen;
    } catch (...) {
        bSeen = false;
    }
    ::LeaveCriticalSection(&m_pState->lock);
    return bSeen;
}

void CServiceWatch::Stop() noexcept
{
    if (!m_pState)
        return;
    ::InterlockedExchange(&m_pState->nStopped, 1);
    ::SetEvent(m_pState->hStop.get());
    Release(m_pState);
    m_pState = nullptr;
}

WatchCounters ReadWatchCounters() noexcept
{
    return {g_nEnumerations, g_nServiceNotices, g_nPeriodic, g_nSubscriptions, g_nRunning};
}

} // namespace corvel
