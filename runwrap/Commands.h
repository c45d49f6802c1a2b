#pragma once
// The command line for scripts, in the style of sc:
//   runwrap install NAME PATH [ARGS...]   runwrap set NAME VALUE DATA...
//   runwrap get NAME VALUE                 runwrap reset NAME VALUE
//   runwrap remove NAME [confirm]          runwrap status NAME
//   runwrap help [COMMAND]
// 0 on success, the Win32 error otherwise, with one line on standard error.
#include <windows.h>
#include <string>
#include <vector>

namespace corvel::runwrap {

DWORD RunCommand(const std::vector<std::string>& args);

// One argument as a program's C runtime splits its command line back:
// quoted when it holds a blank, a tab or a quote (or is empty), inner quotes
// and the backslashes before them escaped.
std::string QuoteArgument(const std::string& arg);

} // namespace corvel::runwrap
