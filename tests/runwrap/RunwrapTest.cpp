// runwrap.exe as a real service of Wine's service manager, running the test
// application (tests/programs/testapp).
#include "RunwrapFixture.h"
#include "platform/Text.h"
#include "plugin/Globals.h"
#include "service/ServiceInfo.h"
#include "support/Paths.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace wraptest {
namespace {

// Takes real services through whole lives and looks at what is left of their processes. A test
// registers a service with its values, StartAndWaitForApp starts it and opens handles to the
// application and, if asked, its child, and then a stop, the application's own exit or the death
// of the wrapper ends it. Those handles must be opened while the processes live, since the checks
// at the end wait on them. The marker files tell which program ran, in which folder and how it
// ended. The start failures go without that helper, as no application comes up there.
struct StopCase {
    const char* pszName;
    const char* pszOptions;
    const char* pszReason; // how the application ended; null: by force
};
void PrintTo(const StopCase& c, std::ostream* os) { *os << c.pszName; }

class RunwrapStop : public Runwrap, public ::testing::WithParamInterface<StopCase> {};

TEST_P(RunwrapStop, EndsTheApplicationAndItsChild)
{
    const StopCase& c = GetParam();
    WrappedService service(AppValues(std::string("--child ") + c.pszOptions));
    // An ASSERT inside the helper leaves only the helper. Without this macro the test would go on
    // with empty handles, which Gone() takes for ended processes.
    ASSERT_NO_FATAL_FAILURE(StartAndWaitForApp(service, true));
    EXPECT_TRUE(SamePath(m_app.strModule, TestApp())) << m_app.strModule;
    EXPECT_TRUE(SamePath(m_app.strFolder, BinFolderPath())) << m_app.strFolder;

    ASSERT_TRUE(service.Stop()) << ::GetLastError();
    std::vector<SERVICE_STATUS_PROCESS> seen;
    ASSERT_TRUE(service.WaitForState(SERVICE_STOPPED, kStopBoundMs, &seen));
    EXPECT_TRUE(Gone(m_hApp, kStopBoundMs));
    EXPECT_TRUE(Gone(m_hChild, kStopBoundMs));
    SERVICE_STATUS_PROCESS status = service.Status();
    // A requested stop counts as success, even when the application had to be ended by force.
    EXPECT_EQ(status.dwWin32ExitCode, static_cast<DWORD>(NO_ERROR));

    const char* reason = c.pszReason ? c.pszReason : "";
    // A process ended by force writes no ending, so nothing may be found there in that case.
    EXPECT_EQ(testbed::ReadFileBytes(Marker() + ".end"), reason);
    EXPECT_EQ(testbed::ReadFileBytes(Marker() + ".child.end"), reason);
    if (!c.pszReason) {
        // The grace period is long enough to show the stop's progress.
        DWORD lastCheckPoint = 0, risen = 0;
        for (const auto& s : seen) {
            if (s.dwCurrentState != SERVICE_STOP_PENDING)
                continue;
            EXPECT_GT(s.dwWaitHint, 0u);
            EXPECT_GE(s.dwCheckPoint, lastCheckPoint);
            // Counts the rises: check points 1, 1, 2, 3 give 3, which is just enough, while a fall
            // fails the check above.
            risen += s.dwCheckPoint > lastCheckPoint;
            lastCheckPoint = s.dwCheckPoint;
        }
        EXPECT_GE(risen, 3u);
    }
}

// The options close one way after the other: with --no-ctrl the application ends by its window's
// close, and with --no-close added only force is left.
INSTANTIATE_TEST_SUITE_P(Ends, RunwrapStop,
                         ::testing::Values(StopCase{"ByCtrlC", "", "ctrl-c"},
                                           StopCase{"ByWmClose", "--window --no-ctrl", "close"},
                                           StopCase{"ByForce", "--window --no-ctrl --no-close", nullptr}),
                         [](const auto& info) { return info.param.pszName; });

struct ExitCase {
    int nCode;
    DWORD dwWin32;
    // Holds the application's code, and has a meaning only when dwWin32 is
    // ERROR_SERVICE_SPECIFIC_ERROR.
    DWORD dwSpecific;
};
void PrintTo(const ExitCase& c, std::ostream* os) { *os << "exit code " << c.nCode; }

class RunwrapExit : public Runwrap, public ::testing::WithParamInterface<ExitCase> {};

TEST_P(RunwrapExit, StopsTheServiceWithTheApplicationsCode)
{
    const ExitCase& c = GetParam();
    // The delay keeps the application alive while the helper waits for its marker and opens the
    // process. Stop is not called here: the exit alone has to end the service.
    WrappedService service(AppValues("--child --delay 500 --exit " + std::to_string(c.nCode)));
    ASSERT_NO_FATAL_FAILURE(StartAndWaitForApp(service, true));
    ASSERT_TRUE(service.WaitForState(SERVICE_STOPPED, kStopBoundMs));
    SERVICE_STATUS_PROCESS status = service.Status();
    EXPECT_EQ(status.dwWin32ExitCode, c.dwWin32);
    EXPECT_EQ(status.dwServiceSpecificExitCode, c.dwSpecific);
    EXPECT_EQ(testbed::ReadFileBytes(Marker() + ".end"), "exit");
    // What the application started does not outlive it.
    EXPECT_TRUE(Gone(m_hChild, kStopBoundMs));
}

// An application's exit code is no Win32 error, so 3 comes as ERROR_SERVICE_SPECIFIC_ERROR with 3
// beside it; 0 is a plain success.
INSTANTIATE_TEST_SUITE_P(Codes, RunwrapExit,
                         ::testing::Values(ExitCase{3, ERROR_SERVICE_SPECIFIC_ERROR, 3}, ExitCase{0, NO_ERROR, 0}),
                         [](const auto& info) { return "Code" + std::to_string(info.param.nCode); });

// A path with blanks must run that program, never a shorter one: a decoy
// "with.exe" waits where an unquoted run would find it.
class RunwrapBlanks : public Runwrap, public ::testing::WithParamInterface<bool> {};

TEST_P(RunwrapBlanks, RunsTheProgramTheWholePathNames)
{
    std::string app;
    ASSERT_NO_FATAL_FAILURE(CopyAppToFolderWithBlanks(app));
    // The decoy is the same test application and would write the marker too, so the module path in
    // the marker is what tells the two apart.
    ASSERT_TRUE(::CopyFileA(TestApp().c_str(), m_folder.File("with.exe").c_str(), TRUE));

    WrappedService service({{"Application", REG_SZ, GetParam() ? Quoted(app) : app},
                            {"AppParameters", REG_SZ, Quoted(Marker())}});
    ASSERT_NO_FATAL_FAILURE(StartAndWaitForApp(service, false));
    EXPECT_TRUE(SamePath(m_app.strModule, app)) << m_app.strModule;
    EXPECT_TRUE(SamePath(m_app.strFolder, m_folder.File("with blanks"))) << m_app.strFolder;
}

INSTANTIATE_TEST_SUITE_P(Path, RunwrapBlanks, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Quoted" : "Unquoted"; });

// The plugin's own installation, with the wrapper next to the module.
TEST_F(Runwrap, RunsAnApplicationThePluginInstalled)
{
    std::string app;
    ASSERT_NO_FATAL_FAILURE(CopyAppToFolderWithBlanks(app));
    // Set before the installation, so that the module's folder is the one where the wrapper lies.
    g_strModuleFolder = corvel::AnsiToWide(testbed::BinFolder());
    std::string name = UniqueServiceName();
    ASSERT_EQ(InstallApplicationService(corvel::AnsiToWide(name).c_str(), corvel::AnsiToWide(app).c_str(),
                                        corvel::AnsiToWide(Quoted(Marker())).c_str()),
              0u);

    WrappedService service(name);
    ASSERT_NO_FATAL_FAILURE(StartAndWaitForApp(service, false));
    EXPECT_TRUE(SamePath(m_app.strModule, app)) << m_app.strModule;
    ASSERT_TRUE(service.Stop()) << ::GetLastError();
    EXPECT_TRUE(service.WaitForState(SERVICE_STOPPED, kStopBoundMs));
    EXPECT_TRUE(Gone(m_hApp, kStopBoundMs));
}

enum class Folder { None, Given, Expanded };

class RunwrapFolder : public Runwrap, public ::testing::WithParamInterface<Folder> {};

TEST_P(RunwrapFolder, RunsTheApplicationInItsWorkingFolder)
{
    std::vector<ParamValue> values = AppValues("");
    std::string expected = BinFolderPath();
    if (GetParam() == Folder::Given) {
        expected = WithoutBackslash(m_folder.Path());
        values.push_back({"AppDirectory", REG_SZ, expected});
    } else if (GetParam() == Folder::Expanded) {
        // Stored with the variable as it stands; the expected folder comes from the system, so the
        // wrapper has to expand the value before it starts the application.
        values.push_back({"AppDirectory", REG_EXPAND_SZ, "%SystemRoot%"});
        expected = WindowsFolder();
    }
    WrappedService service(values);
    ASSERT_NO_FATAL_FAILURE(StartAndWaitForApp(service, false));
    EXPECT_TRUE(SamePath(m_app.strFolder, expected)) << m_app.strFolder;
}

const char* FolderName(Folder folder)
{
    switch (folder) {
    case Folder::None: return "ApplicationsOwn";
    case Folder::Given: return "Given";
    case Folder::Expanded: return "Expanded";
    }
    return "Unknown";
}
void PrintTo(Folder folder, std::ostream* os) { *os << FolderName(folder); }

INSTANTIATE_TEST_SUITE_P(Folders, RunwrapFolder, ::testing::Values(Folder::None, Folder::Given, Folder::Expanded),
                         [](const auto& info) { return std::string(FolderName(info.param)); });

struct FailureCase {
    const char* pszName;
    const char* pszApplication; // in the test's folder ("" the folder itself); null: no value
    DWORD dwError;
};
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.pszName; }

class RunwrapStartFailure : public Runwrap, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(RunwrapStartFailure, EndsStoppedWithTheSystemsError)
{
    const FailureCase& c = GetParam();
    std::vector<ParamValue> values = {{"AppParameters", REG_SZ, Quoted(Marker())}};
    if (c.pszApplication)
        values.push_back({"Application", REG_SZ, m_folder.File(c.pszApplication)});
    WrappedService service(values);
    ASSERT_TRUE(service.valid()) << ::GetLastError();
    // Either the start fails with the error, or the service ends with it.
    if (!service.Start()) {
        // Read before another call can replace the error. The checks below are for a service that
        // did start, so the test ends here.
        EXPECT_EQ(::GetLastError(), c.dwError);
        return;
    }
    std::vector<SERVICE_STATUS_PROCESS> seen;
    ASSERT_TRUE(service.WaitForState(SERVICE_STOPPED, kStartBoundMs, &seen));
    EXPECT_EQ(service.Status().dwWin32ExitCode, c.dwError);
    // A service that shows Running and stops afterwards would look as if the application had once
    // run, so that state may not turn up on the way.
    EXPECT_TRUE(std::none_of(seen.begin(), seen.end(),
                             [](const auto& s) { return s.dwCurrentState == SERVICE_RUNNING; }));
}

// A missing Application value gives the same error as a missing program, while a folder exists and
// so fails as no executable.
INSTANTIATE_TEST_SUITE_P(Start, RunwrapStartFailure,
                         ::testing::Values(FailureCase{"MissingProgram", "missing.exe", ERROR_FILE_NOT_FOUND},
                                           FailureCase{"ApplicationIsAFolder", "", ERROR_BAD_EXE_FORMAT},
                                           FailureCase{"NoApplicationValue", nullptr, ERROR_FILE_NOT_FOUND}),
                         [](const auto& info) { return info.param.pszName; });

// However the wrapper ends, the job it holds takes the application along.
TEST_F(Runwrap, KilledWrapperLeavesNoProcessBehind)
{
    WrappedService service(AppValues("--child"));
    ASSERT_NO_FATAL_FAILURE(StartAndWaitForApp(service, true));
    // One right is for the kill and one for the wait in Gone(). The process id is read while the
    // service runs, as a stopped service has none.
    corvel::UniqueKernelHandle wrapper(
        ::OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, service.Status().dwProcessId));
    ASSERT_TRUE(wrapper) << ::GetLastError();
    // This gives the wrapper no chance to run code of its own, so its usual way of stopping the
    // application cannot help here.
    ASSERT_TRUE(::TerminateProcess(wrapper.get(), 1));
    EXPECT_TRUE(Gone(wrapper, kStopBoundMs));
    EXPECT_TRUE(Gone(m_hApp, kStopBoundMs));
    EXPECT_TRUE(Gone(m_hChild, kStopBoundMs));
}

} // namespace
} // namespace wraptest
