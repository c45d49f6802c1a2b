#pragma once
// The policy of a listing toward the computers that hold its files (the
// listed computer's shares, or another computer a command line names): the
// first call there is a probe that the other entries of that computer wait
// for; a network failure (not a missing file) ends every call there; a probe
// left unanswered past its grace counts as one. Not thread-safe: the
// listing's scheduler calls it under its lock.
#include <windows.h>

#include <string>
#include <vector>

namespace corvel {

// Host 0 is this computer's own disks, which always answer.
inline constexpr size_t kOwnDisks = 0;

enum class HostState { Unknown, Probing, Answered, Down };
enum class Decision { Call, Defer, Skip };

struct ShareHost {
    std::wstring name; // as in a UNC name, lower case
    HostState state = HostState::Unknown;
    DWORD probeStart = 0;
    DWORD prober = 0; // the thread making the probe
    LONG waiting = 0; // entries deferred on it or in a call there
};

class ShareProbes {
public:
    ShareProbes();

    // The host a file name is reached on (kOwnDisks for a name of this
    // computer's disks), added when it is new.
    size_t HostOf(const std::wstring& name);
    // Whether the calling thread may make a call on the host now. The
    // host's thread (`hostsThread`) calls on this computer's disks only.
    Decision Before(size_t host, bool hostsThread) noexcept;
    // What a call's outcome says of its host; true when waiters should
    // look again.
    bool After(size_t host, bool ok, DWORD error) noexcept;
    // A probe of the calling thread that made no call gives its turn to
    // another entry; true when waiters should look again.
    bool EndProbe() noexcept;

    HostState StateOf(size_t host) const noexcept { return m_hosts[host].state; }
    void CountWaiting(size_t host, LONG delta) noexcept { m_hosts[host].waiting += delta; }
    // Once every configuration is in: a probe unanswered for `graceMs` is a
    // failure, and without threads left to probe every other host is down.
    void MarkOverdue(DWORD now, DWORD graceMs, bool noThreadsLeft) noexcept;
    // The entries deferred on, or in a call to, hosts that are down.
    LONG WaitingOnDown() const noexcept;
    // How long a wait may last before a probe's grace runs out, at most
    // `waitMs`.
    DWORD NextLook(DWORD now, DWORD graceMs, DWORD waitMs) const noexcept;

private:
    std::vector<ShareHost> m_hosts;
};

// Whether a failed open's error says the file is not there (or not ours to
// read), as opposed to a failure of the way to it.
bool IsAnswerOfTheFile(DWORD error) noexcept;

} // namespace corvel
