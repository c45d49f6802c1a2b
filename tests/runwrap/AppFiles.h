#pragma once
// The files the test application leaves: a marker with its pid, its path and
// its working folder, and a second one telling how it ended.
#include "platform/Handles.h"
#include "runwrap/Utf8.h"

#include <optional>
#include <string>

namespace wraptest {

// Test texts are UTF-8 in the sources; the wrapper speaks UTF-16.
inline std::wstring W(const std::string& text) { return corvel::runwrap::FromUtf8(text); }
inline std::string U8(const std::wstring& text) { return corvel::runwrap::Utf8(text); }

struct AppMarker {
    DWORD dwPid = 0;
    std::string strModule;
    std::string strFolder;
};

// Paths are UTF-8 here, as the test application writes them.
// The bytes of a file someone else is writing (a log the wrapper holds).
std::string ReadSharedFile(const std::string& path);
// Waits up to `timeoutMs` for the marker file and reads it.
std::optional<AppMarker> WaitForMarker(const std::string& path, DWORD timeoutMs);
// A handle to wait on for the end of the process `pid` (empty if it is gone).
corvel::UniqueKernelHandle OpenProcessForWait(DWORD pid);
// The same file or folder, however each is spelt.
bool SamePath(const std::string& a, const std::string& b);

} // namespace wraptest
