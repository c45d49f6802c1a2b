// The module's entry function: records the module and reads the settings at
// attach, writes them at detach. It always reports success.
#include "config/PluginConfig.h"
#include "host/HostWindow.h"
#include "plugin/Globals.h"
#include "plugin/LogonSettings.h"
#include "plugin/ServicePlugin.h"
#include "service/ComputerLogon.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID pvReserved)
{
    try {
        g_Plugin.m_hInstance = hInstance;
        if (dwReason == DLL_PROCESS_ATTACH) {
            RecordModule(hInstance);
            g_Config.Load();
            ConnectLogonsToSettings();
            g_Plugin.m_hHostWnd = FindHostMainWindow();
        } else if (dwReason == DLL_PROCESS_DETACH && !pvReserved) {
            // Unloaded by FreeLibrary: the process goes on, COM and the XML
            // engine still work. When the process is ending (pvReserved set)
            // the other threads are gone and the engine's module may be
            // unloaded already: nothing but memory is touched then, and
            // every change was saved when it was made.
            g_Config.Save();
            // Connections are dropped at the host's unload notice, not here.
            corvel::WipeLogonsInMemory();
        }
    } catch (...) {
    }
    return TRUE;
}
