// The wrapper is a process of its own: it has the service manager slot and
// the configuration that the plugin's install code works with (the local
// computer), and never the plugin object.
#include "config/PluginConfig.h"
#include "service/ServiceManager.h"

CServiceManager g_ServiceManager;
CPluginConfig g_Config;
