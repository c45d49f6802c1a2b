// The host program: shows a file-system plugin in two panels the way the
// file manager does, so that the plugin can be tried without it.
//   corvelhost [--screenshot FILE.png] [module [plugin folder [local folder]]]
// The module defaults to the plugin beside the program, the plugin folder to
// its root, the local folder to the current one. With --screenshot the
// program saves a picture of its window once it has been drawn, and ends.
#include "hostapp/HostFrame.h"
#include "hostapp/Screenshot.h"

#include <objbase.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

std::string ProgramFolder()
{
    char path[MAX_PATH] = {};
    DWORD n = ::GetModuleFileNameA(nullptr, path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH)
        return {};
    char* slash = std::strrchr(path, '\\');
    return std::string(path, slash ? static_cast<size_t>(slash - path + 1) : 0);
}

std::string CurrentFolder()
{
    char path[MAX_PATH] = {};
    DWORD n = ::GetCurrentDirectoryA(MAX_PATH, path);
    return n && n < MAX_PATH ? path : "C:\\";
}

} // namespace

int main(int argc, char** argv)
{
    std::string screenshot;
    int first = 1;
    if (argc > 2 && std::strcmp(argv[1], "--screenshot") == 0) {
        screenshot = argv[2];
        first = 3;
    }
    auto arg = [&](int i) -> const char* { return first + i < argc ? argv[first + i] : nullptr; };
    std::string module = arg(0) ? arg(0) : ProgramFolder() + (sizeof(void*) == 8 ? "Corvel.wfx64" : "Corvel.wfx");
    std::string pluginFolder = arg(1) ? arg(1) : "\\";
    std::string localFolder = arg(2) ? arg(2) : CurrentFolder();

    // The plugin relies on the host thread having initialised COM.
    HRESULT hrCom = ::CoInitialize(nullptr);
    CHostFrame frame;
    if (!frame.Create(module, pluginFolder, localFolder)) {
        DWORD dwError = ::GetLastError();
        char text[MAX_PATH + 64];
        std::snprintf(text, sizeof(text), "Cannot load %s (error %lu).", module.c_str(), dwError);
        std::fprintf(stderr, "%s\n", text);
        ::MessageBoxA(nullptr, text, "Corvel host", MB_ICONERROR | MB_OK);
        if (SUCCEEDED(hrCom))
            ::CoUninitialize();
        return 2;
    }
    constexpr UINT_PTR kScreenshotTimer = 1;
    if (!screenshot.empty())
        ::SetTimer(nullptr, kScreenshotTimer, 1500, nullptr);
    int status = 0;
    MSG msg;
    while (::GetMessageA(&msg, nullptr, 0, 0) > 0) {
        if (msg.message == WM_TIMER && msg.hwnd == nullptr && !screenshot.empty()) {
            // Drawn by now: the listing and its icons came before the timer.
            ::RedrawWindow(frame.m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
            if (SaveWindowPng(frame.m_hWnd, screenshot)) {
                std::printf("%s\n", screenshot.c_str());
            } else {
                std::fprintf(stderr, "cannot save %s\n", screenshot.c_str());
                status = 1;
            }
            std::fflush(stdout);
            screenshot.clear();
            frame.Close();
            continue;
        }
        ::TranslateMessage(&msg);
        ::DispatchMessageA(&msg);
    }
    // The plugin writes its settings as it is unloaded, through COM.
    frame.Close();
    if (SUCCEEDED(hrCom))
        ::CoUninitialize();
    return status;
}
