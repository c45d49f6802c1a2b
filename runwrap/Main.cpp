// The wrapper's two modes, which never mix: started by the service manager
// (no arguments) it hands its one service to the dispatcher, which runs
// ServiceMain on a thread of its own; with arguments it is the command line
// for scripts.
#include "runwrap/Commands.h"
#include "runwrap/ConsoleStreams.h"
#include "runwrap/WrapperService.h"

#include <cstdlib>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    if (__argc > 1) {
        std::vector<std::string> args;
        try {
            args.assign(__argv + 1, __argv + __argc);
        } catch (...) {
            return ERROR_NOT_ENOUGH_MEMORY;
        }
        return static_cast<int>(corvel::runwrap::RunCommand(args));
    }
    char emptyName[] = "";
    SERVICE_TABLE_ENTRYA table[] = {
        {emptyName, corvel::runwrap::ServiceMain},
        {nullptr, nullptr},
    };
    if (!::StartServiceCtrlDispatcherA(table)) {
        DWORD e = ::GetLastError();
        // Started by hand rather than by the service manager.
        if (e == ERROR_FAILED_SERVICE_CONTROLLER_CONNECT)
            corvel::runwrap::ConsoleStreams().Error("runs as a service; runwrap help lists the commands");
        return static_cast<int>(e);
    }
    return 0;
}
