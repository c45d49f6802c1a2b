#pragma once
// Where the test programs find what they test: everything lies in one folder.
#include <windows.h>
#include <string>

namespace testbed {

// The folder of the running test program, ending in a backslash.
std::string BinFolder();
// The plugin module of this build (Corvel.wfx or Corvel.wfx64).
std::string ModulePath();
// A program of the test bed, by its base name ("testsvc").
std::string ProgramPath(const char* name);

} // namespace testbed
