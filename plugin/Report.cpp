#include "plugin/ServicePlugin.h"

int CServicePlugin::GetFile(char*, char*, int, FsRemoteInfo*) { return 0; }
