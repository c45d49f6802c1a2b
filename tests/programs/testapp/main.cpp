// An application for the service wrapper's tests.
//   testapp MARKER [--child] [--window] [--no-ctrl] [--no-close] [--exit CODE] [--delay MS]
// Writes MARKER with its pid, its own path and its working folder (one per
// line), then waits until it is told to end: Ctrl+C (unless --no-ctrl) or
// WM_CLOSE to its hidden top-level window (--window; ignored with
// --no-close). Ending so, it writes MARKER.end with "ctrl-c" or "close".
// --exit ends it by itself after --delay ms with that code, writing "exit".
// --child first starts a copy of itself, with MARKER.child, the same window,
// ignore and print options and the standard handles inherited, and writes
// MARKER only once MARKER.child exists. Without --exit it ends itself after a
// minute, so that nothing outlives a broken test for long.
// Output (before MARKER is written):
//   --print N      N lines "out TAG i" to standard output and "err TAG i" to
//                  standard error, alternating (TAG: app or child)
//   --bytes N      N bytes of 100-byte numbered lines (see ExpectedBytes in
//                  the tests) to standard output, or to --to FILE
//                  (--times FILE: then FILE gets the performance counter
//                  before the first byte and after the last, and its rate)
//   --trickle MS   a numbered line to standard output every MS ms while it
//                  waits
// Runs: --runs FILE appends "START END" (GetTickCount) when it ends by
// itself; --delays A,B,... takes the delay of run k (the number of lines in
// FILE before it) in place of --delay. --env A,B writes MARKER.env with a
// line "A=value" per variable ("A!" when it is not set). --echo TEXT (any
// number of times) writes MARKER.args with each TEXT on a line of its own.
// --listen PORT answers connections on 127.0.0.1:PORT (HTTP 200), not while
// the file --mute FILE exists (Listener.cpp).
// Every text it reads or writes is UTF-8, every name it takes any character
// of UTF-16.
#include <windows.h>
#include <shellapi.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

void StartListener(unsigned short port, const std::string& muteFile);

namespace {

std::wstring Wide(const std::string& text)
{
    int n = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(n > 0 ? n : 0, L'\0');
    if (n > 0)
        ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
    return wide;
}

std::string Utf8(const std::wstring& text)
{
    int n = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                  nullptr);
    std::string bytes(n > 0 ? n : 0, '\0');
    if (n > 0)
        ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), n, nullptr,
                              nullptr);
    return bytes;
}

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
    DWORD dwPrintLines = 0;
    unsigned long long qwBytes = 0;
    std::string strBytesFile;
    std::string strTimesFile;
    DWORD dwTrickleMs = 0;
    std::string strRunsFile;
    std::string strDelays;
    std::string strEnv;
    std::string strEcho;
    unsigned short wListenPort = 0;
    std::string strMuteFile;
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
    HANDLE file =
        ::CreateFileW(Wide(temp).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    DWORD written = 0;
    ::WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    ::CloseHandle(file);
    ::MoveFileExW(Wide(temp).c_str(), Wide(path).c_str(), MOVEFILE_REPLACE_EXISTING);
}

std::string ModulePath()
{
    wchar_t path[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    return Utf8(path);
}

std::string CurrentFolder()
{
    wchar_t path[MAX_PATH] = {};
    ::GetCurrentDirectoryW(MAX_PATH, path);
    return Utf8(path);
}

bool FileExists(const std::string& path)
{
    return ::GetFileAttributesW(Wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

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
    if (g_options.dwPrintLines)
        commandLine += " --print " + std::to_string(g_options.dwPrintLines);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info{};
    std::wstring wideLine = Wide(commandLine);
    // As a shell starts a program: it writes where its parent writes.
    if (::CreateProcessW(Wide(module).c_str(), wideLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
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
        else if (!std::strcmp(argv[i], "--print") && i + 1 < argc)
            g_options.dwPrintLines = static_cast<DWORD>(std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--bytes") && i + 1 < argc)
            g_options.qwBytes = std::strtoull(argv[++i], nullptr, 10);
        else if (!std::strcmp(argv[i], "--to") && i + 1 < argc)
            g_options.strBytesFile = argv[++i];
        else if (!std::strcmp(argv[i], "--times") && i + 1 < argc)
            g_options.strTimesFile = argv[++i];
        else if (!std::strcmp(argv[i], "--trickle") && i + 1 < argc)
            g_options.dwTrickleMs = static_cast<DWORD>(std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--runs") && i + 1 < argc)
            g_options.strRunsFile = argv[++i];
        else if (!std::strcmp(argv[i], "--delays") && i + 1 < argc)
            g_options.strDelays = argv[++i];
        else if (!std::strcmp(argv[i], "--env") && i + 1 < argc)
            g_options.strEnv = argv[++i];
        else if (!std::strcmp(argv[i], "--listen") && i + 1 < argc)
            g_options.wListenPort = static_cast<unsigned short>(std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--mute") && i + 1 < argc)
            g_options.strMuteFile = argv[++i];
        else if (!std::strcmp(argv[i], "--echo") && i + 1 < argc)
            g_options.strEcho.append(argv[++i]).append("\n");
        else
            return false;
    }
    return true;
}

void WriteAll(HANDLE handle, const std::string& text)
{
    DWORD written = 0;
    ::WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

void PrintLines(const char* tag)
{
    HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
    HANDLE err = ::GetStdHandle(STD_ERROR_HANDLE);
    for (DWORD i = 0; i < g_options.dwPrintLines; ++i) {
        WriteAll(out, std::string("out ") + tag + " " + std::to_string(i) + "\n");
        WriteAll(err, std::string("err ") + tag + " " + std::to_string(i) + "\n");
    }
}

// Line k: k in 8 digits, a blank, then letters up to 99 bytes and a line
// feed; the last line is cut to the byte count.
void WriteBytes()
{
    HANDLE target = ::GetStdHandle(STD_OUTPUT_HANDLE);
    HANDLE file = nullptr;
    if (!g_options.strBytesFile.empty()) {
        file = ::CreateFileW(Wide(g_options.strBytesFile).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
        target = file;
    }
    constexpr size_t kLinesPerWrite = 640;
    LARGE_INTEGER first{}, last{}, frequency{};
    ::QueryPerformanceCounter(&first);
    std::string block;
    unsigned long long line = 0;
    for (unsigned long long left = g_options.qwBytes; left > 0;) {
        block.clear();
        for (size_t i = 0; i < kLinesPerWrite && block.size() < left; ++i, ++line) {
            char text[101];
            std::snprintf(text, sizeof(text), "%08llu %.90s\n", line,
                          "abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyzabcdefghijkl");
            block.append(text);
        }
        if (block.size() > left)
            block.resize(static_cast<size_t>(left));
        WriteAll(target, block);
        left -= block.size();
    }
    if (file)
        ::CloseHandle(file);
    ::QueryPerformanceCounter(&last);
    ::QueryPerformanceFrequency(&frequency);
    if (!g_options.strTimesFile.empty())
        WriteFileAtomically(g_options.strTimesFile, std::to_string(first.QuadPart) + " " +
                                                        std::to_string(last.QuadPart) + " " +
                                                        std::to_string(frequency.QuadPart) + "\n");
}

// The number of runs before this one, and this run's delay.
DWORD RunIndex()
{
    std::string runs;
    HANDLE file = ::CreateFileW(Wide(g_options.strRunsFile).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 0;
    char buffer[4096];
    DWORD read = 0;
    while (::ReadFile(file, buffer, sizeof(buffer), &read, nullptr) && read > 0)
        runs.append(buffer, read);
    ::CloseHandle(file);
    DWORD lines = 0;
    for (char c : runs)
        lines += c == '\n';
    return lines;
}

DWORD DelayOfRun(DWORD run)
{
    size_t start = 0;
    for (DWORD i = 0; i < run && start != std::string::npos; ++i) {
        start = g_options.strDelays.find(',', start);
        if (start != std::string::npos)
            ++start;
    }
    return start == std::string::npos ? g_options.dwDelayMs
                                      : static_cast<DWORD>(std::atoi(g_options.strDelays.c_str() + start));
}

void AppendRun(DWORD started)
{
    HANDLE file = ::CreateFileW(Wide(g_options.strRunsFile).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    WriteAll(file, std::to_string(started) + " " + std::to_string(::GetTickCount()) + "\n");
    ::CloseHandle(file);
}

void WriteEnvironment()
{
    std::string text;
    for (size_t start = 0; start <= g_options.strEnv.size();) {
        size_t end = g_options.strEnv.find(',', start);
        std::string name = g_options.strEnv.substr(start, end == std::string::npos ? std::string::npos : end - start);
        wchar_t value[1024] = {};
        ::SetLastError(0);
        DWORD n = ::GetEnvironmentVariableW(Wide(name).c_str(), value, 1024);
        text += n == 0 && ::GetLastError() == ERROR_ENVVAR_NOT_FOUND ? name + "!\n"
                                                                     : name + "=" + Utf8(value) + "\n";
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    WriteFileAtomically(g_options.strMarker + ".env", text);
}

} // namespace

int main()
{
    // The arguments as UTF-16, whatever the code page.
    int argc = 0;
    wchar_t** wideArgv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
    if (!wideArgv)
        return 2;
    std::vector<std::string> args;
    for (int i = 0; i < argc; ++i)
        args.push_back(Utf8(wideArgv[i]));
    ::LocalFree(wideArgv);
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    if (!ParseOptions(argc, argv.data()))
        return 2;
    g_hEnd = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
    ::SetConsoleCtrlHandler(CtrlHandler, TRUE);
    HWND window = g_options.bWindow ? CreateHiddenWindow() : nullptr;
    // Before any output, so that a health check passes while it writes.
    if (g_options.wListenPort)
        StartListener(g_options.wListenPort, g_options.strMuteFile);
    const DWORD started = ::GetTickCount();
    if (!g_options.strRunsFile.empty())
        g_options.dwDelayMs = DelayOfRun(RunIndex());
    if (g_options.bChild)
        StartChild();
    if (g_options.dwPrintLines)
        PrintLines(g_options.strMarker.size() > 6 &&
                           g_options.strMarker.compare(g_options.strMarker.size() - 6, 6, ".child") == 0
                       ? "child"
                       : "app");
    if (g_options.qwBytes)
        WriteBytes();
    if (!g_options.strEnv.empty())
        WriteEnvironment();
    if (!g_options.strEcho.empty())
        WriteFileAtomically(g_options.strMarker + ".args", g_options.strEcho);
    WriteFileAtomically(g_options.strMarker, std::to_string(::GetCurrentProcessId()) + "\n" + ModulePath() + "\n" +
                                                 CurrentFolder() + "\n");

    DWORD start = ::GetTickCount();
    DWORD limit = g_options.bExit ? g_options.dwDelayMs : kLifetimeMs;
    for (DWORD trickled = 0;;) {
        DWORD elapsed = ::GetTickCount() - start;
        DWORD remaining = elapsed < limit ? limit - elapsed : 0;
        if (g_options.dwTrickleMs) {
            if (elapsed / g_options.dwTrickleMs >= trickled)
                WriteAll(::GetStdHandle(STD_OUTPUT_HANDLE), "line " + std::to_string(trickled++) + "\n");
            remaining = remaining < g_options.dwTrickleMs ? remaining : g_options.dwTrickleMs;
        }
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
        if (woke != WAIT_TIMEOUT || ::GetTickCount() - start >= limit)
            break;
    }
    if (window)
        ::DestroyWindow(window);
    if (!g_options.bExit)
        return kLifetimeExitCode;
    WriteFileAtomically(g_options.strMarker + ".end", "exit");
    if (!g_options.strRunsFile.empty())
        AppendRun(started);
    return g_options.nExitCode;
}
