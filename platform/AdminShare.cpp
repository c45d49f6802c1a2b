#include "platform/AdminShare.h"

namespace corvel {

namespace {

bool IsSeparator(wchar_t c) noexcept { return c == L'\\' || c == L'/'; }

bool IsDrivePath(std::wstring_view path) noexcept
{
    const bool letter = path.size() >= 2 && ((path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z'));
    return letter && path[1] == L':' && (path.size() == 2 || IsSeparator(path[2]));
}

} // namespace

std::wstring UncHostName(std::wstring_view computer)
{
    while (!computer.empty() && IsSeparator(computer.front()))
        computer.remove_prefix(1);
    if (computer.size() >= 2 && computer.front() == L'[' && computer.back() == L']')
        computer = computer.substr(1, computer.size() - 2);
    if (computer.empty() || computer.find_first_of(L"\\/") != std::wstring_view::npos)
        return {};
    if (computer.find(L':') == std::wstring_view::npos)
        return std::wstring(computer);
    // An IPv6 address: a UNC name cannot hold its colons, so Windows takes
    // this literal form, with the zone id's percent sign as an s.
    std::wstring host;
    for (wchar_t c : computer)
        host += c == L':' ? L'-' : c == L'%' ? L's' : c;
    return host + L".ipv6-literal.net";
}

std::wstring PathOnComputer(std::wstring_view path, std::wstring_view computer)
{
    if (!IsDrivePath(path))
        return {};
    std::wstring host = UncHostName(computer);
    if (host.empty())
        return {};
    std::wstring share = L"\\\\" + host + L"\\";
    share += path[0];
    share += L'$';
    share += path.substr(2);
    return share;
}

} // namespace corvel
