// Execute verbs and folder removal come with the property sheet.
#include "plugin/ServicePlugin.h"

int CServicePlugin::ExecuteFile(HWND, char*, char*) { return 0; }
BOOL CServicePlugin::RemoveDir(char*) { return FALSE; }
