#pragma once
// The 32-bit wrapper on 64-bit Windows: file system redirection would show it
// SysWOW64 in place of System32, so that it ran a 32-bit copy of a program,
// or found none, where the user named the 64-bit one. It is turned off for
// the calling thread around each program search, file open and process
// start, and back on afterwards (the wrapper's own DLLs load with it on).
// Nothing happens in the 64-bit wrapper or on 32-bit Windows. The switch
// (Windows XP x64 and later) is looked up at run time.
#include <windows.h>

namespace corvel::runwrap {

class RedirectionOff {
public:
    RedirectionOff() noexcept;
    ~RedirectionOff();
    RedirectionOff(const RedirectionOff&) = delete;
    RedirectionOff& operator=(const RedirectionOff&) = delete;

private:
    void* m_pOld = nullptr;
    bool m_bOff = false;
    BOOL(WINAPI* m_pfnRevert)(void*) = nullptr;
};

// True in the 32-bit wrapper on 64-bit Windows.
bool RunsUnderWow64() noexcept;

} // namespace corvel::runwrap
