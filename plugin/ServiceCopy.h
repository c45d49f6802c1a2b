#pragma once
// A definition made real on a computer: the checks a copy makes on its
// target before anything is created, then the service created or changed.
#include "plugin/CopyBatch.h"
#include "service/ServiceDefinition.h"

#include <windows.h>

// The host's result: FS_FILE_OK; FS_FILE_EXISTS when the service exists and
// `bOverwrite` is false (nothing changed); an error result after a message
// box owned by `hOwner` saying why; FS_FILE_USERABORT when the password was
// not given.
int CopyDefinitionTo(corvel::ServiceDefinition definition, const wchar_t* pszComputer, bool bOverwrite, HWND hOwner,
                     CCopyBatch& batch);

// The folder of a command line's program, and what follows the program.
void SplitProgram(const std::wstring& commandLine, std::wstring& program, std::wstring& rest);
