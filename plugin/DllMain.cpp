// The module's entry function: records the module and reads the settings at
// attach, writes them at detach. It always reports success.
#include "config/PluginConfig.h"
#include "plugin/Globals.h"
#include "plugin/ServicePlugin.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID)
{
    try {
        g_Plugin.m_hInstance = hInstance;
        if (dwReason == DLL_PROCESS_ATTACH) {
            RecordModule(hInstance);
            g_Config.Load();
            g_Plugin.m_hHostWnd = ::FindWindowA("TTOTAL_CMD", nullptr);
        } else if (dwReason == DLL_PROCESS_DETACH) {
            g_Config.Save();
        }
    } catch (...) {
    }
    return TRUE;
}
