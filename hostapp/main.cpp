// The host program: shows a file-system plugin in two panels the way the
// file manager does, so that the plugin can be tried without it.
//   corvelhost [--ansi] [--filter SPEC] [--screenshot FILE.png] [module [plugin folder [local folder]]]
// The module defaults to the plugin beside the program, the plugin folder to
// its root, the local folder to the current one. The plugin is called
// through its UTF-16 entry points where it has them, as the file manager
// does; --ansi calls the 8-bit ones, as older versions did. --filter shows
// only the files SPEC matches ("*.exe", "*.txt;*.log"; folders always), as
// the file manager's filter does, and the captions name it. With
// --screenshot the program saves a picture of its window once it has been
// drawn, and ends.
#include "hostapp/HostFrame.h"
#include "hostapp/Screenshot.h"

#include <objbase.h>
#include <shellapi.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

namespace {

std::wstring ProgramFolder()
{
    wchar_t path[MAX_PATH] = {};
    DWORD n = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH)
        return {};
    wchar_t* slash = std::wcsrchr(path, L'\\');
    return std::wstring(path, slash ? static_cast<size_t>(slash - path + 1) : 0);
}

std::wstring CurrentFolder()
{
    wchar_t path[MAX_PATH] = {};
    DWORD n = ::GetCurrentDirectoryW(MAX_PATH, path);
    return n && n < MAX_PATH ? path : L"C:\\";
}

// The command line's words in UTF-16, whatever the code page.
std::vector<std::wstring> Arguments()
{
    std::vector<std::wstring> words;
    int argc = 0;
    if (wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc)) {
        for (int i = 1; i < argc; ++i)
            words.emplace_back(argv[i]);
        ::LocalFree(argv);
    }
    return words;
}

} // namespace

int main()
{
    std::vector<std::wstring> args = Arguments();
    std::wstring screenshot;
    std::wstring filter;
    bool bAnsi = false;
    size_t first = 0;
    for (bool bOption = true; bOption && first < args.size();) {
        bOption = false;
        if (args[first] == L"--ansi") {
            bAnsi = true;
            ++first;
            bOption = true;
        } else if (args[first] == L"--filter" && first + 1 < args.size()) {
            filter = args[first + 1];
            first += 2;
            bOption = true;
        } else if (args[first] == L"--screenshot" && first + 1 < args.size()) {
            screenshot = args[first + 1];
            first += 2;
            bOption = true;
        }
    }
    auto arg = [&](size_t i) -> const std::wstring* { return first + i < args.size() ? &args[first + i] : nullptr; };
    std::wstring module = arg(0) ? *arg(0) : ProgramFolder() + (sizeof(void*) == 8 ? L"Corvel.wfx64" : L"Corvel.wfx");
    std::wstring pluginFolder = arg(1) ? *arg(1) : L"\\";
    std::wstring localFolder = arg(2) ? *arg(2) : CurrentFolder();

    // The plugin relies on the host thread having initialised COM.
    HRESULT hrCom = ::CoInitialize(nullptr);
    CHostFrame frame;
    if (!frame.Create(module, pluginFolder, localFolder, SW_SHOW, bAnsi)) {
        DWORD dwError = ::GetLastError();
        std::wstring text = L"Cannot load " + module + L" (error " + std::to_wstring(dwError) + L").";
        std::fwprintf(stderr, L"%ls\n", text.c_str());
        ::MessageBoxW(nullptr, text.c_str(), L"Corvel host", MB_ICONERROR | MB_OK);
        if (SUCCEEDED(hrCom))
            ::CoUninitialize();
        return 2;
    }
    if (!filter.empty())
        frame.SetFilter(filter);
    constexpr UINT_PTR kScreenshotTimer = 1;
    if (!screenshot.empty())
        ::SetTimer(nullptr, kScreenshotTimer, 1500, nullptr);
    int status = 0;
    MSG msg;
    while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (msg.message == WM_TIMER && msg.hwnd == nullptr && !screenshot.empty()) {
            // Drawn by now: the listing and its icons came before the timer.
            ::RedrawWindow(frame.m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
            if (SaveWindowPng(frame.m_hWnd, screenshot)) {
                std::fwprintf(stdout, L"%ls\n", screenshot.c_str());
            } else {
                std::fwprintf(stderr, L"cannot save %ls\n", screenshot.c_str());
                status = 1;
            }
            std::fflush(stdout);
            screenshot.clear();
            frame.Close();
            continue;
        }
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
    // The plugin writes its settings as it is unloaded, through COM.
    frame.Close();
    if (SUCCEEDED(hrCom))
        ::CoUninitialize();
    return status;
}
