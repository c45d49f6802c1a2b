// testapp --listen PORT: answers on 127.0.0.1:PORT, each connection with
// "HTTP/1.0 200 OK" once it has sent anything or after 100 ms, for the
// wrapper's health checks; while the file MUTEFILE exists (--mute MUTEFILE)
// it stops listening, so that connections are refused.
#include <winsock2.h>
#include <windows.h>

#include <string>

namespace {

// Passed on the heap to the thread, since StartListener returns while the thread still needs it.
struct Listen {
    unsigned short wPort;
    std::string strMute;
};

// An empty name means never muted. Any existing path counts, a folder too, as only the attributes
// are read.
bool Muted(const std::string& file)
{
    return !file.empty() && ::GetFileAttributesA(file.c_str()) != INVALID_FILE_ATTRIBUTES;
}

SOCKET OpenListener(unsigned short port)
{
    SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET)
        return s;
    BOOL reuse = TRUE;
    ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&reuse), sizeof(reuse));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = ::htons(port);
    address.sin_addr.s_addr = ::htonl(INADDR_LOOPBACK);
    if (::bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 || ::listen(s, 16) != 0) {
        ::closesocket(s);
        return INVALID_SOCKET;
    }
    return s;
}

// Owns the Listen it is given: copies it, then deletes it. Connections are served one at a time,
// and the loop has no exit, so the thread lasts as long as the process.
DWORD WINAPI ListenMain(void* param)
{
    const Listen listen = *static_cast<Listen*>(param);
    delete static_cast<Listen*>(param);
    SOCKET listener = INVALID_SOCKET;
    for (;;) {
        // The socket has to be closed, not just left unaccepted: the system would still complete
        // connections into the backlog of a listening socket.
        if (Muted(listen.strMute)) {
            if (listener != INVALID_SOCKET)
                ::closesocket(listener);
            listener = INVALID_SOCKET;
            ::Sleep(50);
            continue;
        }
        // Opens the port at first and again after each mute; a failed bind or listen is tried
        // again every 50 ms.
        if (listener == INVALID_SOCKET && (listener = OpenListener(listen.wPort)) == INVALID_SOCKET) {
            ::Sleep(50);
            continue;
        }
        fd_set ready;
        FD_ZERO(&ready);
        FD_SET(listener, &ready);
        // At most 50 ms, so that an idle loop comes back to look for the mute file.
        timeval limit{0, 50000};
        if (::select(0, &ready, nullptr, nullptr, &limit) <= 0)
            continue;
        SOCKET client = ::accept(listener, nullptr, nullptr);
        if (client == INVALID_SOCKET)
            continue;
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(client, &readable);
        timeval wait{0, 100000};
        char request[1024];
        // What arrives is dropped, and one recv is enough because the answer never depends on it.
        if (::select(0, &readable, nullptr, nullptr, &wait) > 0)
            ::recv(client, request, sizeof(request), 0);
        // Content-Length 2 is the body "ok"; the send leaves out the terminating null.
        const char answer[] = "HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok";
        ::send(client, answer, sizeof(answer) - 1, 0);
        ::shutdown(client, SD_SEND);
        ::closesocket(client);
    }
}

} // namespace

void StartListener(unsigned short port, const std::string& muteFile)
{
    WSADATA data{};
    if (::WSAStartup(MAKEWORD(2, 2), &data) != 0)
        return;
    HANDLE thread = ::CreateThread(nullptr, 0, ListenMain, new Listen{port, muteFile}, 0, nullptr);
    if (thread)
        ::CloseHandle(thread);
}
