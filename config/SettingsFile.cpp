#include "config/PluginConfig.h"

void CPluginConfig::Load() {}
void CPluginConfig::Save() {}
