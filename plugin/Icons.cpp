#include "plugin/ServicePlugin.h"

int CServicePlugin::Init(int, FsProgressProc, FsLogProc, FsRequestProc) { return 0; }
int CServicePlugin::ExtractCustomIcon(char*, int, HICON*) { return 0; }
