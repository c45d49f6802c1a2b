// runwrap's command line, run as a script runs it: standard output and error
// redirected, the exit code read back, the registry and the service manager
// checked for what was (and was not) written.
#include "CommandRun.h"
#include "RunwrapFixture.h"
#include "runwrap/AppSettings.h"
#include "runwrap/Arguments.h"

namespace wraptest {
namespace {

using namespace std::string_literals;

// Runs the wrapper's commands through RunRunwrap and compares what they print and return with what
// the registry and the service manager then hold. The first test walks one table of command lines
// in order against a single stopped service, so later rows rely on what earlier rows stored. The
// second follows one service from its installation through a declined removal to the confirmed
// one. The last test needs no service: it calls the quoting and splitting functions directly and
// requires each to undo the other. Registry data is compared byte for byte, with numbers in memory
// order and texts with their terminators.
std::string Dword(DWORD value) { return std::string(reinterpret_cast<const char*>(&value), sizeof(value)); }

// One command line and what it must leave behind. The output texts are looked for as substrings,
// so an empty pszOut asks nothing of standard output, while an empty pszErr demands silence on
// standard error.
struct StepCase {
    const char* pszArgs; // SVC: the runwrap service, OTHER: a service of another program
    DWORD dwExit;
    const char* pszOut; // in standard output
    const char* pszErr; // in standard error; "" when it must be empty
    const char* pszValue; // the value to check afterwards, or null
    DWORD dwType;         // its type, 0 for absent
    // The raw bytes of the value, terminators included: one NUL ends a REG_SZ, and a REG_MULTI_SZ
    // has one after each string and one more at the end. The rows use s literals because a plain
    // literal would end at its first NUL.
    std::string strData;
};

TEST_F(Runwrap, CommandsSetGetAndResetOnlyWhatFits)
{
    std::vector<ParamValue> values = AppValues("");
    values.push_back(DwordValue("AppStopMs", 700));
    WrappedService service(values);
    ASSERT_TRUE(m_folder.valid() && service.valid());
    // A service of some other program: its values are never touched.
    corvel::UniqueScHandle manager(::OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
    std::string otherName = UniqueServiceName();
    corvel::UniqueScHandle other(::CreateServiceA(manager.get(), otherName.c_str(), otherName.c_str(),
                                                  SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START,
                                                  SERVICE_ERROR_NORMAL, Quoted(TestApp()).c_str(), nullptr, nullptr,
                                                  nullptr, nullptr, nullptr));
    ASSERT_TRUE(other) << ::GetLastError();
    const std::string none;
    const StepCase steps[] = {
        {"help", 0, "runwrap install [--account ACCOUNT [--password PASSWORD]] NAME PATH [ARGS...]", "", nullptr, 0, none},
        {"help set", 0, "AppThrottleMs (number)", "", nullptr, 0, none},
        {"help nosuch", ERROR_INVALID_PARAMETER, "", "runwrap: no command nosuch", nullptr, 0, none},
        {"frobnicate SVC", ERROR_INVALID_PARAMETER, "", "runwrap: no command frobnicate", nullptr, 0, none},
        {"get SVC AppStopMs", 0, "700\r\n", "", nullptr, 0, none},
        {"set SVC AppStopMs 0x10", 0, "", "", "AppStopMs", REG_DWORD, Dword(16)},
        {"set SVC appstopms 1200", 0, "", "", "AppStopMs", REG_DWORD, Dword(1200)},
        {"set SVC AppStopMs soon", ERROR_INVALID_DATA, "", "AppStopMs takes a number", "AppStopMs", REG_DWORD,
         Dword(1200)},
        {"set SVC AppStopMs 3600001", ERROR_INVALID_DATA, "", "AppStopMs must be from 0 to 3600000", "AppStopMs",
         REG_DWORD, Dword(1200)},
        {"set SVC AppStopMs 1 2", ERROR_INVALID_PARAMETER, "", "AppStopMs takes one DATA", "AppStopMs", REG_DWORD,
         Dword(1200)},
        {"set SVC AppStopMs", ERROR_INVALID_PARAMETER, "", "usage: runwrap set", nullptr, 0, none},
        {"set SVC AppNope 1", ERROR_INVALID_PARAMETER, "", "no value AppNope", "AppNope", 0, none},
        {"set SVC AppExit 0=Stop;*=Restart", 0, "", "", "AppExit", REG_SZ, "0=Stop;*=Restart\0"s},
        {"set SVC AppExit Sometimes", ERROR_INVALID_DATA, "", "\"Sometimes\"", "AppExit", REG_SZ,
         "0=Stop;*=Restart\0"s},
        {"set SVC AppPriority Realtime", ERROR_INVALID_DATA, "", "AppPriority", "AppPriority", 0, none},
        {"set SVC AppEnvironmentExtra A=1 \"B=two words\"", 0, "", "", "AppEnvironmentExtra", REG_MULTI_SZ,
         "A=1\0B=two words\0\0"s},
        {"get SVC AppEnvironmentExtra", 0, "A=1\r\nB=two words\r\n", "", nullptr, 0, none},
        {"set SVC AppEnvironmentExtra A=1 broken", ERROR_INVALID_DATA, "", "\"broken\"", "AppEnvironmentExtra",
         REG_MULTI_SZ, "A=1\0B=two words\0\0"s},
        {"set SVC AppStdout %TEMP%\\out.log", 0, "", "", "AppStdout", REG_EXPAND_SZ,
         "%TEMP%\\out.log\0"s},
        {"set SVC AppStderr C:\\logs\\err.log", 0, "", "", "AppStderr", REG_SZ, "C:\\logs\\err.log\0"s},
        {"set SVC AppParameters -a \"b c\" \"d\\\"e\"", 0, "", "", "AppParameters", REG_SZ,
         "-a \"b c\" \"d\\\"e\"\0"s},
        {"get SVC AppPriority", ERROR_FILE_NOT_FOUND, "", "AppPriority is not set; the default is Normal", nullptr, 0,
         none},
        {"reset SVC AppStopMs", 0, "", "", "AppStopMs", 0, none},
        {"reset SVC AppStopMs", 0, "", "", "AppStopMs", 0, none},
        {"reset SVC Application", ERROR_INVALID_PARAMETER, "", "Application has no default", "Application", REG_SZ,
         TestApp() + '\0'},
        {"status SVC", 0, "Stopped\r\n", "", nullptr, 0, none},
        {"set NOSUCH AppStopMs 1", ERROR_SERVICE_DOES_NOT_EXIST, "", "there is no service", nullptr, 0, none},
        {"set OTHER AppStopMs 1", ERROR_NOT_SUPPORTED, "", "is no runwrap service", nullptr, 0, none},
        {"get OTHER AppStopMs", ERROR_NOT_SUPPORTED, "", "is no runwrap service", nullptr, 0, none},
        {"remove OTHER confirm", ERROR_NOT_SUPPORTED, "", "is no runwrap service", nullptr, 0, none},
    };
    for (const StepCase& step : steps) {
        std::string args = step.pszArgs;
        for (auto [word, name] : {std::pair<std::string, std::string>{"SVC", service.Name()},
                                  {"OTHER", otherName},
                                  {"NOSUCH", UniqueServiceName()}}) {
            if (size_t at = args.find(word); at != std::string::npos)
                args.replace(at, word.size(), name);
        }
        SCOPED_TRACE(step.pszArgs);
        CommandResult r = RunRunwrap(m_folder, args);
        EXPECT_EQ(r.dwExit, step.dwExit) << r.strErr;
        EXPECT_NE(r.strOut.find(step.pszOut), std::string::npos) << r.strOut;
        if (*step.pszErr) {
            EXPECT_EQ(r.strErr.rfind("runwrap: ", 0), 0u) << r.strErr;
            EXPECT_NE(r.strErr.find(step.pszErr), std::string::npos) << r.strErr;
            EXPECT_EQ(r.strErr.find('\n'), r.strErr.size() - 1) << "one line: " << r.strErr;
        } else {
            EXPECT_EQ(r.strErr, "");
        }
        if (step.pszValue) {
            auto [type, data] = ReadValue(service.Name(), step.pszValue);
            EXPECT_EQ(type, step.dwType) << step.pszValue;
            EXPECT_EQ(data, step.strData) << step.pszValue;
        }
    }
    EXPECT_EQ(ReadValue(otherName, "AppStopMs").first, 0u);
    ::DeleteService(other.get());
}

// Install a program in a folder with blanks, with arguments holding blanks
// and a quote; it runs, gets them as they were typed, and stops. Remove asks
// first without confirm.
TEST_F(Runwrap, CommandsInstallRunAndRemove)
{
    std::string app;
    // An ASSERT inside a helper returns from that helper alone, so without this macro the test
    // would go on with no program to install.
    ASSERT_NO_FATAL_FAILURE(CopyAppToFolderWithBlanks(app));
    std::string name = UniqueServiceName();
    // After C++ escaping, the last part reads --env "CORVEL A B,Q\"Z": a single argument holding
    // blanks, a comma and a quote. The contents expected of the .env file below show both halves
    // around the comma, so a quote lost in storing or starting would be noticed.
    CommandResult r = RunRunwrap(m_folder, "install " + name + " " + Quoted(app) + " " + Quoted(Marker()) +
                                               " --env \"CORVEL A B,Q\\\"Z\"");
    ASSERT_EQ(r.dwExit, 0u) << r.strErr;
    EXPECT_EQ(r.strErr, "");
    // Stored by its full path, without the quotes it was typed with.
    EXPECT_EQ(ReadValue(name, "Application").second, app + '\0');
    {
        // Lives only inside this block. Windows drops a deleted service once it has stopped and
        // the last open handle to it is closed, so the object must be gone before the service
        // manager is asked about the name.
        WrappedService service(name);
        ASSERT_NO_FATAL_FAILURE(StartAndWaitForApp(service, false));
        EXPECT_TRUE(SamePath(m_app.strModule, app)) << m_app.strModule;
        EXPECT_EQ(testbed::ReadFileBytes(Marker() + ".env"), "CORVEL A B!\nQ\"Z!\n");
        EXPECT_EQ(RunRunwrap(m_folder, "status " + name).strOut, "Running\r\n");

        // Answers the question with n on standard input. The command must report ERROR_CANCELLED
        // and leave the service running, which the next steps depend on.
        CommandResult refused = RunRunwrap(m_folder, "remove " + name, "n\r\n");
        EXPECT_EQ(refused.dwExit, static_cast<DWORD>(ERROR_CANCELLED));
        EXPECT_NE(refused.strOut.find("(y/n)"), std::string::npos);
        EXPECT_EQ(service.Status().dwCurrentState, static_cast<DWORD>(SERVICE_RUNNING));

        CommandResult again = RunRunwrap(m_folder, "install " + name + " " + Quoted(app));
        EXPECT_EQ(again.dwExit, static_cast<DWORD>(ERROR_SERVICE_EXISTS)) << again.strErr;

        // With `confirm` no answer is supplied. The service is still running here, so the removal
        // has to stop it, and the application's process must end within kStopBoundMs.
        CommandResult removed = RunRunwrap(m_folder, "remove " + name + " confirm");
        EXPECT_EQ(removed.dwExit, 0u) << removed.strErr;
        EXPECT_TRUE(Gone(m_hApp, kStopBoundMs)) << "removed without stopping";
    }
    corvel::UniqueScHandle manager(::OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT));
    corvel::UniqueScHandle gone(::OpenServiceA(manager.get(), name.c_str(), SERVICE_QUERY_STATUS));
    EXPECT_FALSE(gone);
    EXPECT_EQ(RunRunwrap(m_folder, "status " + name).dwExit, static_cast<DWORD>(ERROR_SERVICE_DOES_NOT_EXIST));
}

TEST(RunwrapValues, ArgumentsAreQuotedAsTheRuntimeSplitsThem)
{
    const std::pair<const char*, const char*> cases[] = {
        {"plain", "plain"},           {"", "\"\""},
        {"a b", "\"a b\""},           {"a\tb", "\"a\tb\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""}, {"C:\\dir\\", "C:\\dir\\"},
        {"C:\\my dir\\", "\"C:\\my dir\\\\\""}, {"a\\\"b", "\"a\\\\\\\"b\""},
    };
    for (const auto& [arg, quoted] : cases)
        EXPECT_EQ(U8(corvel::runwrap::QuoteArgument(W(arg))), quoted) << arg;
    // And split back as they were, however they were joined.
    std::vector<std::wstring> args;
    for (const auto& [arg, quoted] : cases)
        args.push_back(W(arg));
    // The empty argument is in the list too; it survives joining only because it is written as a
    // pair of quotes.
    EXPECT_EQ(corvel::runwrap::SplitArguments(corvel::runwrap::JoinArguments(args)), args);
    const std::pair<const char*, std::vector<std::string>> lines[] = {
        {"  a   b\t", {"a", "b"}},
        {"\"a \"\"b\" c", {"a \"b", "c"}},
        {"a\\\\\"b c\"", {"a\\b c"}},
        {"a\\\\\\\"b", {"a\\\"b"}},
        {"\"\"", {""}},
        {"C:\\x\\ y", {"C:\\x\\", "y"}},
    };
    for (const auto& [line, expected] : lines) {
        std::vector<std::wstring> wide;
        for (const std::string& arg : expected)
            wide.push_back(W(arg));
        EXPECT_EQ(corvel::runwrap::SplitArguments(W(line)), wide) << line;
    }
}

} // namespace
} // namespace wraptest
