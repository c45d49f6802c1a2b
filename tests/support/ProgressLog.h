#pragma once
// The progress windows of this process as a user sees them come and go: each
// new window's message line, once, in the order they appeared.
#include <windows.h>
#include <string>
#include <vector>

namespace testbed {

class ProgressLog {
public:
    // Appends the message of every progress window that appeared since the
    // last sample.
    void Sample(std::vector<std::string>& messages);
    // A window seen by the last sample is still open.
    bool AnyOpen() const noexcept { return !m_Live.empty(); }

private:
    std::vector<HWND> m_Live;
};

} // namespace testbed
