// An application for the service wrapper's tests.
//   testapp MARKER [--child] [--window] [--no-ctrl] [--no-close] [--exit CODE] [--delay MS]
// Writes MARKER with its pid, its own path and its working folder (one per
// line), then waits until it is told to end: Ctrl+C (unless --no-ctrl) or
// WM_CLOSE to its hidden top-level window (--window; ignored with
// --no-close). Ending so, it writes MARKER.end with "ctrl-c" or "close".
// --exit ends it by itself after --delay ms with that code, writing "exit".
// --child first starts a copy of itself, with MARKER.child and the same
// window and ignore options, and writes MARKER only once MARKER.child exists. Without --exit it ends itself after a minute,
// so that nothing outlives a broken test for long.
#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr DWORD kLifetimeMs = 60000;
constexpr int kLifetimeExitCode = 99;

struct Options {
    std::string strMarker;
    bool bChild = false;
    bool bWindow = false;
    bool bIgnoreCtrl = false;
    bool bIgnoreClose = false;
    bool bExit = false;
    int nExitCode = 0;
    DWORD dwDelayMs = 0;
};

Options g_options;
HANDLE g_hEnd = nullptr;
std::atomic<const char*> g_reason{nullptr};

void EndWith(const char* reason)
{
    const char* expected = nullptr;
    if (g_reason.compare_exchange_strong(expected, reason))
        ::SetEvent(g_hEnd);
}

// Written whole under another name first, so a reader never sees a part.
void WriteFileAtomically(const std::string& path, const std::string& text)
{
    std::string temp = path + ".tmp";
    HANDLE file = ::CreateFileA(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    DWORD written = 0;
    ::WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    ::CloseHandle(file);
    ::MoveFileExA(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
}

std::string ModulePath()
{
    char path[MAX_PATH] = {};
    ::GetModuleFileNameA(nullptr, path, MAX_PATH);
    return path;
}

std::string CurrentFolder()
{
    char path[MAX_PATH] = {};
    ::GetCurrentDirectoryA(MAX_PATH, path);
    return path;
}

bool FileExists(const std::string& path) { return ::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

void StartChild()
{
    std::string module = ModulePath();
    std::string commandLine = '"' + module + "\" \"" + g_options.strMarker + ".child\"";
    if (g_options.bWindow)
        commandLine += " --window";
    if (g_options.bIgnoreCtrl)
        commandLine += " --no-ctrl";
    if (g_options.bIgnoreClose)
        commandLine += " --no-close";
    STARTUPINFOA startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info{};
    if (::CreateProcessA(module.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                         &info)) {
        ::CloseHandle(info.hThread);
        // Until the child has written its marker, or has died.
        std::string childMarker = g_options.strMarker + ".child";
        for (DWORD start = ::GetTickCount(); !FileExists(childMarker) && ::GetTickCount() - start < 10000;) {
            if (::WaitForSingleObject(info.hProcess, 10) != WAIT_TIMEOUT)
                break;
        }
        ::CloseHandle(info.hProcess);
    }
}

BOOL WINAPI CtrlHandler(DWORD)
{
    if (!g_options.bIgnoreCtrl)
        EndWith("ctrl-c");
    return TRUE;
}

LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_CLOSE) {
        if (!g_options.bIgnoreClose)
            EndWith("close");
        return 0;
    }
    return ::DefWindowProcA(hwnd, message, wParam, lParam);
}

HWND CreateHiddenWindow()
{
    WNDCLASSA wc{};
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = ::GetModuleHandleA(nullptr);
    wc.lpszClassName = "CorvelTestApp";
    ::RegisterClassA(&wc);
    return ::CreateWindowExA(0, wc.lpszClassName, "testapp", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                             wc.hInstance, nullptr);
}

bool ParseOptions(int argc, char** argv)
{
    if (argc < 2)
        return false;
    g_options.strMarker = argv[1];
    for (int i = 2; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--child"))
            g_options.bChild = true;
        else if (!std::strcmp(argv[i], "--window"))
            g_options.bWindow = true;
        else if (!std::strcmp(argv[i], "--no-ctrl"))
            g_options.bIgnoreCtrl = true;
        else if (!std::strcmp(argv[i], "--no-close"))
            g_options.bIgnoreClose = true;
        else if (!std::strcmp(argv[i], "--exit") && i + 1 < argc) {
            g_options.bExit = true;
            g_options.nExitCode = std::atoi(argv[++i]);
        } else if (!std::strcmp(argv[i], "--delay") && i + 1 < argc)
            g_options.dwDelayMs = static_cast<DWORD>(std::atoi(argv[++i]));
        else
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (!ParseOptions(argc, argv))
        return 2;
    g_hEnd = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
    ::SetConsoleCtrlHandler(CtrlHandler, TRUE);
    HWND window = g_options.bWindow ? CreateHiddenWindow() : nullptr;
    if (g_options.bChild)
        StartChild();
    WriteFileAtomically(g_options.strMarker, std::to_string(::GetCurrentProcessId()) + "\n" + ModulePath() + "\n" +
                                                 CurrentFolder() + "\n");

    DWORD start = ::GetTickCount();
    DWORD limit = g_options.bExit ? g_options.dwDelayMs : kLifetimeMs;
    for (;;) {
        DWORD elapsed = ::GetTickCount() - start;
        DWORD remaining = elapsed < limit ? limit - elapsed : 0;
        DWORD woke = ::MsgWaitForMultipleObjects(1, &g_hEnd, FALSE, remaining, QS_ALLINPUT);
        if (woke == WAIT_OBJECT_0) {
            WriteFileAtomically(g_options.strMarker + ".end", g_reason.load());
            return 0;
        }
        if (woke == WAIT_OBJECT_0 + 1) {
            MSG msg;
            while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
                ::DispatchMessageA(&msg);
            continue;
        }
        break;
    }
    if (window)
        ::DestroyWindow(window);
    if (!g_options.bExit)
        return kLifetimeExitCode;
    WriteFileAtomically(g_options.strMarker + ".end", "exit");
    return g_options.nExitCode;
}
