#pragma once
// What the commands share: the usage lines, the service they act on (which
// must run one of the wrappers: values are never written for someone else's
// program), and its configuration.
#include "platform/Handles.h"
#include "runwrap/ConsoleStreams.h"

#include <string>
#include <vector>

namespace corvel::runwrap {

struct ValueDef;
using Args = std::vector<std::wstring>;

DWORD Install(ConsoleStreams& io, const Args& args);
DWORD Set(ConsoleStreams& io, const Args& args);
DWORD SetEscaped(ConsoleStreams& io, const Args& args);
DWORD Get(ConsoleStreams& io, const Args& args);
DWORD Reset(ConsoleStreams& io, const Args& args);
DWORD Start(ConsoleStreams& io, const Args& args);
DWORD Stop(ConsoleStreams& io, const Args& args);
DWORD Restart(ConsoleStreams& io, const Args& args);
DWORD Status(ConsoleStreams& io, const Args& args);
DWORD Remove(ConsoleStreams& io, const Args& args);
DWORD Dump(ConsoleStreams& io, const Args& args);

// "usage: ..." for `command`; ERROR_INVALID_PARAMETER.
DWORD Usage(ConsoleStreams& io, const wchar_t* command);

// A service of the local computer that runs one of the wrappers.
struct OurService {
    UniqueScHandle hManager;
    UniqueScHandle hService;
};
// Opens `name` with `access` (and SERVICE_QUERY_CONFIG); 0 or the Win32
// error, told on standard error: ERROR_SERVICE_DOES_NOT_EXIST, or
// ERROR_NOT_SUPPORTED for a service of another program.
DWORD OpenOurService(ConsoleStreams& io, const std::wstring& name, DWORD access, OurService& service);

// The service's configuration; 0 or the Win32 error.
DWORD QueryConfig(SC_HANDLE service, std::vector<BYTE>& buffer, QUERY_SERVICE_CONFIGW*& config);

// A service's program path without its quotes and arguments.
std::wstring ProgramOf(const std::wstring& path);

// A Parameters value's data as set takes it, with its registry type; 0,
// ERROR_FILE_NOT_FOUND when it is not set, or the error.
DWORD ReadValueData(const std::wstring& service, const ValueDef& def, Args& data, DWORD& type);

// This program's full path.
std::wstring OwnPath();

} // namespace corvel::runwrap
