#include "HostBed.h"

#include "host/HostCommands.h"
#include "support/ImportPatch.h"
#include "support/InjectedKeys.h"
#include "support/Paths.h"
#include "support/Ui.h"
#include "support/WideText.h"

#include <objbase.h>

#include <gtest/gtest.h>

#include <algorithm>

namespace hostbed {

namespace {

// What the hooks of the host's thread record; one bed at a time.
std::mutex g_Lock;
int g_nRereads = 0;
std::vector<SeenKey> g_HostKeys;
std::vector<SeenKey> g_EarlierKeys;
// A hook procedure gets no pointer to its owner, so the handles and the records have to be global.
HHOOK g_hCallHook = nullptr;
HHOOK g_hMessageHook = nullptr;
HHOOK g_hEarlierHook = nullptr;
HHOOK g_hFirstHook = nullptr;
std::vector<SeenKey> g_FirstKeys;

constexpr UINT kInvoke = WM_APP + 7;
// Handled by no one: the host's list lets it through untouched.
constexpr WORD kSettleKey = VK_F24;

// This kind of hook sees messages that are sent, before the window procedure gets them. A posted
// reread command would not be counted.
LRESULT CALLBACK CallHook(int nCode, WPARAM wParam, LPARAM lParam)
{
    auto* msg = reinterpret_cast<CWPSTRUCT*>(lParam);
    if (nCode == HC_ACTION && msg->message == kHostCommandMessage && msg->wParam == kHostRereadPanel) {
        std::lock_guard<std::mutex> lock(g_Lock);
        ++g_nRereads;
    }
    return ::CallNextHookEx(g_hCallHook, nCode, wParam, lParam);
}

LRESULT CALLBACK MessageHook(int nCode, WPARAM wParam, LPARAM lParam)
{
    auto* msg = reinterpret_cast<MSG*>(lParam);
    // Only removal counts, since a message that is merely peeked at comes by again later. The
    // range from WM_KEYDOWN to WM_SYSKEYUP also contains character messages, and these are
    // excluded so that a key is recorded only as pressed or released.
    if (nCode == HC_ACTION && wParam == PM_REMOVE && msg->message >= WM_KEYDOWN && msg->message <= WM_SYSKEYUP &&
        msg->message != WM_CHAR && msg->message != WM_SYSCHAR && msg->message != WM_DEADCHAR &&
        msg->message != WM_SYSDEADCHAR) {
        std::lock_guard<std::mutex> lock(g_Lock);
        g_HostKeys.push_back({msg->wParam, msg->message == WM_KEYUP || msg->message == WM_SYSKEYUP});
    }
    return ::CallNextHookEx(g_hMessageHook, nCode, wParam, lParam);
}

LRESULT CALLBACK EarlierHook(int nCode, WPARAM wParam, LPARAM lParam)
{
    if (nCode == HC_ACTION) {
        std::lock_guard<std::mutex> lock(g_Lock);
        // Bit 31 of lParam is clear while a key goes down and set when it is released.
        g_EarlierKeys.push_back({wParam, (lParam & (LPARAM(1) << 31)) != 0});
    }
    return ::CallNextHookEx(g_hEarlierHook, nCode, wParam, lParam);
}

// Installed after the plugin's, so called before it: every key the host's
// thread takes from its queue, whatever the plugin does with it.
LRESULT CALLBACK FirstHook(int nCode, WPARAM wParam, LPARAM lParam)
{
    if (nCode == HC_ACTION) {
        std::lock_guard<std::mutex> lock(g_Lock);
        g_FirstKeys.push_back({wParam, (lParam & (LPARAM(1) << 31)) != 0});
    }
    return ::CallNextHookEx(g_hFirstHook, nCode, wParam, lParam);
}

LRESULT CALLBACK InvokerProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (uMsg == kInvoke) {
        (*reinterpret_cast<const std::function<void()>*>(lParam))();
        return 0;
    }
    return ::DefWindowProcA(hWnd, uMsg, wParam, lParam);
}


// Dialogs are cancelled where they have a Cancel button and otherwise answered with OK, and the
// host's main window is asked to close. The messages are posted, so the caller does not wait on a
// thread that may be busy.
BOOL CALLBACK CloseLeftOver(HWND hWnd, LPARAM)
{
    char szClass[32] = {};
    ::GetClassNameA(hWnd, szClass, sizeof(szClass));
    if (std::string(szClass) == testbed::kDialogClass)
        ::PostMessageA(hWnd, WM_COMMAND, ::GetDlgItem(hWnd, IDCANCEL) ? IDCANCEL : IDOK, 0);
    else if (testbed::W(szClass) == kHostMainClass)
        ::PostMessageA(hWnd, WM_CLOSE, 0, 0);
    // Goes on to the thread's next window.
    return TRUE;
}

// All three modifiers must match, not just the wanted ones: with kCtrl alone, a Shift or Alt that
// is still held gives false.
bool ModifiersAre(BYTE modifiers)
{
    auto held = [](int vk) { return (::GetAsyncKeyState(vk) & 0x8000) != 0; };
    return held(VK_SHIFT) == ((modifiers & kShift) != 0) && held(VK_CONTROL) == ((modifiers & kCtrl) != 0) &&
           held(VK_MENU) == ((modifiers & kAlt) != 0);
}

} // namespace

HostSettings TwoComputers(const std::string& remote)
{
    HostSettings settings;
    settings.computers = {remote};
    settings.leftPluginPath = "\\" + remote;
    return settings;
}

std::string SettingsXml(const HostSettings& s)
{
    std::string xml = "<?xml version=\"1.0\"?>\n<corvel><machines>";
    for (const std::string& c : s.computers)
        xml += "<item>" + c + "</item>";
    xml += "</machines><settings m_bAddExtension=\"" + std::string(s.addExtension ? "1" : "0") +
           "\" m_bDisplayRemoteComp=\"1\" m_bSameKey=\"" + std::string(s.sameKey ? "1" : "0") + "\"/>";
    // The hot keys are written as decimal numbers, with key and modifiers still packed into one
    // word.
    xml += "<hotkeys m_hkStart=\"" + std::to_string(s.hkStart) + "\" m_hkStop=\"" + std::to_string(s.hkStop) +
           "\" m_hkRestart=\"" + std::to_string(s.hkRestart) + "\"/></corvel>\n";
    return xml;
}

HostBed::HostBed(const HostSettings& settings, const std::string& pluginPath)
    : m_strPluginPath(pluginPath), m_strLeftPluginPath(settings.leftPluginPath), m_bAnsi(settings.ansi)
{
    std::string source = testbed::ModulePath();
    std::string target = m_Folder.File(source.substr(source.find_last_of('\\') + 1));
    EXPECT_TRUE(::CopyFileA(source.c_str(), target.c_str(), FALSE)) << ::GetLastError();
    EXPECT_TRUE(testbed::WriteFileBytes(m_Folder.File("corvel.cfg"), SettingsXml(settings)));
    {
        std::lock_guard<std::mutex> lock(g_Lock);
        g_nRereads = 0;
        g_HostKeys.clear();
        g_EarlierKeys.clear();
        g_FirstKeys.clear();
    }
    m_hStarted = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
    m_hThread = ::CreateThread(nullptr, 0, ThreadMain, this, 0, &m_dwThreadId);
    EXPECT_NE(m_hThread, nullptr);
    if (m_hThread) {
        EXPECT_EQ(::WaitForSingleObject(m_hStarted, 30000), WAIT_OBJECT_0) << "the host did not start";
    }
    m_hModule = ::GetModuleHandleA(target.c_str());
}

HostBed::~HostBed()
{
    if (m_hThread) {
        // With a main window, closing it is the normal way out. Without one there is nothing to
        // close, and the thread's message loop, if it runs, is ended directly.
        if (m_Frame.m_hWnd)
            ::PostMessageA(m_Frame.m_hWnd, WM_CLOSE, 0, 0);
        else
            ::PostThreadMessageA(m_dwThreadId, WM_QUIT, 0, 0);
        // A box or dialog a failed test left open is cancelled first.
        bool ended = testbed::WaitUntil(
            [&] {
                // Each round waits 20 ms for the thread and then closes what is still open. It is
                // repeated because one closed box may uncover or bring up another.
                if (::WaitForSingleObject(m_hThread, 20) == WAIT_OBJECT_0)
                    return true;
                ::EnumThreadWindows(m_dwThreadId, CloseLeftOver, 0);
                return false;
            },
            30000);
        EXPECT_TRUE(ended) << "the host's thread did not end";
        ::CloseHandle(m_hThread);
    }
    if (m_hStarted)
        ::CloseHandle(m_hStarted);
}

DWORD WINAPI HostBed::ThreadMain(void* self)
{
    static_cast<HostBed*>(self)->Run();
    return 0;
}

void HostBed::Run()
{
    HRESULT hrCom = ::CoInitialize(nullptr);
    WNDCLASSA wc{};
    wc.lpfnWndProc = InvokerProc;
    wc.hInstance = ::GetModuleHandleA(nullptr);
    wc.lpszClassName = "HostBedInvoker";
    ::RegisterClassA(&wc);
    m_hInvoker = ::CreateWindowA("HostBedInvoker", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
    g_hCallHook = ::SetWindowsHookExA(WH_CALLWNDPROC, CallHook, nullptr, ::GetCurrentThreadId());
    g_hMessageHook = ::SetWindowsHookExA(WH_GETMESSAGE, MessageHook, nullptr, ::GetCurrentThreadId());
    // Another plugin's hook, in the chain before the plugin loads.
    g_hEarlierHook = ::SetWindowsHookExA(WH_KEYBOARD, EarlierHook, nullptr, ::GetCurrentThreadId());
    m_bReady = m_Frame.Create(
        testbed::W(m_Folder.File(testbed::ModulePath().substr(testbed::ModulePath().find_last_of('\\') + 1))),
        testbed::W(m_strPluginPath), testbed::W(m_Folder.Path()), SW_SHOW, m_bAnsi);
    if (m_bReady && !m_strLeftPluginPath.empty())
        m_Frame.Left().ShowPlugin(testbed::W(m_strLeftPluginPath));
    g_hFirstHook = ::SetWindowsHookExA(WH_KEYBOARD, FirstHook, nullptr, ::GetCurrentThreadId());
    ::SetEvent(m_hStarted);
    if (m_bReady) {
        MSG msg;
        while (::GetMessageA(&msg, nullptr, 0, 0) > 0) {
            ::TranslateMessage(&msg);
            ::DispatchMessageA(&msg);
        }
    }
    m_Frame.Close();
    for (HHOOK* hook : {&g_hCallHook, &g_hMessageHook, &g_hEarlierHook, &g_hFirstHook}) {
        ::UnhookWindowsHookEx(*hook);
        *hook = nullptr;
    }
    ::DestroyWindow(m_hInvoker);
    if (SUCCEEDED(hrCom))
        ::CoUninitialize();
}

// Blocks until the host's thread has run the work, for at most 30 seconds. A timeout is not
// reported, so callers give their captured variables a start value that shows the work did not
// run, such as false or -1.
void HostBed::OnUi(const std::function<void()>& work)
{
    DWORD_PTR result = 0;
    ::SendMessageTimeoutA(m_hInvoker, kInvoke, 0, reinterpret_cast<LPARAM>(&work), SMTO_NORMAL, 30000, &result);
}

void HostBed::FocusPanel(CPanel& panel)
{
    OnUi([&] {
        ::SetForegroundWindow(m_Frame.m_hWnd);
        panel.Focus();
    });
    // Both conditions matter: injected keys go to the foreground window, and within it to the
    // control that has the focus.
    testbed::WaitUntil([&] {
        GUITHREADINFO info{};
        info.cbSize = sizeof(info);
        return ::GetGUIThreadInfo(m_dwThreadId, &info) && info.hwndFocus == panel.m_hList &&
               ::GetForegroundWindow() == m_Frame.m_hWnd;
    });
}

void HostBed::FocusCommandLine()
{
    OnUi([&] {
        ::SetForegroundWindow(m_Frame.m_hWnd);
        ::SetFocus(m_Frame.m_hCommandLine);
    });
}

void HostBed::Mark(const std::vector<std::string>& prefixes) { Mark(m_Frame.Right(), prefixes); }

void HostBed::Mark(CPanel& panel, const std::vector<std::string>& prefixes)
{
    std::vector<std::wstring> wide;
    for (const std::string& prefix : prefixes)
        wide.push_back(testbed::W(prefix));
    MarkW(panel, wide);
}

void HostBed::MarkW(const std::vector<std::wstring>& prefixes) { MarkW(m_Frame.Right(), prefixes); }

void HostBed::MarkW(CPanel& panel, const std::vector<std::wstring>& prefixes)
{
    OnUi([&] {
        int nFirst = -1;
        for (size_t i = 0; i < panel.m_Entries.size(); ++i) {
            const std::wstring name = panel.m_Entries[i].fd.cFileName;
            for (const std::wstring& prefix : prefixes) {
                if (name.compare(0, prefix.size(), prefix) == 0) {
                    panel.m_Entries[i].bSelected = true;
                    if (nFirst < 0)
                        nFirst = static_cast<int>(i);
                }
            }
        }
        panel.SetCursor(nFirst < 0 ? 0 : nFirst);
    });
}

void HostBed::Reread()
{
    OnUi([&] { m_Frame.Right().Reread(); });
}

int HostBed::Rereads()
{
    std::lock_guard<std::mutex> lock(g_Lock);
    return g_nRereads;
}

std::vector<SeenKey> HostBed::HostKeys()
{
    std::lock_guard<std::mutex> lock(g_Lock);
    return g_HostKeys;
}

std::vector<SeenKey> HostBed::EarlierHookKeys()
{
    std::lock_guard<std::mutex> lock(g_Lock);
    return g_EarlierKeys;
}

// g_FirstKeys is not cleared here. TypeOnce compares its count with one taken just before the key,
// so old entries do no harm there.
void HostBed::ClearSeen()
{
    std::lock_guard<std::mutex> lock(g_Lock);
    g_nRereads = 0;
    g_HostKeys.clear();
    g_EarlierKeys.clear();
}

// Injected keys take effect after a delay, so the state is polled for up to 5 seconds, and on the
// host's thread.
bool HostBed::UiSeesModifiers(BYTE modifiers)
{
    return testbed::WaitUntil(
        [&] {
            bool bSeen = false;
            OnUi([&] { bSeen = ModifiersAre(modifiers); });
            return bSeen;
        },
        5000);
}

void HostBed::EnsureForeground()
{
    // A window the plugin showed (a progress window, a box) may have taken
    // the foreground, and with it the keyboard, when it went.
    if (::GetForegroundWindow() != m_Frame.m_hWnd)
        OnUi([&] { ::SetForegroundWindow(m_Frame.m_hWnd); });
}

bool HostBed::TypeOnce(WORD vk, BYTE modifiers, int nRepeats, DWORD timeoutMs)
{
    EnsureForeground();
    auto seen = [&](bool bUp) {
        std::lock_guard<std::mutex> lock(g_Lock);
        return std::count_if(g_FirstKeys.begin(), g_FirstKeys.end(),
                             [&](const SeenKey& k) { return k.vk == vk && k.bUp == bUp; });
    };
    const auto upsBefore = seen(true);
    const auto downsBefore = seen(false);
    const WORD mods[] = {VK_SHIFT, VK_CONTROL, VK_MENU};
    for (int i = 0; i < 3; ++i) {
        if (modifiers & (1 << i))
            testbed::InjectKey(mods[i], false);
    }
    // The plugin reads the modifiers' state as the key arrives.
    EXPECT_TRUE(UiSeesModifiers(modifiers)) << "modifiers not held";
    testbed::InjectKey(vk, false);
    for (int i = 0; i < nRepeats; ++i)
        testbed::InjectKey(vk, false);
    testbed::InjectKey(vk, true);
    // The host's thread has handled the press once it takes the release, or,
    // when the press put up a window of another thread that shares the
    // host's input (the progress window, owned by the host's window), once
    // that thread took the release: the shared key state says so.
    bool bHandled = testbed::WaitUntil(
        [&] {
            if (seen(true) > upsBefore)
                return true;
            if (seen(false) <= downsBefore)
                return false;
            bool bReleased = false;
            OnUi([&] { bReleased = (::GetKeyState(vk) & 0x8000) == 0; });
            return bReleased;
        },
        timeoutMs);
    for (int i = 2; i >= 0; --i) {
        if (modifiers & (1 << i))
            testbed::InjectKey(mods[i], true);
    }
    EXPECT_TRUE(UiSeesModifiers(0));
    return bHandled;
}

void HostBed::Type(WORD vk, BYTE modifiers, int nRepeats)
{
    EXPECT_TRUE(TypeOnce(vk, modifiers, nRepeats, 30000)) << "key " << vk << " not handled";
}

// Types a key that nothing acts on and waits until its release has come through to the host's own
// message retrieval. Keys are taken in order, so those typed earlier have left the queue by then.
bool HostBed::Settle(DWORD timeoutMs)
{
    auto count = [&] {
        std::lock_guard<std::mutex> lock(g_Lock);
        return std::count_if(g_HostKeys.begin(), g_HostKeys.end(),
                             [](const SeenKey& k) { return k.vk == kSettleKey && k.bUp; });
    };
    auto before = count();
    // Sent again while it is lost: a window that went may have left the
    // foreground elsewhere after the check.
    const DWORD dwStart = ::GetTickCount();
    // Tries at least once, and a try that has begun is finished, so the call can take longer than
    // timeoutMs. The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to
    // 0x10 is 32 ms.
    do {
        if (TypeOnce(kSettleKey, 0, 0, 2000) && testbed::WaitUntil([&] { return count() > before; }, 2000))
            return true;
    } while (::GetTickCount() - dwStart < timeoutMs);
    return false;
}

} // namespace hostbed

namespace hostbed {

namespace {
constexpr int kProgressMessageId = 1018;
}

PollingThread::PollingThread(std::function<void()> sample) : m_Sample(std::move(sample))
{
    m_hThread = ::CreateThread(nullptr, 0, Run, this, 0, nullptr);
}

// The flag is looked at between two samples, so a sample already running is completed first. The
// wait for it is limited to 10 seconds.
PollingThread::~PollingThread()
{
    ::InterlockedExchange(&m_bStop, 1);
    if (m_hThread) {
        ::WaitForSingleObject(m_hThread, 10000);
        ::CloseHandle(m_hThread);
    }
}

DWORD WINAPI PollingThread::Run(void* p)
{
    auto* self = static_cast<PollingThread*>(p);
    while (!self->m_bStop) {
        self->m_Sample();
        ::Sleep(5);
    }
    return 0;
}

ProgressRecorder::ProgressRecorder() : m_Thread([this] { Sample(); }) {}

std::vector<std::string> ProgressRecorder::Messages()
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Messages;
}

namespace {

std::mutex g_ComputersLock;
std::vector<std::string> g_Computers;
decltype(&::OpenSCManagerA) g_pOpenA = nullptr;
decltype(&::OpenSCManagerW) g_pOpenW = nullptr;

DWORD g_dwActionThread = 0;

void RecordComputer(std::string name)
{
    if (g_dwActionThread && ::GetCurrentThreadId() != g_dwActionThread)
        return;
    // "\\SERVER1" and "SERVER1" name the same computer.
    name.erase(0, std::min(name.find_first_not_of('\\'), name.size()));
    std::lock_guard<std::mutex> lock(g_ComputersLock);
    g_Computers.push_back(name);
}

SC_HANDLE WINAPI RecordingOpenA(LPCSTR pszMachine, LPCSTR pszDatabase, DWORD dwAccess)
{
    RecordComputer(pszMachine ? pszMachine : "");
    return g_pOpenA(pszMachine, pszDatabase, dwAccess);
}

SC_HANDLE WINAPI RecordingOpenW(LPCWSTR pszMachine, LPCWSTR pszDatabase, DWORD dwAccess)
{
    std::string name;
    for (const wchar_t* p = pszMachine; p && *p; ++p)
        name += static_cast<char>(*p);
    RecordComputer(name);
    return g_pOpenW(pszMachine, pszDatabase, dwAccess);
}

} // namespace

struct ComputerRecorder::Patches {
    testbed::ImportPatch a;
    testbed::ImportPatch w;
    explicit Patches(HMODULE hModule)
        : a(hModule, "advapi32.dll", "OpenSCManagerA", reinterpret_cast<const void*>(&RecordingOpenA)),
          w(hModule, "advapi32.dll", "OpenSCManagerW", reinterpret_cast<const void*>(&RecordingOpenW))
    {
    }
};

ComputerRecorder::ComputerRecorder(HMODULE hModule, DWORD dwActionThread) : m_pPatches(new Patches(hModule))
{
    g_dwActionThread = dwActionThread;
    g_pOpenA = m_pPatches->a.active() ? m_pPatches->a.original<decltype(g_pOpenA)>() : nullptr;
    g_pOpenW = m_pPatches->w.active() ? m_pPatches->w.original<decltype(g_pOpenW)>() : nullptr;
    Clear();
}

ComputerRecorder::~ComputerRecorder() { delete m_pPatches; }

bool ComputerRecorder::active() const noexcept { return m_pPatches->a.active() || m_pPatches->w.active(); }

std::vector<std::string> ComputerRecorder::Computers()
{
    std::lock_guard<std::mutex> lock(g_ComputersLock);
    return g_Computers;
}

void ComputerRecorder::Clear()
{
    std::lock_guard<std::mutex> lock(g_ComputersLock);
    g_Computers.clear();
}

HWND FindProgressWindow()
{
    HWND hFound = nullptr;
    for (HWND h = ::FindWindowExA(nullptr, nullptr, testbed::kDialogClass, nullptr); h;
         h = ::FindWindowExA(nullptr, h, testbed::kDialogClass, nullptr)) {
        if (::GetDlgItem(h, kProgressMessageId) && ::IsWindowVisible(h))
            hFound = h;
    }
    return hFound;
}

void ProgressRecorder::Sample()
{
    HWND hFound = FindProgressWindow();
    if (!hFound || hFound == m_hLast)
        return;
    std::string text = testbed::ControlText(hFound, kProgressMessageId);
    if (text.empty())
        return;
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Messages.push_back(text);
    m_hLast = hFound;
}

BoxAnswerer::BoxAnswerer(DWORD dwThreadId) : m_dwThreadId(dwThreadId), m_Thread([this] { Sample(); }) {}

std::vector<std::string> BoxAnswerer::Texts()
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Texts;
}

void BoxAnswerer::Sample()
{
    HWND hBox = testbed::FindTopWindow(testbed::kDialogClass, "Corvel 2.4", m_dwThreadId);
    if (!hBox || hBox == m_hLast)
        return;
    std::string text = testbed::MessageBoxText(hBox);
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        // The lock covers only the list, so Texts() is not held up while the button is pressed.
        m_Texts.push_back(text);
    }
    // Remembered before the press, so that a box still on screen at the next sample is not noted
    // and answered twice.
    m_hLast = hBox;
    testbed::PressButton(hBox, IDOK);
}

} // namespace hostbed
