// The wrapper's two modes, which never mix: started by the service manager
// (no arguments) it hands its one service to the dispatcher, which runs
// ServiceMain on a thread of its own; with arguments it is the command line
// for scripts.
#include "runwrap/Commands.h"
#include "runwrap/ConsoleStreams.h"
#include "runwrap/WrapperService.h"

int wmain(int argc, wchar_t** argv)
{
    if (argc > 1) {
        std::vector<std::wstring> args;
        try {
            args.assign(argv + 1, argv + argc);
        } catch (...) {
            return ERROR_NOT_ENOUGH_MEMORY;
        }
        return static_cast<int>(corvel::runwrap::RunCommand(args));
    }
    wchar_t emptyName[] = L"";
    SERVICE_TABLE_ENTRYW table[] = {
        {emptyName, corvel::runwrap::ServiceMain},
        {nullptr, nullptr},
    };
    if (!::StartServiceCtrlDispatcherW(table)) {
        DWORD e = ::GetLastError();
        // Started by hand rather than by the service manager.
        if (e == ERROR_FAILED_SERVICE_CONTROLLER_CONNECT)
            corvel::runwrap::ConsoleStreams().Error(L"runs as a service; runwrap help lists the commands");
        return static_cast<int>(e);
    }
    return 0;
}
