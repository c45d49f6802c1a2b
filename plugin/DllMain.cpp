// The module's entry function: records the module and finds the host's
// window at attach. It always reports success. Nothing here may load a
// library, start COM or wait for another thread: the loader lock is held,
// and a thread that loads a library meanwhile would wait for us while we
// wait for it. The settings are read at the host's first call
// (CPluginConfig::EnsureLoaded) and written by each change as it is made.
#include "config/PluginConfig.h"
#include "host/HostWindow.h"
#include "plugin/Globals.h"
#include "plugin/LogonSettings.h"
#include "plugin/ServicePlugin.h"
#include "service/ComputerLogon.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID)
{
    try {
        g_Plugin.m_hInstance = hInstance;
        if (dwReason == DLL_PROCESS_ATTACH) {
            RecordModule(hInstance);
            // The user names of the settings reach the connections once the
            // settings are read (at the host's first call, not here).
            g_Config.m_pOnLoaded = ConnectLogonsToSettings;
            g_Plugin.m_hHostWnd = FindHostMainWindow();
        } else if (dwReason == DLL_PROCESS_DETACH) {
            // Memory only: the connections were dropped at the host's unload
            // notice.
            corvel::WipeLogonsInMemory();
        }
    } catch (...) {
    }
    return TRUE;
}
