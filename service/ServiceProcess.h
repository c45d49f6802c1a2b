#pragma once
// The process a service runs in, and ending it: the last resort for a
// service stuck in a pending state. Processes can only be reached on the
// computer this module runs on: a process id of another computer's service
// names some unrelated local process, so callers never pass one here.
#include <windows.h>

// The process the service runs in now; 0 when it has none, or when the
// system cannot say (Windows NT 4.0 has no QueryServiceStatusEx).
DWORD ServiceProcessId(SC_HANDLE hManager, const wchar_t* pszName);

// Ends the process `dwProcessId` if it is still the process of that service,
// and waits (bounded) until it has ended: 0, or an error code; the error of
// ERROR_SERVICE_NOT_ACTIVE when the service no longer runs in that process
// (it stopped, or runs in another one since the caller asked).
DWORD EndServiceProcess(SC_HANDLE hManager, const wchar_t* pszName, DWORD dwProcessId);
