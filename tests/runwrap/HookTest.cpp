// The four hooks with the service's environment, their bound, a failing
// pre-start hook under Restart, and AppEnvironmentFile, through the real
// service manager.
#include "CommandRun.h"
#include "RunwrapFixture.h"

#include <gtest/gtest.h>

namespace wraptest {
namespace {

// Splits at line feeds and strips trailing carriage returns and blanks, which cmd's echo can
// leave. "a\r\n\r\nb\r\n" gives "a", "" and "b": an empty line in the middle is kept, the final
// line end adds none, and an empty text gives no lines.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
            line.pop_back();
        lines.push_back(line);
        // Either past the line feed or at the end of the text, which ends the loop after a last
        // line without a line end.
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

TEST_F(Runwrap, TheFourHooksRunInTheirOrderWithTheServicesEnvironment)
{
    const std::string hooks = m_folder.File("hooks.txt");
    const std::string err = m_folder.File("err.log");
    // Each hook echoes twice: the first echo appends the variables to the shared file, the second
    // goes to the hook's own output, as the redirection before the & covers the first alone. cmd
    // takes a lone digit right before >> for a handle number; the value of CORVEL_HOOK ends in a
    // letter, so the line is written whole.
    auto hook = [&](const char* said) {
        return "cmd /c echo %RUNWRAP_EVENT%,%RUNWRAP_SERVICE%,%RUNWRAP_EXIT_CODE%,%CORVEL_HOOK%>>\"" + hooks +
               "\"& echo " + said;
    };
    std::vector<ParamValue> values = AppValues("");
    values.push_back({"AppStderr", REG_SZ, err});
    values.push_back(ListValue("AppEnvironmentExtra", {"CORVEL_HOOK=from extra"}));
    values.push_back({"AppPreStart", REG_SZ, hook("said-by-prestart")});
    values.push_back({"AppPostStart", REG_SZ, hook("said-by-poststart")});
    values.push_back({"AppPreStop", REG_SZ, hook("said-by-prestop")});
    values.push_back({"AppPostStop", REG_SZ, hook("said-by-poststop")});
    WrappedService service(values);
    ASSERT_NO_FATAL_FAILURE(StartAndWaitForApp(service, false)) << ReadSharedFile(err);
    ASSERT_TRUE(service.Stop()) << ::GetLastError();
    // The file is read only once the service has stopped, as the post-stop hook adds its line
    // during the stop.
    ASSERT_TRUE(service.WaitForState(SERVICE_STOPPED, kStopBoundMs)) << ReadSharedFile(err);
    const std::vector<std::string> lines = Lines(testbed::ReadFileBytes(hooks));
    const std::string name = service.Name();
    // An assertion, because the four lines are indexed below. The file is only appended to, so
    // their order is the order in which the hooks ran.
    ASSERT_EQ(lines.size(), 4u) << testbed::ReadFileBytes(hooks) << ReadSharedFile(err);
    // cmd leaves a variable that is not set as it stands.
    EXPECT_EQ(lines[0], "PreStart," + name + ",%RUNWRAP_EXIT_CODE%,from extra");
    EXPECT_EQ(lines[1], "PostStart," + name + ",%RUNWRAP_EXIT_CODE%,from extra");
    EXPECT_EQ(lines[2], "PreStop," + name + ",%RUNWRAP_EXIT_CODE%,from extra");
    // The only hook that gets an exit code, since the application has ended by then, here with 0.
    EXPECT_EQ(lines[3], "PostStop," + name + ",0,from extra");
    // Their output in the service's log, with the time each took.
    const std::string log = ReadSharedFile(err);
    // The hooks' standard output is expected in the file set as AppStderr, beside the wrapper's
    // own messages.
    for (const char* said : {"said-by-prestart", "said-by-poststart", "said-by-prestop", "said-by-poststop"})
        EXPECT_NE(log.find(said), std::string::npos) << said << "\n" << log;
    EXPECT_NE(log.find("runwrap: AppPreStop ran in "), std::string::npos) << log;
}

// A hook that outlives AppHookMs is ended with what it started; a failing
// pre-start hook fails that start with its reason.
TEST_F(Runwrap, AHookThatOutlivesItsTimeFailsTheStartAndIsEnded)
{
    const std::string err = m_folder.File("err.log");
    // The hook is the test application itself with a marker of its own. It does not end by itself,
    // so the 700 ms run out, and its marker gives the process id to look for afterwards.
    const std::string hookMarker = m_folder.File("hook.txt");
    std::vector<ParamValue> values = AppValues("");
    values.push_back({"AppStderr", REG_SZ, err});
    values.push_back({"AppPreStart", REG_SZ, Quoted(TestApp()) + " " + Quoted(hookMarker)});
    values.push_back(DwordValue("AppHookMs", 700));
    WrappedService service(values);
    ASSERT_TRUE(service.valid());
    ASSERT_TRUE(service.Start()) << ::GetLastError();
    ASSERT_TRUE(service.WaitForState(SERVICE_STOPPED, kStartBoundMs)) << ReadSharedFile(err);
    EXPECT_EQ(service.Status().dwWin32ExitCode, static_cast<DWORD>(ERROR_TIMEOUT));
    const std::string log = ReadSharedFile(err);
    EXPECT_NE(log.find("the service cannot start: AppPreStart failed: the command did not end within 700 ms"),
              std::string::npos)
        << log;
    // No wait is needed: the service has already stopped, so the hook must have written its marker
    // within its 700 ms.
    auto hookApp = WaitForMarker(hookMarker, 0);
    ASSERT_TRUE(hookApp);
    EXPECT_TRUE(Gone(OpenProcessForWait(hookApp->dwPid), kStopBoundMs));
    // The application would have left its own marker, so a missing file shows that the failed hook
    // kept it from starting.
    EXPECT_EQ(::GetFileAttributesA(Marker().c_str()), INVALID_FILE_ATTRIBUTES) << "the application was started";
}

// Under Restart a failing pre-start hook is tried again with the back-off,
// and the service runs once it passes.
TEST_F(Runwrap, AFailingPreStartHookUnderRestartIsTriedAgain)
{
    const std::string err = m_folder.File("err.log");
    const std::string flag = m_folder.File("flag");
    std::vector<ParamValue> values = AppValues("");
    values.push_back({"AppStderr", REG_SZ, err});
    values.push_back({"AppExit", REG_SZ, "Restart"});
    // Fails exactly once: the first run finds no flag, creates it and exits with 3; the second
    // finds it and exits with 0. Without the flag file each try would end the same way.
    values.push_back({"AppPreStart", REG_SZ,
                      "cmd /c if exist \"" + flag + "\" (exit 0) else (echo x>\"" + flag + "\"& exit 3)"});
    WrappedService service(values);
    ASSERT_NO_FATAL_FAILURE(StartAndWaitForApp(service, false)) << ReadSharedFile(err);
    const std::string log = ReadSharedFile(err);
    // The application runs by now, so the log must hold the one failure, with the 1000 ms of the
    // first delay.
    EXPECT_NE(log.find("AppPreStart failed: it exited with code 3; trying again in 1000 ms"), std::string::npos)
        << log;
}

// NAME=VALUE lines in UTF-8 after the service's environment and before
// AppEnvironmentExtra, %NAME% expanded; set checks the file as the start
// reads it.
TEST_F(Runwrap, TheEnvironmentFileComesBetweenTheServicesAndTheExtraEntries)
{
    const std::string file = m_folder.File("app.env");
    // Covers a byte order mark, a comment, an empty line and both kinds of line end. CORVEL_B
    // refers to a name set earlier in the same file, CORVEL_D to one from the environment the
    // service already has.
    ASSERT_TRUE(testbed::WriteFileBytes(file, "\xEF\xBB\xBF# a comment\r\nCORVEL_A=from file \xCE\xA9\r\n\r\n"
                                              "CORVEL_B=%CORVEL_A% and more\nCORVEL_C=file\nCORVEL_D=%SystemRoot%\n"));
    std::vector<ParamValue> values = AppValues("--env CORVEL_A,CORVEL_B,CORVEL_C,CORVEL_D");
    values.push_back({"AppEnvironmentFile", REG_SZ, file});
    // CORVEL_C is in the file as well; the expected "extra" shows that this later entry wins.
    values.push_back(ListValue("AppEnvironmentExtra", {"CORVEL_C=extra"}));
    WrappedService service(values);
    ASSERT_NO_FATAL_FAILURE(StartAndWaitForApp(service, false));
    char root[MAX_PATH] = {};
    ::GetEnvironmentVariableA("SystemRoot", root, MAX_PATH);
    // The application lists the variables named after --env in a file beside its marker. The two
    // bytes CE A9 must come back unchanged, as UTF-8.
    EXPECT_EQ(testbed::ReadFileBytes(Marker() + ".env"), "CORVEL_A=from file \xCE\xA9\nCORVEL_B=from file \xCE\xA9 and more\n"
                                                         "CORVEL_C=extra\nCORVEL_D=" + std::string(root) + "\n");

    const std::string bad = m_folder.File("bad.env");
    ASSERT_TRUE(testbed::WriteFileBytes(bad, "GOOD=1\nno equals here\n"));
    const std::string name = service.Name();
    // none.env is not created, so set must refuse with the system's error for a missing file as
    // its exit code.
    CommandResult missing = RunRunwrap(m_folder, "set " + name + " AppEnvironmentFile " + Quoted(m_folder.File("none.env")));
    EXPECT_EQ(missing.dwExit, static_cast<DWORD>(ERROR_FILE_NOT_FOUND)) << missing.strErr;
    CommandResult broken = RunRunwrap(m_folder, "set " + name + " AppEnvironmentFile " + Quoted(bad));
    EXPECT_EQ(broken.dwExit, static_cast<DWORD>(ERROR_INVALID_DATA)) << broken.strErr;
    EXPECT_NE(broken.strErr.find("line 2: \"no equals here\" is not NAME=value"), std::string::npos) << broken.strErr;
}

} // namespace
} // namespace wraptest
