#pragma once
// A loopback port for a server of a test or a benchmark (the programs that
// include this link ws2_32).
#include <winsock2.h>

namespace testbed {

// A port of 127.0.0.1 nobody listens on now (the system's next free one); 0
// when Windows Sockets cannot be used.
inline unsigned short FreeLoopbackPort()
{
    WSADATA data{};
    if (::WSAStartup(MAKEWORD(2, 2), &data) != 0)
        return 0;
    SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = ::htonl(INADDR_LOOPBACK);
    int size = sizeof(address);
    const bool bound = ::bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0 &&
                       ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &size) == 0;
    ::closesocket(s);
    ::WSACleanup();
    return bound ? ::ntohs(address.sin_port) : 0;
}

} // namespace testbed
