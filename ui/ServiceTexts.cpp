#include "ui/ServiceTexts.h"

#include "res/StringIds.h"
#include "ui/Strings.h"

std::wstring StateText(DWORD dwState)
{
    // Any value the service manager does not define is "Unknown".
    DWORD dwLast = IDS_STATE_LAST - IDS_STATE_FIRST;
    return LoadResString(IDS_STATE_FIRST + (dwState <= dwLast ? dwState : 0));
}

std::wstring ErrorControlText(DWORD dwErrorControl)
{
    return dwErrorControl < kErrorControlCount ? LoadResString(IDS_ERROR_CONTROL_FIRST + dwErrorControl)
                                               : std::wstring();
}
