#pragma once
// The command line the application runs with. The program is always named
// by its full path, both as CreateProcess's application name and quoted at
// the head of the command line, so a path with blanks can never be read as a
// shorter program followed by arguments.
#include <windows.h>
#include <string>

namespace corvel::runwrap {

struct LaunchLine {
    std::wstring strProgram;     // full path of the program
    std::wstring strCommandLine; // "program" arguments
    std::wstring strDirectory;   // working folder
};

// Resolves `application` (quoted or not; a bare name is searched for as
// CreateProcess would, ".exe" appended when it has no extension) and builds
// the launch line. 0 or the Win32 error: ERROR_FILE_NOT_FOUND when there is
// no such program, ERROR_INVALID_NAME for a malformed path,
// ERROR_BAD_EXE_FORMAT for a folder.
DWORD BuildLaunchLine(const std::wstring& application, const std::wstring& parameters,
                      const std::wstring& directory, LaunchLine& line);

// The program as the user's prompt finds it, for install and set: a path
// as it stands (against the current folder), a bare name in the current
// folder and then along `searchPath` (the PATH); ".exe" appended when it has
// no extension. 0 with its full path, or ERROR_INVALID_PARAMETER for an empty
// or malformed text, ERROR_FILE_NOT_FOUND or ERROR_BAD_EXE_FORMAT (a folder),
// with `reason`.
DWORD ResolveProgram(const std::wstring& application, const std::wstring& searchPath, std::wstring& fullPath,
                     std::wstring& reason);

// A path without the enclosing quotes and blanks it may be stored with.
std::wstring StripQuotes(const std::wstring& text);

} // namespace corvel::runwrap
