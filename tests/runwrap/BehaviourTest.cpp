// What the service does around the application, through the real service
// manager: restart with back-off, the environment, the stop timeout, the
// priority, and the reasons it writes to the AppStderr log.
#include "RunwrapFixture.h"

#include <sstream>

namespace wraptest {
namespace {

// The runs testapp --runs recorded: start and end tick of each.
std::vector<std::pair<DWORD, DWORD>> Runs(const std::string& file)
{
    // A file that does not exist yet reads as empty text and so gives no runs.
    std::vector<std::pair<DWORD, DWORD>> runs;
    std::istringstream in(ReadSharedFile(file));
    // Both numbers must be read for a pair to count, so a run with a start tick but no end tick
    // yet is left out.
    for (DWORD start = 0, end = 0; in >> start >> end;)
        runs.emplace_back(start, end);
    return runs;
}

bool WaitForRuns(const std::string& file, size_t count, DWORD timeoutMs)
{
    // The time is checked first, so a timeout of 0 gives false without a look at the file. The
    // unsigned difference stays right when the tick counter wraps.
    for (DWORD start = ::GetTickCount(); ::GetTickCount() - start < timeoutMs; ::Sleep(20)) {
        if (Runs(file).size() >= count)
            return true;
    }
    return false;
}

size_t CountOf(const std::string& text, const std::string& part)
{
    size_t n = 0;
    // The search goes on one character after each match, so overlapping matches count too: "aa" is
    // found twice in "aaa".
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// Runs 0 and 1 are short (delays of 1 s, then 2 s), run 2 is longer than the
// throttle time (restarted at once, the doubling starts over), run 3 short
// again (1 s).
TEST_F(Runwrap, CrashLoopDelaysDoubleAndALongRunResetsThem)
{
    std::string runs = m_folder.File("runs.txt");
    std::string err = m_folder.File("err.log");
    // The third run lasts 900 ms, above the 600 ms set as AppThrottleMs below; the runs with a
    // delay of 0 are meant to stay under it.
    std::vector<ParamValue> values = AppValues("--exit 1 --runs " + Quoted(runs) + " --delays 0,0,900,0");
    values.push_back({"AppExit", REG_SZ, "Restart"});
    values.push_back(DwordValue("AppThrottleMs", 600));
    values.push_back({"AppStderr", REG_SZ, err});
    WrappedService service(values);
    ASSERT_NO_FATAL_FAILURE(StartAndWaitForApp(service, false));
    // Five recorded runs are needed for the four gaps, as gap(3) reads the start of run 4.
    ASSERT_TRUE(WaitForRuns(runs, 5, 30000));
    std::vector<std::pair<DWORD, DWORD>> r = Runs(runs);
    // Measured from the end of one run to the start of the next, so the length of the run itself
    // does not count as delay.
    auto gap = [&](size_t i) { return r[i + 1].first - r[i].second; };
    // The lower bounds lie 50 ms under the nominal 1000 and 2000 ms, because the tick counter
    // moves in coarse steps.
    EXPECT_GE(gap(0), 950u);
    EXPECT_GE(gap(1), 1950u);
    EXPECT_GT(gap(1), gap(0) + 700) << "the delay doubles";
    EXPECT_LT(gap(2), 900u) << "a long run restarts at once";
    EXPECT_GE(gap(3), 950u);
    EXPECT_LT(gap(3), gap(1) - 500) << "the doubling starts over";
    EXPECT_EQ(service.Status().dwCurrentState, static_cast<DWORD>(SERVICE_RUNNING));
    std::string log = ReadSharedFile(err);
    // Run 4 has started, so four exits must be in the log. There may be more, since the service is
    // still running and restarting the application.
    EXPECT_GE(CountOf(log, " runwrap: the application exited with code 1 after "), 4u) << log;
    EXPECT_NE(log.find("; restarting it in 2000 ms"), std::string::npos) << log;
}

// The program is replaced while the service restarts it (an upgrade): the
// launches that fail are tried again with the same back-off, told once, and
// the service runs on and comes back with the new program.
TEST_F(Runwrap, ARestartSurvivesAProgramMissingForAWhile)
{
    std::string app;
    ASSERT_NO_FATAL_FAILURE(CopyAppToFolderWithBlanks(app));
    std::string runs = m_folder.File("runs.txt");
    std::string err = m_folder.File("err.log");
    // The values are spelt out here because Application must be the copy, which can be moved away.
    // With a throttle time of 0 a run of 300 ms is not a short one, so the back-off comes from the
    // failed launches alone.
    WrappedService service({{"Application", REG_SZ, app},
                            {"AppParameters", REG_SZ, Quoted(Marker()) + " --exit 0 --delay 300 --runs " + Quoted(runs)},
                            {"AppExit", REG_SZ, "Restart"},
                            DwordValue("AppThrottleMs", 0),
                            {"AppStderr", REG_SZ, err}});
    ASSERT_NO_FATAL_FAILURE(StartAndWaitForApp(service, false));
    ASSERT_TRUE(WaitForRuns(runs, 1, kStartBoundMs));
    // Windows lets the file of a running program be renamed, though not deleted, so this works
    // whether or not a run is under way.
    ASSERT_TRUE(::MoveFileA(app.c_str(), (app + ".away").c_str())) << ::GetLastError();
    auto waitFor = [&](auto condition) {
        for (DWORD start = ::GetTickCount(); ::GetTickCount() - start < 60000; ::Sleep(20)) {
            if (condition())
                return true;
        }
        return false;
    };
    ASSERT_TRUE(waitFor([&] { return ReadSharedFile(err).find("cannot be started") != std::string::npos; }))
        << ReadSharedFile(err);
    // Counted after a launch has failed, when the last run has ended and no other can start. A
    // higher count later can only come from the program put back.
    const size_t before = Runs(runs).size();
    // Missing for long enough that the launch fails again (after 1 s, then
    // after 2 s more).
    ::Sleep(3500);
    EXPECT_EQ(service.Status().dwCurrentState, static_cast<DWORD>(SERVICE_RUNNING));
    ASSERT_TRUE(::MoveFileA((app + ".away").c_str(), app.c_str())) << ::GetLastError();
    ASSERT_TRUE(waitFor([&] { return Runs(runs).size() > before; })) << "the program never came back";
    EXPECT_EQ(service.Status().dwCurrentState, static_cast<DWORD>(SERVICE_RUNNING));
    // Told once per reason (a launch may first fail otherwise while the
    // file is being moved), never once per try.
    std::string log = ReadSharedFile(err);
    std::vector<std::string> reasons;
    // Each reason is the text from "cannot be started: " up to "; trying again". If that ending is
    // not found, the length becomes huge and substr takes the rest of the log.
    for (size_t at = log.find("cannot be started: "); at != std::string::npos;
         at = log.find("cannot be started: ", at + 1))
        reasons.push_back(log.substr(at, log.find("; trying again", at) - at));
    ASSERT_FALSE(reasons.empty()) << log;
    // Only neighbours are compared: the reasons A, B, A pass, while A, A fails.
    for (size_t i = 1; i < reasons.size(); ++i)
        EXPECT_NE(reasons[i], reasons[i - 1]) << "the same reason told twice: " << log;
    // The application goes on being restarted every 300 ms or so, yet the recovery may be told
    // only once.
    EXPECT_EQ(CountOf(log, "has started again"), 1u) << log;
}

// Ten thousand entries build the environment in one pass: the start stays
// within its bound and the last entry reaches the application.
TEST_F(Runwrap, ManyEnvironmentEntriesStartAtOnce)
{
    std::vector<std::string> entries;
    for (int i = 0; i < 10000; ++i)
        entries.push_back("CORVEL_V" + std::to_string(i) + "=%SystemRoot%\\" + std::to_string(i));
    std::vector<ParamValue> values = AppValues("--env CORVEL_V0,CORVEL_V9999");
    values.push_back(ListValue("AppEnvironmentExtra", entries));
    WrappedService service(values);
    ASSERT_NO_FATAL_FAILURE(StartAndWaitForApp(service, false));
    const std::string root = WindowsFolder();
    // The whole file is compared, so the first and the last entry must both be there, expanded,
    // and nothing else.
    EXPECT_EQ(testbed::ReadFileBytes(Marker() + ".env"),
              "CORVEL_V0=" + root + "\\0\nCORVEL_V9999=" + root + "\\9999\n");
}

TEST_F(Runwrap, StopDuringARestartDelayStopsAtOnce)
{
    std::string runs = m_folder.File("runs.txt");
    std::vector<ParamValue> values = AppValues("--exit 3 --runs " + Quoted(runs));
    // Exit code 3 has no entry of its own, so "*" applies and the application is restarted; 0
    // would stop the service.
    values.push_back({"AppExit", REG_SZ, "0=Stop;*=Restart"});
    WrappedService service(values);
    ASSERT_NO_FATAL_FAILURE(StartAndWaitForApp(service, false));
    // After the second short run the delay is 2 s.
    ASSERT_TRUE(WaitForRuns(runs, 2, 10000));
    // The second run is noticed within about one polling step of 20 ms, so nearly the whole 2 s
    // delay is still ahead. A stop that waited for the delay to run out would miss the 1500 ms
    // limit below.
    DWORD asked = ::GetTickCount();
    ASSERT_TRUE(service.Stop()) << ::GetLastError();
    ASSERT_TRUE(service.WaitForState(SERVICE_STOPPED, kStopBoundMs));
    EXPECT_LT(::GetTickCount() - asked, 1500u);
    // A requested stop ends without an error, although the last run exited with code 3.
    EXPECT_EQ(service.Status().dwWin32ExitCode, static_cast<DWORD>(NO_ERROR));
    EXPECT_EQ(Runs(runs).size(), 2u) << "started again after the stop";
}

TEST_F(Runwrap, EnvironmentEntriesAddAndReplaceVariables)
{
    std::vector<ParamValue> values = AppValues("--env CORVEL_ADDED,PATH,SystemRoot,CORVEL_EMPTY");
    // One entry adds a variable and needs expanding, one replaces PATH under another case, and one
    // has an empty value. SystemRoot is not listed, so it must come from the inherited
    // environment.
    values.push_back(ListValue("AppEnvironmentExtra",
                               {"CORVEL_ADDED=%SystemRoot%\\added", "Path=C:\\only", "CORVEL_EMPTY="}));
    WrappedService service(values);
    ASSERT_NO_FATAL_FAILURE(StartAndWaitForApp(service, false));
    std::string env = testbed::ReadFileBytes(Marker() + ".env");
    EXPECT_NE(env.find("CORVEL_ADDED=" + WindowsFolder() + "\\added\n"), std::string::npos) << env;
    // The line break right after the value shows that the inherited PATH was replaced and not
    // extended.
    EXPECT_NE(env.find("PATH=C:\\only\n"), std::string::npos) << env;
    EXPECT_NE(env.find("SystemRoot=" + WindowsFolder() + "\n"), std::string::npos) << env;
    EXPECT_NE(env.find("CORVEL_EMPTY=\n"), std::string::npos) << env;
}

// A set of parameters that must keep the service from starting, with the Win32 error and the log
// text it must lead to.
struct BadStartCase {
    const char* pszName;
    std::vector<ParamValue> values; // beside Application, AppParameters, AppStderr
    DWORD dwError;
    // A part of the message that points at the bad value, such as its name or the entry at fault,
    // so that a general message does not pass.
    const char* pszReason; // in the AppStderr log
};
void PrintTo(const BadStartCase& c, std::ostream* os) { *os << c.pszName; }

class RunwrapBadStart : public Runwrap, public ::testing::WithParamInterface<BadStartCase> {};

TEST_P(RunwrapBadStart, FailsTheStartWithTheReasonInTheLog)
{
    const BadStartCase& c = GetParam();
    std::vector<ParamValue> values = AppValues("");
    std::string err = m_folder.File("err.log");
    values.push_back({"AppStderr", REG_SZ, err});
    // The cases are built before any test folder exists, so "<missing>" is replaced here by a path
    // below a subfolder that is not there.
    for (const ParamValue& v : c.values)
        values.push_back(v.strData == "<missing>" ? ParamValue{v.pszName, v.dwType, m_folder.File("no\\such\\x.log")}
                                                  : v);
    WrappedService service(values);
    ASSERT_TRUE(m_folder.valid() && service.valid());
    // Either the start fails with the error, or the service ends with it.
    if (!service.Start()) {
        // Read straight after Start, before another call can change the last error.
        EXPECT_EQ(::GetLastError(), c.dwError);
    } else {
        ASSERT_TRUE(service.WaitForState(SERVICE_STOPPED, kStartBoundMs));
        EXPECT_EQ(service.Status().dwWin32ExitCode, c.dwError);
    }
    std::string log = ReadSharedFile(err);
    EXPECT_NE(log.find(" runwrap: the service cannot start: "), std::string::npos) << log;
    EXPECT_NE(log.find(c.pszReason), std::string::npos) << log;
    // The application writes its marker when it runs, so a marker here would mean the bad value
    // was noticed too late.
    EXPECT_FALSE(testbed::FileExists(Marker())) << "the application ran";
}

// The first two cases put a valid entry before the bad one: "0=Stop" and "GOOD=1" must not make
// the rest acceptable. AppStderr itself stays valid in each case, so the reason can be logged.
INSTANTIATE_TEST_SUITE_P(
    Values, RunwrapBadStart,
    ::testing::Values(
        BadStartCase{"ExitUnparsed", {{"AppExit", REG_SZ, "0=Stop;1=Sometimes"}}, ERROR_INVALID_DATA, "Sometimes"},
        BadStartCase{"EnvironmentMalformed",
                     {ListValue("AppEnvironmentExtra", {"GOOD=1", "NOEQUALS"})},
                     ERROR_INVALID_DATA,
                     "\"NOEQUALS\""},
        BadStartCase{"StopMsAsText", {{"AppStopMs", REG_SZ, "5000"}}, ERROR_INVALID_DATA, "AppStopMs"},
        BadStartCase{"StdoutInMissingFolder", {{"AppStdout", REG_SZ, "<missing>"}}, ERROR_PATH_NOT_FOUND,
                     "AppStdout"}),
    [](const auto& info) { return info.param.pszName; });

// The stop must take at least dwAtLeastMs and less than dwBelowMs. For 1500 ms the range is 1450
// to 4499 ms; both upper bounds lie under the default of 5 s, so a service that ignored AppStopMs
// would fail.
struct StopTimeCase {
    DWORD dwStopMs;
    DWORD dwAtLeastMs;
    DWORD dwBelowMs;
};
void PrintTo(const StopTimeCase& c, std::ostream* os) { *os << c.dwStopMs << " ms"; }

class RunwrapStopTime : public Runwrap, public ::testing::WithParamInterface<StopTimeCase> {};

TEST_P(RunwrapStopTime, EndsAnApplicationThatIgnoresTheStopAfterTheStopTime)
{
    const StopTimeCase& c = GetParam();
    std::string err = m_folder.File("err.log");
    // The application has a window but ignores both the console event and the close request, so
    // only force can end it.
    std::vector<ParamValue> values = AppValues("--window --no-ctrl --no-close");
    values.push_back(DwordValue("AppStopMs", c.dwStopMs));
    values.push_back({"AppStderr", REG_SZ, err});
    WrappedService service(values);
    ASSERT_NO_FATAL_FAILURE(StartAndWaitForApp(service, false));
    // Taken before the request, so the time spent in Stop counts and the lower bound cannot fail
    // because of a late start of the clock.
    DWORD asked = ::GetTickCount();
    ASSERT_TRUE(service.Stop()) << ::GetLastError();
    ASSERT_TRUE(service.WaitForState(SERVICE_STOPPED, kStopBoundMs));
    DWORD took = ::GetTickCount() - asked;
    EXPECT_GE(took, c.dwAtLeastMs);
    EXPECT_LT(took, c.dwBelowMs);
    // The state of the service says nothing certain about the process, so its end is checked on
    // its own handle.
    EXPECT_TRUE(Gone(m_hApp, kStopBoundMs));
    EXPECT_NE(ReadSharedFile(err).find(" runwrap: the application did not end within " +
                                       std::to_string(c.dwStopMs) + " ms of the stop request"),
              std::string::npos);
}

// The default of 5 s is the ByForce case of RunwrapStop.
INSTANTIATE_TEST_SUITE_P(Times, RunwrapStopTime,
                         ::testing::Values(StopTimeCase{0, 0, 1500}, StopTimeCase{1500, 1450, 4500}),
                         [](const auto& info) { return "StopMs" + std::to_string(info.param.dwStopMs); });

// The parameter pairs the text of AppPriority with the priority class the process must have.
class RunwrapPriority : public Runwrap,
                        public ::testing::WithParamInterface<std::pair<const char*, DWORD>> {};

TEST_P(RunwrapPriority, StartsTheApplicationInItsPriorityClass)
{
    std::vector<ParamValue> values = AppValues("");
    // An empty text leaves the value out altogether, which tests the default and not an empty
    // setting.
    if (*GetParam().first)
        values.push_back({"AppPriority", REG_SZ, GetParam().first});
    WrappedService service(values);
    ASSERT_NO_FATAL_FAILURE(StartAndWaitForApp(service, false));
    // The class is asked of the process itself, found by the pid from its marker; GetPriorityClass
    // needs a handle with a query right.
    corvel::UniqueKernelHandle app(::OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, m_app.dwPid));
    ASSERT_TRUE(app) << ::GetLastError();
    EXPECT_EQ(::GetPriorityClass(app.get()), GetParam().second);
}

// "belownormal" is in lower case to show that case does not matter. The empty text cannot serve as
// a test name, so that case is called Default.
INSTANTIATE_TEST_SUITE_P(Classes, RunwrapPriority,
                         ::testing::Values(std::pair{"", static_cast<DWORD>(NORMAL_PRIORITY_CLASS)},
                                           std::pair{"Idle", static_cast<DWORD>(IDLE_PRIORITY_CLASS)},
                                           std::pair{"belownormal", static_cast<DWORD>(BELOW_NORMAL_PRIORITY_CLASS)},
                                           std::pair{"High", static_cast<DWORD>(HIGH_PRIORITY_CLASS)}),
                         [](const auto& info) { return *info.param.first ? info.param.first : "Default"; });

} // namespace
} // namespace wraptest
