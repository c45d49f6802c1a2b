// Keystroke benchmark: what the plugin's keyboard hook costs the file
// manager's thread for a key it does not take. The host program shows a
// local folder on the left (with the focus) and the plugin on the right; each
// key goes through SendInput, and its time runs from the injection until the
// host's thread has dispatched the key's release. Rounds alternate between
// the plugin loaded (its hook and window procedure in place) and unloaded
// (the same windows, no hook), so both are measured in one run; a third
// phase times a hook that does nothing but hand the key on, the floor that
// any keyboard hook pays on the platform.
//   keybench [keys per round [rounds]]    defaults: 500 keys, 4 rounds
#include "hostapp/HostFrame.h"
#include "platform/Text.h"
#include "support/InjectedKeys.h"

#include <objbase.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

double NowUs()
{
    static LARGE_INTEGER s_frequency = [] {
        LARGE_INTEGER f;
        ::QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER t;
    ::QueryPerformanceCounter(&t);
    return 1e6 * static_cast<double>(t.QuadPart) / static_cast<double>(s_frequency.QuadPart);
}

struct Host {
    CHostFrame frame;
    std::string module;
    std::string folder;
    HANDLE hReady = nullptr;
    HANDLE hKeyDone = nullptr;
    bool bCreated = false;
};

constexpr UINT kRunOnHost = WM_APP + 11;

DWORD WINAPI HostThread(void* p)
{
    auto* host = static_cast<Host*>(p);
    HRESULT hrCom = ::CoInitialize(nullptr);
    host->bCreated = host->frame.Create(corvel::AnsiToWide(host->module), L"\\", corvel::AnsiToWide(host->folder));
    ::SetEvent(host->hReady);
    MSG msg;
    while (host->bCreated && ::GetMessageA(&msg, nullptr, 0, 0) > 0) {
        if (msg.message == kRunOnHost && !msg.hwnd) {
            (*reinterpret_cast<void (*)(Host*)>(msg.lParam))(host);
            ::SetEvent(host->hReady);
            continue;
        }
        ::TranslateMessage(&msg);
        ::DispatchMessageA(&msg);
        if (msg.message == WM_KEYUP && msg.hwnd == host->frame.Left().m_hList)
            ::SetEvent(host->hKeyDone);
    }
    host->frame.Close();
    if (SUCCEEDED(hrCom))
        ::CoUninitialize();
    return 0;
}

void RunOnHost(Host& host, DWORD dwThread, void (*work)(Host*))
{
    ::ResetEvent(host.hReady);
    ::PostThreadMessageA(dwThread, kRunOnHost, 0, reinterpret_cast<LPARAM>(work));
    ::WaitForSingleObject(host.hReady, 30000);
}

void FocusLeft(Host* host)
{
    ::SetForegroundWindow(host->frame.m_hWnd);
    host->frame.Left().Focus();
}

void LoadPlugin(Host* host)
{
    host->frame.m_Plugin.Load(corvel::AnsiToWide(host->module).c_str());
    host->frame.Right().Reread();
    FocusLeft(host);
}

void UnloadPlugin(Host* host)
{
    host->frame.Right().ClearEntries();
    host->frame.m_Plugin.Unload();
    FocusLeft(host);
}

// The floor any keyboard hook pays: one that only hands the key on.
HHOOK g_hChainOnly = nullptr;
LRESULT CALLBACK ChainOnly(int nCode, WPARAM wParam, LPARAM lParam)
{
    return ::CallNextHookEx(g_hChainOnly, nCode, wParam, lParam);
}

void InstallChainOnly(Host*) { g_hChainOnly = ::SetWindowsHookExA(WH_KEYBOARD, ChainOnly, nullptr, ::GetCurrentThreadId()); }

void RemoveChainOnly(Host*)
{
    ::UnhookWindowsHookEx(g_hChainOnly);
    g_hChainOnly = nullptr;
}


// Times `count` keys (down and up arrows in turn); false when one was lost.
bool TimeKeys(Host& host, int count, std::vector<double>& times)
{
    for (int i = 0; i < count; ++i) {
        WORD vk = i % 2 ? VK_UP : VK_DOWN;
        ::ResetEvent(host.hKeyDone);
        double t0 = NowUs();
        testbed::InjectKey(vk, false);
        testbed::InjectKey(vk, true);
        if (::WaitForSingleObject(host.hKeyDone, 5000) != WAIT_OBJECT_0)
            return false;
        times.push_back(NowUs() - t0);
    }
    return true;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

std::string Folder(const char* path)
{
    std::string s = path;
    return s.substr(0, s.find_last_of('\\') + 1);
}

} // namespace

int main(int argc, char** argv)
{
    int keys = argc > 1 ? std::atoi(argv[1]) : 500;
    int rounds = argc > 2 ? std::atoi(argv[2]) : 4;
    if (keys <= 0 || rounds <= 0) {
        std::fprintf(stderr, "usage: keybench [keys per round [rounds]]\n");
        return 2;
    }
    char self[MAX_PATH] = {};
    ::GetModuleFileNameA(nullptr, self, MAX_PATH);
    const std::string bin = Folder(self);
    const char* moduleName = sizeof(void*) == 8 ? "Corvel.wfx64" : "Corvel.wfx";

    // A copy of its own, so that the settings it writes at unload land beside
    // the copy, not beside the build's module.
    char temp[MAX_PATH] = {};
    ::GetTempPathA(MAX_PATH, temp);
    std::string work = std::string(temp) + "corvel-keybench\\";
    ::CreateDirectoryA(work.c_str(), nullptr);
    Host host;
    host.module = work + moduleName;
    host.folder = bin;
    if (!::CopyFileA((bin + moduleName).c_str(), host.module.c_str(), FALSE)) {
        std::fprintf(stderr, "cannot copy %s%s (error %lu)\n", bin.c_str(), moduleName, ::GetLastError());
        return 2;
    }
    host.hReady = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
    host.hKeyDone = ::CreateEventA(nullptr, FALSE, FALSE, nullptr);
    DWORD dwThread = 0;
    HANDLE hThread = ::CreateThread(nullptr, 0, HostThread, &host, 0, &dwThread);
    ::WaitForSingleObject(host.hReady, 30000);
    if (!host.bCreated) {
        std::fprintf(stderr, "the host program did not start with %s\n", host.module.c_str());
        return 2;
    }
    RunOnHost(host, dwThread, FocusLeft);

    std::vector<double> with, without, chainOnly;
    bool ok = TimeKeys(host, 50, with); // warm-up, not counted
    with.clear();
    for (int r = 0; ok && r < rounds; ++r) {
        ok = TimeKeys(host, keys, with);
        RunOnHost(host, dwThread, UnloadPlugin);
        ok = ok && TimeKeys(host, keys, without);
        RunOnHost(host, dwThread, InstallChainOnly);
        ok = ok && TimeKeys(host, keys, chainOnly);
        RunOnHost(host, dwThread, RemoveChainOnly);
        RunOnHost(host, dwThread, LoadPlugin);
    }
    ::PostMessageA(host.frame.m_hWnd, WM_CLOSE, 0, 0);
    ::WaitForSingleObject(hThread, 30000);
    ::CloseHandle(hThread);
    ::DeleteFileA(host.module.c_str());
    ::DeleteFileA((work + "corvel.cfg").c_str());
    ::RemoveDirectoryA(work.c_str());
    if (!ok) {
        std::fprintf(stderr, "a keystroke did not reach the host program (no keyboard focus?)\n");
        return 1;
    }
    double mWith = Median(with), mWithout = Median(without), mChainOnly = Median(chainOnly);
    std::printf("keystroke in a local panel, median of %zu: %.1f us with the plugin's hook, %.1f us without,"
                " %.1f us with a hook that only hands keys on\n",
                with.size(), mWith, mWithout, mChainOnly);
    std::printf("ratio: %.2f (goal: at most 1.1)\n", mWithout > 0 ? mWith / mWithout : 0.0);
    return 0;
}
