#pragma once
// File sharing that never answers in time: while a SlowShares lives, every
// file open or lookup of the module on a name that starts with the prefix
// (any UNC name by default) waits out the delay and then fails with the
// error, as when a computer's service manager answers but its shares are
// firewalled. Ending the injection ends the waits still under way at once
// (they fail the same way), so that no thread of the module outlives a test
// inside it for long. Wine's network gives no such waits.
#include "support/ImportPatch.h"

#include <memory>
#include <string>
#include <vector>

namespace testbed {

struct SlowShareOptions {
    DWORD delayMs = 2000;
    DWORD error = ERROR_BAD_NETPATH;
    std::wstring prefix = L"\\\\";
};

class SlowShares {
public:
    SlowShares(HMODULE module, SlowShareOptions options);
    ~SlowShares();
    SlowShares(const SlowShares&) = delete;
    SlowShares& operator=(const SlowShares&) = delete;

    // False when the module imports none of the file functions watched.
    bool Active() const noexcept;
    // Calls that met a share, and the most of them that waited at once.
    int Calls() const noexcept;
    int MostWaitingAtOnce() const noexcept;
    // Calls still waiting.
    int Waiting() const noexcept;

private:
    std::vector<std::unique_ptr<ImportPatch>> m_patches;
};

} // namespace testbed
