// The module's entry function: records the module and finds the host's
// window at attach. It always reports success. Nothing here may load a
// library, start COM or wait for another thread: the loader lock is held,
// and a thread that loads a library meanwhile would wait for us while we
// wait for it. The settings are read at the host's first call
// (CPluginConfig::EnsureLoaded) and written by each change as it is made.
#include "host/HostWindow.h"
#include "plugin/Globals.h"
#include "plugin/ServicePlugin.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID)
{
    try {
        g_Plugin.m_hInstance = hInstance;
        if (dwReason == DLL_PROCESS_ATTACH) {
            RecordModule(hInstance);
            g_Plugin.m_hHostWnd = FindHostMainWindow();
        }
    } catch (...) {
    }
    return TRUE;
}
