#pragma once
// The host program's window with a private copy of the plugin, run on a
// thread of its own as the file manager's user-interface thread, and typed
// into with injected keystrokes (only those reach keyboard hooks under Wine).
#include "hostapp/HostFrame.h"
#include "support/TempFolder.h"

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace hostbed {

struct HostSettings {
    bool sameKey = false;
    bool addExtension = false;
    WORD hkStart = VK_F5;
    WORD hkStop = VK_F6;
    WORD hkRestart = VK_F8;
    std::vector<std::string> computers;
    // A folder of the plugin for the left panel too ("\\SERVER1"); empty: the
    // bed's own local folder.
    std::string leftPluginPath;
    // The plugin called through its 8-bit entry points, as older hosts do.
    bool ansi = false;
};

// The left panel on the remote computer `remote` (listed last), the right one
// on the local computer.
HostSettings TwoComputers(const std::string& remote);

// Shift, Ctrl, Alt as in a hot key's high byte.
enum : BYTE { kShift = 1, kCtrl = 2, kAlt = 4 };

struct SeenKey {
    WPARAM vk;
    bool bUp;
};

class HostBed {
public:
    // `pluginPath`: the folder of the plugin shown on the right; the left
    // panel shows the bed's own folder (module copy and settings).
    explicit HostBed(const HostSettings& settings = {}, const std::string& pluginPath = "\\");
    ~HostBed();
    HostBed(const HostBed&) = delete;
    HostBed& operator=(const HostBed&) = delete;

    bool Ready() const noexcept { return m_bReady; }
    CHostFrame& Frame() noexcept { return m_Frame; }
    HMODULE Module() const noexcept { return m_hModule; }
    const testbed::TempFolder& Folder() const noexcept { return m_Folder; }
    DWORD ThreadId() const noexcept { return m_dwThreadId; }

    // Runs `work` on the host's thread and returns when it has run.
    void OnUi(const std::function<void()>& work);
    // Makes the host window the foreground one, with the focus in `panel`'s
    // list (or in the command line).
    void FocusPanel(CPanel& panel);
    void FocusCommandLine();
    // Marks the entries whose names start with these texts, in the right
    // panel (or the one given), and puts the cursor on the first entry.
    void Mark(const std::vector<std::string>& prefixes);
    void Mark(CPanel& panel, const std::vector<std::string>& prefixes);
    void MarkW(const std::vector<std::wstring>& prefixes);
    void MarkW(CPanel& panel, const std::vector<std::wstring>& prefixes);
    void Reread();

    // The host's rereads (command 540) so far.
    int Rereads();
    // Keys the host's thread took from its queue (what the host got), and
    // keys a hook installed before the plugin's saw.
    std::vector<SeenKey> HostKeys();
    std::vector<SeenKey> EarlierHookKeys();
    void ClearSeen();

    // Presses and releases a key with modifiers held; with `nRepeats`, the
    // key auto-repeats that often before its release. Returns once the
    // host's thread has taken the release (a dialog the key opened may
    // still be up), then lets go of the modifiers.
    void Type(WORD vk, BYTE modifiers = 0, int nRepeats = 0);
    // Types a key nobody takes and waits until the host got it: everything
    // typed before has been handled then. False when the bound ran out.
    bool Settle(DWORD timeoutMs = 30000);

private:
    testbed::TempFolder m_Folder;
    CHostFrame m_Frame;
    HMODULE m_hModule = nullptr;
    HANDLE m_hThread = nullptr;
    DWORD m_dwThreadId = 0;
    HWND m_hInvoker = nullptr;
    bool m_bReady = false;
    HANDLE m_hStarted = nullptr;
    std::string m_strPluginPath;
    std::string m_strLeftPluginPath;
    bool m_bAnsi = false;

    static DWORD WINAPI ThreadMain(void* self);
    void Run();
    bool UiSeesModifiers(BYTE modifiers);
    void EnsureForeground();
    // False when the host's thread did not take the key's release in time.
    bool TypeOnce(WORD vk, BYTE modifiers, int nRepeats, DWORD timeoutMs);
};

// The settings file the plugin copy reads.
std::string SettingsXml(const HostSettings& settings);

} // namespace hostbed

namespace hostbed {

// Runs `sample` every few milliseconds on a thread of its own until it is
// destroyed.
class PollingThread {
public:
    explicit PollingThread(std::function<void()> sample);
    ~PollingThread();
    PollingThread(const PollingThread&) = delete;
    PollingThread& operator=(const PollingThread&) = delete;

private:
    std::function<void()> m_Sample;
    HANDLE m_hThread = nullptr;
    volatile LONG m_bStop = 0;
    static DWORD WINAPI Run(void* self);
};

// Every connection the plugin copy makes to a service manager, recorded at
// its import table with the computer it names (empty: the local one) and
// made for it: Wine's manager answers for any name with the local services.
class ComputerRecorder {
public:
    // `dwActionThread` nonzero: only that thread's connections (the host's,
    // where the actions run) are recorded, not those of the live panels'
    // watches, which connect from threads of their own.
    explicit ComputerRecorder(HMODULE hModule, DWORD dwActionThread = 0);
    ~ComputerRecorder();
    ComputerRecorder(const ComputerRecorder&) = delete;
    ComputerRecorder& operator=(const ComputerRecorder&) = delete;

    bool active() const noexcept;
    std::vector<std::string> Computers();
    void Clear();

private:
    struct Patches;
    Patches* m_pPatches;
};

// The left panel on a remote computer, listed last, the right one on the
// local computer, and the computers the plugin connects to recorded.
class TwoComputerBed : public HostBed {
public:
    explicit TwoComputerBed(const std::string& remote) : HostBed(TwoComputers(remote)), recorder(Module(), ThreadId()) {}
    bool Ready() const noexcept { return HostBed::Ready() && recorder.active(); }
    ComputerRecorder recorder;
};

// The visible progress window of this process, if one is up.
HWND FindProgressWindow();

// Watches the progress windows that come and go and records each one's
// message line ("Starting X", "Stopping X") once.
class ProgressRecorder {
public:
    ProgressRecorder();
    std::vector<std::string> Messages();

private:
    std::mutex m_Lock;
    std::vector<std::string> m_Messages;
    HWND m_hLast = nullptr;
    PollingThread m_Thread;
    void Sample();
};

// The error boxes ("Corvel 2.4") the host's thread shows, each read and
// answered with OK as a user would.
class BoxAnswerer {
public:
    explicit BoxAnswerer(DWORD dwThreadId);
    std::vector<std::string> Texts();

private:
    DWORD m_dwThreadId;
    std::mutex m_Lock;
    std::vector<std::string> m_Texts;
    HWND m_hLast = nullptr;
    PollingThread m_Thread;
    void Sample();
};

} // namespace hostbed
