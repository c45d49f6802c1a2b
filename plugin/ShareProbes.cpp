#include "plugin/ShareProbes.h"

#include <algorithm>

namespace corvel {

namespace {

wchar_t Lower(wchar_t c) noexcept { return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c + (L'a' - L'A')) : c; }

} // namespace

ShareProbes::ShareProbes() : m_hosts(1) { m_hosts[kOwnDisks].state = HostState::Answered; }

size_t ShareProbes::HostOf(const std::wstring& name)
{
    if (name.size() < 3 || name[0] != L'\\' || name[1] != L'\\')
        return kOwnDisks;
    size_t end = name.find(L'\\', 2);
    std::wstring host = name.substr(2, end == std::wstring::npos ? std::wstring::npos : end - 2);
    std::transform(host.begin(), host.end(), host.begin(), Lower);
    for (size_t i = 1; i < m_hosts.size(); ++i) {
        if (m_hosts[i].name == host)
            return i;
    }
    m_hosts.push_back({std::move(host)});
    return m_hosts.size() - 1;
}

Decision ShareProbes::Before(size_t host, bool hostsThread) noexcept
{
    if (host == kOwnDisks)
        return Decision::Call;
    ShareHost& h = m_hosts[host];
    switch (h.state) {
    case HostState::Down: return Decision::Skip;
    case HostState::Answered: return hostsThread ? Decision::Defer : Decision::Call;
    case HostState::Probing: return h.prober == ::GetCurrentThreadId() ? Decision::Call : Decision::Defer;
    case HostState::Unknown: break;
    }
    if (hostsThread)
        return Decision::Defer;
    h.state = HostState::Probing;
    h.probeStart = ::GetTickCount();
    h.prober = ::GetCurrentThreadId();
    return Decision::Call;
}

bool ShareProbes::After(size_t host, bool ok, DWORD error) noexcept
{
    if (host == kOwnDisks)
        return false;
    ShareHost& h = m_hosts[host];
    const bool answered = ok || IsAnswerOfTheFile(error);
    if (h.state == HostState::Probing && h.prober == ::GetCurrentThreadId()) {
        h.state = answered ? HostState::Answered : HostState::Down;
        return true;
    }
    if (h.state == HostState::Answered && !answered) {
        h.state = HostState::Down;
        return true;
    }
    return false;
}

bool ShareProbes::EndProbe() noexcept
{
    bool ended = false;
    for (ShareHost& h : m_hosts) {
        if (h.state == HostState::Probing && h.prober == ::GetCurrentThreadId()) {
            h.state = HostState::Unknown;
            ended = true;
        }
    }
    return ended;
}

void ShareProbes::MarkOverdue(DWORD now, DWORD graceMs, bool noThreadsLeft) noexcept
{
    for (size_t i = 1; i < m_hosts.size(); ++i) {
        ShareHost& h = m_hosts[i];
        if (h.state == HostState::Probing && now - h.probeStart >= graceMs)
            h.state = HostState::Down;
        if (noThreadsLeft)
            h.state = HostState::Down;
    }
}

LONG ShareProbes::WaitingOnDown() const noexcept
{
    LONG waiting = 0;
    for (size_t i = 1; i < m_hosts.size(); ++i) {
        if (m_hosts[i].state == HostState::Down)
            waiting += m_hosts[i].waiting;
    }
    return waiting;
}

DWORD ShareProbes::NextLook(DWORD now, DWORD graceMs, DWORD waitMs) const noexcept
{
    for (const ShareHost& h : m_hosts) {
        if (h.state == HostState::Probing)
            waitMs = std::min(waitMs, graceMs - std::min<DWORD>(now - h.probeStart, graceMs));
    }
    return waitMs;
}

bool IsAnswerOfTheFile(DWORD error) noexcept
{
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_DIRECTORY:
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_INVALID_DRIVE:
    case ERROR_NOT_READY: return true;
    default: return false;
    }
}

} // namespace corvel
