// The three long-lived objects, in one translation unit so that they are
// built in this order and destroyed in the reverse one.
#include "config/PluginConfig.h"
#include "plugin/ServicePlugin.h"
#include "service/ServiceManager.h"

CServicePlugin g_Plugin;
CServiceManager g_ServiceManager;
CPluginConfig g_Config;
