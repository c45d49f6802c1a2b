// The service process: hands its one service to the service manager's
// dispatcher, which runs ServiceMain on a thread of its own.
#include "runwrap/WrapperService.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    char emptyName[] = "";
    SERVICE_TABLE_ENTRYA table[] = {
        {emptyName, corvel::runwrap::ServiceMain},
        {nullptr, nullptr},
    };
    // Started by hand rather than by the service manager: nothing to run.
    if (!::StartServiceCtrlDispatcherA(table))
        return static_cast<int>(::GetLastError());
    return 0;
}
