// Health checks: each kind against a loopback server of the test's own (in
// the wrapper's code linked into the test), and the service's answer to
// them through the real service manager: RUNNING only once a check passed,
// a restart after the failures in a row and not before, a start that never
// passes ending with the reason.
#include "support/LoopbackPort.h"

#include "RunwrapFixture.h"
#include "runwrap/AppSettings.h"
#include "runwrap/HealthCheck.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>

namespace wraptest {
namespace {

using corvel::runwrap::HealthTarget;

// Answers GET /ok with 200 and GET /bad with 503; /slow gets no answer.
class LoopbackServer {
public:
    // Binds without a port, so the system picks a free one, and reads it back with getsockname.
    // Port() stays 0 when bind, listen or getsockname fails.
    LoopbackServer()
    {
        WSADATA data{};
        ::WSAStartup(MAKEWORD(2, 2), &data);
        m_listener = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = ::htonl(INADDR_LOOPBACK);
        int size = sizeof(address);
        // The socket listens before the thread starts, so a client that connects early waits in
        // the backlog instead of being refused.
        if (::bind(m_listener, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0 &&
            ::listen(m_listener, 8) == 0 &&
            ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &size) == 0)
            m_wPort = ::ntohs(address.sin_port);
        // Started last: Main uses m_listener through this pointer as soon as it runs.
        m_hThread.reset(::CreateThread(nullptr, 0, Main, this, 0, nullptr));
    }
    // The order matters: the flag is set first, then closing the listener wakes a thread blocked
    // in accept. The wait of 5 s covers the 3 s sleep of a /slow request still being served, so
    // the thread is done with the object before its members go.
    ~LoopbackServer()
    {
        m_bQuit = true;
        ::closesocket(m_listener);
        ::WaitForSingleObject(m_hThread.get(), 5000);
        ::WSACleanup();
    }
    unsigned short Port() const noexcept { return m_wPort; }
    // The path is appended as it stands, so it has to begin with a slash.
    std::string Url(const char* path) const { return "http://127.0.0.1:" + std::to_string(m_wPort) + path; }

private:
    // Serves one connection at a time. While /slow sleeps, later clients wait in the backlog, so a
    // check meant to pass should not follow a /slow one closely.
    static DWORD WINAPI Main(void* param)
    {
        auto* self = static_cast<LoopbackServer*>(param);
        while (!self->m_bQuit) {
            SOCKET client = ::accept(self->m_listener, nullptr, nullptr);
            // The way out of the loop when the destructor closes the listener during the wait.
            if (client == INVALID_SOCKET)
                break;
            std::string request;
            char buffer[512];
            // A request may arrive in pieces, so it is collected up to the blank line that ends
            // its headers. A TCP check that connects and closes without sending gives n == 0 and
            // leaves the request empty.
            while (request.find("\r\n\r\n") == std::string::npos) {
                int n = ::recv(client, buffer, sizeof(buffer), 0);
                if (n <= 0)
                    break;
                request.append(buffer, static_cast<size_t>(n));
            }
            // rfind with position 0 tests the prefix only, and the blank after the path keeps
            // "/slower" from matching. The sleep outlasts the 700 ms a check is given; afterwards
            // the connection closes without an answer.
            if (request.rfind("GET /slow ", 0) == 0) {
                ::Sleep(3000);
            } else {
                // Everything but /ok gets the 503, an empty request included. No length is sent:
                // under HTTP/1.0 closing the connection ends the body.
                const std::string answer = request.rfind("GET /ok ", 0) == 0
                                               ? "HTTP/1.0 200 OK\r\n\r\nfine"
                                               : "HTTP/1.0 503 Service Unavailable\r\n\r\n";
                ::send(client, answer.data(), static_cast<int>(answer.size()), 0);
            }
            ::closesocket(client);
        }
        return 0;
    }

    SOCKET m_listener = INVALID_SOCKET;
    unsigned short m_wPort = 0;
    // Set by the destroying thread and read by the server's thread, hence atomic.
    std::atomic<bool> m_bQuit{false};
    corvel::UniqueKernelHandle m_hThread;
};

TEST(RunwrapHealth, TheThreeKindsOfCheckAreReadExactly)
{
    // For a text that is refused, only pszText and bValid count; the other fields are fillers that
    // are not compared.
    struct ParseCase {
        const char* pszText;
        bool bValid;
        HealthTarget::Kind kind;
        const char* pszHost;
        WORD wPort;
        const char* pszPath;
    };
    const auto tcp = HealthTarget::Kind::Tcp, http = HealthTarget::Kind::Http, command = HealthTarget::Kind::Command;
    // Ports are tried on both sides of their limits: 1 is read, 0 and 65536 are refused, the
    // latter being one more than a WORD holds. Both URL kinds need a port, the scheme's case and
    // outer blanks do not matter, and an HTTP check without a path gets "/".
    const ParseCase cases[] = {
        {"tcp://127.0.0.1:8080", true, tcp, "127.0.0.1", 8080, ""},
        {"  TCP://localhost:1 ", true, tcp, "localhost", 1, ""},
        {"tcp://localhost", false, tcp, "", 0, ""},
        {"tcp://localhost:0", false, tcp, "", 0, ""},
        {"tcp://localhost:65536", false, tcp, "", 0, ""},
        {"tcp://:80", false, tcp, "", 0, ""},
        {"http://127.0.0.1:80", true, http, "127.0.0.1", 80, "/"},
        {"http://web:8080/health/ready?x=1", true, http, "web", 8080, "/health/ready?x=1"},
        {"http://web:8080/a b", false, http, "", 0, ""},
        {"http://web/x", false, http, "", 0, ""},
        {"cmd /c exit 0", true, command, "", 0, ""},
        {"   ", false, command, "", 0, ""},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.pszText);
        // Fresh for each case, so that nothing left by the case before can satisfy a comparison.
        HealthTarget target;
        std::wstring reason;
        ASSERT_EQ(corvel::runwrap::ParseHealthTarget(W(c.pszText), target, reason), c.bValid) << U8(reason);
        // A refusal must come with a reason. What the target then holds is left open, so the loop
        // goes on to the next case.
        if (!c.bValid) {
            EXPECT_FALSE(reason.empty());
            continue;
        }
        EXPECT_EQ(target.kind, c.kind);
        EXPECT_EQ(U8(target.strHost), c.pszHost);
        EXPECT_EQ(target.wPort, c.wPort);
        EXPECT_EQ(U8(target.strPath), c.pszPath);
    }
}

// Each kind passes and fails as it should, within its timeout.
TEST(RunwrapHealth, EachKindOfCheckPassesOrFailsWithinItsTimeout)
{
    LoopbackServer server;
    ASSERT_NE(server.Port(), 0);
    // The port for the check that must find nobody listening; its reason has to name the address
    // and port.
    const std::string free = std::to_string(testbed::FreeLoopbackPort());
    struct RunCase {
        std::string strCheck;
        bool bPasses;
        std::string strReason; // in the reason of a failure
    };
    // /slow is the last case that needs the server, as its sleep holds up the connections after
    // it. The test application, started with a marker file as its argument, does not end by itself
    // and so runs into the 700 ms.
    const RunCase cases[] = {
        {"tcp://127.0.0.1:" + std::to_string(server.Port()), true, ""},
        {"tcp://localhost:" + std::to_string(server.Port()), true, ""},
        {"tcp://127.0.0.1:" + free, false, "127.0.0.1:" + free},
        {server.Url("/ok"), true, ""},
        {server.Url("/bad"), false, "503 Service Unavailable"},
        {server.Url("/slow"), false, "within the timeout"},
        {"cmd /c exit 0", true, ""},
        {"cmd /c exit 4", false, "exited with code 4"},
        {Quoted(TestApp()) + " " + Quoted(testbed::BinFolder() + "never.txt"), false, "did not end within 700 ms"},
        {"nosuchprogram_corvel.exe", false, "cannot be run"},
    };
    for (const RunCase& c : cases) {
        SCOPED_TRACE(c.strCheck);
        HealthTarget target;
        std::wstring reason;
        ASSERT_TRUE(corvel::runwrap::ParseHealthTarget(W(c.strCheck), target, reason)) << U8(reason);
        // The unsigned difference of two tick counts stays right even if the counter wraps to 0 in
        // between.
        const DWORD start = ::GetTickCount();
        const bool passed = corvel::runwrap::RunHealthCheck(target, {}, 700, reason);
        EXPECT_EQ(passed, c.bPasses) << U8(reason);
        if (!c.bPasses) {
            EXPECT_NE(U8(reason).find(c.strReason), std::string::npos) << U8(reason);
        }
        // The timeout, and the forced end of a command's job, with room for a
        // loaded machine.
        EXPECT_LT(::GetTickCount() - start, 700u + 3000u + 5000u);
    }
}

// One second between checks and no grace keep the tests short. The number of failures is left to
// the caller, whose expected log lines depend on it, such as "(2 of 2 in a row)".
std::vector<ParamValue> HealthValues(const std::string& check, DWORD failures)
{
    return {{"AppHealthCheck", REG_SZ, check},
            DwordValue("AppHealthSeconds", 1),
            DwordValue("AppHealthTimeoutMs", 500),
            DwordValue("AppHealthFailures", failures),
            DwordValue("AppHealthGraceSeconds", 0)};
}

// An application that stops answering its port is restarted once the
// checks have failed three times in a row, and not before; the new run
// answers again.
TEST_F(Runwrap, AnApplicationThatStopsAnsweringIsRestartedAfterTheFailuresInARow)
{
    // Chosen before the start, because the application's command line and the check must name the
    // same port.
    const unsigned short port = testbed::FreeLoopbackPort();
    const std::string mute = m_folder.File("mute");
    const std::string err = m_folder.File("err.log");
    std::vector<ParamValue> values =
        AppValues("--listen " + std::to_string(port) + " --mute " + Quoted(mute) + " --no-ctrl");
    for (const ParamValue& v : HealthValues("tcp://127.0.0.1:" + std::to_string(port), 3))
        values.push_back(v);
    values.push_back({"AppStderr", REG_SZ, err});
    values.push_back(DwordValue("AppStopMs", 500));
    WrappedService service(values);
    ASSERT_NO_FATAL_FAILURE(StartAndWaitForApp(service, false)) << ReadSharedFile(err);
    // Kept to tell the new run's marker from the one the first run wrote.
    const DWORD firstPid = m_app.dwPid;
    // From here on the file exists and the application stops answering, so the checks begin to
    // fail.
    ASSERT_TRUE(testbed::WriteFileBytes(mute, "quiet"));
    // Three failed checks a second apart, the stop and the restart's delay.
    constexpr DWORD kRestartBoundMs = 3 * (1000 + 500) + 500 + 3000 + 1000 + kStartBoundMs;
    // The bound is 4500 ms for the checks, 500 for the stop and 4000 for the rest, 9000 ms plus
    // kStartBoundMs. The mute file is deleted only after the process is gone: earlier, a check
    // could pass again and break the row; left in place, it would silence the new run too.
    ASSERT_TRUE(Gone(m_hApp, kRestartBoundMs)) << ReadSharedFile(err);
    ::DeleteFileA(mute.c_str());
    std::optional<AppMarker> again;
    // The first run's marker may still be there, so finding one is not enough: its process id must
    // differ.
    ASSERT_TRUE(PollUntil([&] { return (again = WaitForMarker(Marker(), 0)) && again->dwPid != firstPid; },
                          kStartBoundMs))
        << ReadSharedFile(err);
    EXPECT_EQ(service.Status().dwCurrentState, static_cast<DWORD>(SERVICE_RUNNING));
    const std::string log = ReadSharedFile(err);
    const size_t first = log.find("the health check failed: "), third = log.find("(3 of 3 in a row)");
    const size_t restart = log.find("the health check failed 3 times in a row");
    ASSERT_NE(first, std::string::npos) << log;
    EXPECT_NE(log.find("(1 of 3 in a row)"), std::string::npos) << log;
    EXPECT_NE(log.find("(2 of 3 in a row)"), std::string::npos) << log;
    ASSERT_NE(third, std::string::npos) << log;
    // Asserted before the comparison below, since npos is the largest size_t and a missing line
    // would count as coming after the third failure.
    ASSERT_NE(restart, std::string::npos) << log;
    EXPECT_LT(third, restart) << "restarted before the failures in a row:\n" << log;
    EXPECT_NE(log.find("the application is stopped and restarted"), std::string::npos) << log;
    // Searched from the restart message on, so only a stop that follows the decision counts.
    EXPECT_NE(log.find("stop: its job is ended", restart), std::string::npos) << log;
}

// With a check set, the service is RUNNING only once one passed: an HTTP
// check against the test's own server that answers 503 keeps it starting,
// and the start ends with the reason once the failures in a row are reached.
TEST_F(Runwrap, AStartWhoseHealthCheckNeverPassesNeverRunsAndEndsWithTheReason)
{
    // Declared before the service and so destroyed after it: the server is there for as long as
    // the service may check it.
    LoopbackServer server;
    const std::string err = m_folder.File("err.log");
    std::vector<ParamValue> values = AppValues("");
    for (const ParamValue& v : HealthValues(server.Url("/bad"), 2))
        values.push_back(v);
    values.push_back({"AppStderr", REG_SZ, err});
    WrappedService service(values);
    ASSERT_TRUE(service.valid());
    // Start alone, without waiting for the application as the other tests do: that helper expects
    // a start that succeeds, and this one must fail.
    ASSERT_TRUE(service.Start()) << ::GetLastError();
    std::vector<SERVICE_STATUS_PROCESS> seen;
    // Collects the states seen on the way to STOPPED, so that a brief RUNNING in between can be
    // noticed too.
    ASSERT_TRUE(service.WaitForState(SERVICE_STOPPED, kStartBoundMs + kStopBoundMs, &seen)) << ReadSharedFile(err);
    for (const auto& s : seen)
        EXPECT_NE(s.dwCurrentState, static_cast<DWORD>(SERVICE_RUNNING));
    // The exit code is ERROR_TIMEOUT although each check was answered with a 503; the answer
    // itself is found in the log.
    EXPECT_EQ(service.Status().dwWin32ExitCode, static_cast<DWORD>(ERROR_TIMEOUT));
    const std::string log = ReadSharedFile(err);
    EXPECT_NE(log.find("the answer was 503 Service Unavailable (2 of 2 in a row)"), std::string::npos) << log;
    EXPECT_NE(log.find("the service cannot start"), std::string::npos) << log;

    // The same service against /ok runs.
    corvel::UniqueKey key;
    ASSERT_EQ(::RegOpenKeyExW(HKEY_LOCAL_MACHINE, corvel::runwrap::ParametersKeyPath(W(service.Name())).c_str(), 0,
                              KEY_SET_VALUE, key.put()),
              ERROR_SUCCESS);
    // Replaces the check alone. The other parameters stay as they were, so a start that now
    // succeeds shows that the check was what held the first one back.
    SetParamValue(key.get(), {"AppHealthCheck", REG_SZ, server.Url("/ok")});
    ASSERT_NO_FATAL_FAILURE(StartAndWaitForApp(service, false));
}

} // namespace
} // namespace wraptest
