#pragma once
// The risks of a service's command line: an unquoted program name with a
// blank in it, and a program file or folder that others may write.
#include "plugin/ImagePath.h"

#include <string>
#include <string_view>

namespace corvel {

// The file process creation tries first for an unquoted command line whose
// program name holds a blank (C:\Program.exe for C:\Program Files\A\a.exe),
// empty when the line is quoted or no blank comes before the program's
// name. The program is `resolved` (the file the line runs, as the service's
// computer names it, empty when unknown) or, past it, the first name ending
// in ".exe": a file planted at an earlier candidate is what the line runs.
std::wstring UnquotedFirstTry(std::wstring_view commandLine, const ComputerEnvironment& environment,
                              const std::wstring& resolved);

// What the access lists of a program file and its folder say.
struct ProgramAccess {
    DWORD dwError = 0;     // why a list could not be read; 0 when both were
    bool bWritable = false; // an account that should not may write or replace it
};
// `reached`: the program as this computer reaches it (\\HOST\C$\... for
// another computer's).
ProgramAccess ReadProgramAccess(const std::wstring& reached);

} // namespace corvel
