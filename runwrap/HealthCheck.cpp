// Windows Sockets 2 before anything that includes windows.h.
#include <winsock2.h>

#include "runwrap/HealthCheck.h"

#include "runwrap/BoundedCommand.h"
#include "runwrap/ErrorText.h"
#include "runwrap/Utf8.h"
#include "runwrap/ValueParsers.h"

#include <cctype>
#include <cstring>
#include <cwchar>
#include <string>

namespace corvel::runwrap {

namespace {

bool StartsWithText(const std::wstring& text, const wchar_t* prefix)
{
    const size_t n = std::wcslen(prefix);
    return text.size() >= n && SameText(text.substr(0, n), prefix);
}

// Splits at the last colon, so localhost:8080 gives the host localhost and the port 8080. A colon
// in front means an empty host and is refused. The target is written only once both parts are
// valid.
bool ParseHostPort(const std::wstring& text, HealthTarget& target, std::wstring& reason)
{
    const size_t colon = text.rfind(L':');
    DWORD port = 0;
    if (colon == std::wstring::npos || colon == 0 || !ParseNumber(text.substr(colon + 1), port) || port == 0 ||
        port > 65535) {
        reason = L"\"" + text + L"\" is not HOST:PORT (a port from 1 to 65535)";
        return false;
    }
    target.strHost = text.substr(0, colon);
    target.wPort = static_cast<WORD>(port);
    return true;
}

// Owns one IPv4 TCP socket. Creation can fail, which Connect checks and reports, and it needs
// Windows Sockets started beforehand.
class Socket {
public:
    Socket() noexcept : m_socket(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP)) {}
    ~Socket()
    {
        if (m_socket != INVALID_SOCKET)
            ::closesocket(m_socket);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    SOCKET get() const noexcept { return m_socket; }

private:
    SOCKET m_socket;
};

// Keeps Windows Sockets started for its lifetime. WSACleanup must match a WSAStartup that
// succeeded, hence the flag.
class Winsock {
public:
    Winsock() noexcept
    {
        WSADATA data{};
        m_bReady = ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }
    ~Winsock()
    {
        if (m_bReady)
            ::WSACleanup();
    }
    Winsock(const Winsock&) = delete;
    Winsock& operator=(const Winsock&) = delete;
    bool ready() const noexcept { return m_bReady; }

private:
    bool m_bReady = false;
};

// One timeout covers the whole check: with 5000 ms and 1200 ms gone, the next step gets 3800. At 0
// a wait still looks once, without blocking.
DWORD Remaining(DWORD start, DWORD timeoutMs) noexcept
{
    const DWORD elapsed = ::GetTickCount() - start;
    return elapsed >= timeoutMs ? 0 : timeoutMs - elapsed;
}

// Waits until `s` can be written (connected) or read; false on the timeout.
bool WaitFor(SOCKET s, bool write, DWORD ms, std::wstring& reason)
{
    // Windows reports a failed non-blocking connect in the exception set and not in the write set;
    // without the second set a refusal would look like a timeout.
    fd_set ready, failed;
    FD_ZERO(&ready);
    FD_ZERO(&failed);
    FD_SET(s, &ready);
    FD_SET(s, &failed);
    // 1500 ms become 1 second and 500000 microseconds.
    timeval limit{static_cast<long>(ms / 1000), static_cast<long>((ms % 1000) * 1000)};
    // Windows ignores the first argument.
    const int n = ::select(0, write ? nullptr : &ready, write ? &ready : nullptr, &failed, &limit);
    if (n == 0) {
        reason = L"no answer within the timeout";
        return false;
    }
    if (n < 0 || FD_ISSET(s, &failed)) {
        // SO_ERROR holds the reason a connect failed in the background; WSAGetLastError serves
        // when the socket has none.
        int error = 0, size = sizeof(error);
        ::getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &size);
        reason = ErrorText(error ? static_cast<DWORD>(error) : static_cast<DWORD>(::WSAGetLastError()));
        return false;
    }
    return true;
}

// Resolves the host, starts the connection and waits for it with what is left of the timeout.
bool Connect(const Socket& s, const HealthTarget& target, DWORD start, DWORD timeoutMs, std::wstring& reason)
{
    if (s.get() == INVALID_SOCKET) {
        reason = ErrorText(static_cast<DWORD>(::WSAGetLastError()));
        return false;
    }
    const std::string host = Utf8(target.strHost);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = ::htons(target.wPort);
    // A dotted address is used as it is; other text gives INADDR_NONE and is looked up as a name.
    address.sin_addr.s_addr = ::inet_addr(host.c_str());
    if (address.sin_addr.s_addr == INADDR_NONE) {
        // The lookup blocks, and timeoutMs does not shorten it, but its time counts against the
        // steps after it because start was taken earlier.
        const hostent* entry = ::gethostbyname(host.c_str());
        if (!entry || entry->h_addrtype != AF_INET || !entry->h_addr_list || !entry->h_addr_list[0]) {
            reason = L"the host " + target.strHost + L" is not known";
            return false;
        }
        // Only the first address of the host is tried.
        std::memcpy(&address.sin_addr, entry->h_addr_list[0], sizeof(address.sin_addr));
    }
    // Set before connect, which would otherwise block for the system's own time and not for
    // timeoutMs.
    u_long nonBlocking = 1;
    ::ioctlsocket(s.get(), FIONBIO, &nonBlocking);
    // WSAEWOULDBLOCK means the connection is under way, the usual case here; WaitFor then tells
    // how it ended.
    if (::connect(s.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 &&
        ::WSAGetLastError() != WSAEWOULDBLOCK) {
        reason = L"the connection was refused: " + ErrorText(static_cast<DWORD>(::WSAGetLastError()));
        return false;
    }
    if (!WaitFor(s.get(), true, Remaining(start, timeoutMs), reason)) {
        reason = L"no connection to " + target.strHost + L":" + std::to_wstring(target.wPort) + L": " + reason;
        return false;
    }
    return true;
}

// The status line of the answer: "HTTP/1.x NNN ...".
bool HttpCheck(const Socket& s, const HealthTarget& target, DWORD start, DWORD timeoutMs, std::wstring& reason)
{
    // HTTP/1.0 with Connection: close asks the server for one answer and no kept connection; only
    // its first line is read.
    const std::string request = "GET " + Utf8(target.strPath) + " HTTP/1.0\r\nHost: " + Utf8(target.strHost) + ":" +
                                std::to_string(target.wPort) + "\r\nConnection: close\r\n\r\n";
    size_t sent = 0;
    while (sent < request.size()) {
        if (!WaitFor(s.get(), true, Remaining(start, timeoutMs), reason))
            return false;
        // The socket does not block, so send may take just a part; the loop goes on from the first
        // byte not sent.
        const int n = ::send(s.get(), request.data() + sent, static_cast<int>(request.size() - sent), 0);
        if (n <= 0) {
            if (::WSAGetLastError() == WSAEWOULDBLOCK)
                continue;
            reason = L"the request could not be sent: " + ErrorText(static_cast<DWORD>(::WSAGetLastError()));
            return false;
        }
        sent += static_cast<size_t>(n);
    }
    std::string answer;
    // The line may come in pieces, so the search covers all that was received. The size limit ends
    // the reading when a server sends no line break.
    while (answer.find("\r\n") == std::string::npos && answer.size() < 1024) {
        if (!WaitFor(s.get(), false, Remaining(start, timeoutMs), reason))
            return false;
        char buffer[512];
        const int n = ::recv(s.get(), buffer, sizeof(buffer), 0);
        if (n < 0 && ::WSAGetLastError() == WSAEWOULDBLOCK)
            continue;
        // On a close or an error, what has arrived so far is judged below.
        if (n <= 0)
            break;
        answer.append(buffer, static_cast<size_t>(n));
    }
    const std::string line = answer.substr(0, answer.find("\r\n"));
    const size_t blank = line.find(' ');
    // Three characters must follow the blank: HTTP/1.1 200 has its blank at 8 and 12 characters,
    // just enough.
    if (line.rfind("HTTP/", 0) != 0 || blank == std::string::npos || line.size() < blank + 4) {
        reason = L"no HTTP answer";
        return false;
    }
    const std::string status = line.substr(blank + 1, 3);
    // Any 2xx passes. A redirect such as 301 fails, as it is not followed.
    if (status[0] == '2' && std::isdigit(static_cast<unsigned char>(status[1])) &&
        std::isdigit(static_cast<unsigned char>(status[2])))
        return true;
    reason = L"the answer was " + FromUtf8(line.substr(blank + 1));
    return false;
}

} // namespace

// The prefix decides the kind, and text with neither prefix is a command line. The target is reset
// first; after false it may be partly filled and must not be used.
bool ParseHealthTarget(const std::wstring& given, HealthTarget& target, std::wstring& reason)
{
    const std::wstring text = TrimBlanks(given);
    target = {};
    if (StartsWithText(text, L"tcp://")) {
        target.kind = HealthTarget::Kind::Tcp;
        return ParseHostPort(text.substr(6), target, reason);
    }
    if (StartsWithText(text, L"http://")) {
        target.kind = HealthTarget::Kind::Http;
        const std::wstring rest = text.substr(7);
        const size_t slash = rest.find(L'/');
        if (!ParseHostPort(rest.substr(0, slash), target, reason))
            return false;
        target.strPath = slash == std::wstring::npos ? L"/" : rest.substr(slash);
        // The path goes unchanged into the request line, where a blank or a line break would end
        // it early.
        for (wchar_t c : target.strPath) {
            if (c <= L' ' || c >= 0x7F) {
                reason = L"the path of \"" + text + L"\" holds a blank or a character to be percent-encoded";
                return false;
            }
        }
        return true;
    }
    if (text.empty()) {
        reason = L"the health check is empty";
        return false;
    }
    target.kind = HealthTarget::Kind::Command;
    target.strCommand = text;
    return true;
}

// True means healthy; otherwise the reason tells why. Exceptions are caught inside, since one
// leaving a noexcept function would end the process.
bool RunHealthCheck(const HealthTarget& target, const HealthCommandContext& context, DWORD timeoutMs,
                    std::wstring& reason) noexcept
{
    try {
        if (target.kind == HealthTarget::Kind::Command) {
            BoundedCommand command;
            DWORD code = 0;
            // A result other than 0 means there is no exit code to judge; the reason passed to Run
            // is returned as it stands.
            if (command.Run(target.strCommand, context.pEnvironment, context.strDirectory, nullptr,
                                      timeoutMs, code, reason))
                return false;
            if (code == 0)
                return true;
            reason = L"the command exited with code " + std::to_wstring(code);
            return false;
        }
        // Taken before the name lookup, so that all network steps draw on the same timeout.
        const DWORD start = ::GetTickCount();
        Winsock winsock;
        if (!winsock.ready()) {
            reason = L"Windows Sockets cannot be used";
            return false;
        }
        // Declared after winsock and so destroyed before it: the socket must be closed before
        // WSACleanup.
        Socket s;
        if (!Connect(s, target, start, timeoutMs, reason))
            return false;
        // For tcp the connection alone is the proof; http also needs a good answer.
        return target.kind == HealthTarget::Kind::Tcp || HttpCheck(s, target, start, timeoutMs, reason);
    } catch (...) {
        reason = ErrorText(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
}

} // namespace corvel::runwrap
