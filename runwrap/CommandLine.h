#pragma once
// The command line the application runs with. The program is always named
// by its full path, both as CreateProcess's application name and quoted at
// the head of the command line, so a path with blanks can never be read as a
// shorter program followed by arguments.
#include <windows.h>
#include <string>

namespace corvel::runwrap {

struct LaunchLine {
    std::string strProgram;     // full path of the program
    std::string strCommandLine; // "program" arguments
    std::string strDirectory;   // working folder
};

// Resolves `application` (quoted or not; a bare name is searched for as
// CreateProcess would, ".exe" appended when it has no extension) and builds
// the launch line. 0 or the Win32 error: ERROR_FILE_NOT_FOUND when there is
// no such program, ERROR_INVALID_NAME for a malformed path.
DWORD BuildLaunchLine(const std::string& application, const std::string& parameters,
                      const std::string& directory, LaunchLine& line);

} // namespace corvel::runwrap
