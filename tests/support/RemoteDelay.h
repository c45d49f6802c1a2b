#pragma once
// Remote computers simulated at a module's service manager imports (Wine
// opens its own manager for any computer's name): while a RemoteDelay
// lives, every call there waits `delayMs` first, as over a network, and the
// connection to the held computer, if one is named, waits `holdMs` and then
// fails, as a computer that never answers. One at a time.
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

namespace testbed {

class ImportPatch;

class RemoteDelay {
public:
    explicit RemoteDelay(HMODULE module, DWORD delayMs = 1, const std::wstring& heldComputer = {},
                         DWORD holdMs = 0);
    ~RemoteDelay();
    RemoteDelay(const RemoteDelay&) = delete;
    RemoteDelay& operator=(const RemoteDelay&) = delete;

    bool Active() const;

private:
    std::vector<std::unique_ptr<ImportPatch>> m_patches;
};

} // namespace testbed
