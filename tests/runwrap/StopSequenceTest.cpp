// The stop sequence through the real service manager: AppStopCommand, then
// Ctrl+C, Ctrl+Break, WM_CLOSE and the end of the job, each step in the
// AppStderr log with its time and skipped once the application has ended;
// children kept or ended as AppKillChildren says.
#include "RunwrapFixture.h"
#include "runwrap/WrapperService.h"

#include <gtest/gtest.h>

namespace wraptest {
namespace {

// Room for a loaded machine beyond the wrapper's own bound.
constexpr DWORD kSlackMs = 10000;

// The positions of `steps` in `log`, each after the one before; npos for
// the first one missing or out of order.
size_t InOrder(const std::string& log, const std::vector<std::string>& steps)
{
    size_t at = 0;
    for (const std::string& step : steps) {
        at = log.find(step, at);
        if (at == std::string::npos)
            return at;
        at += step.size();
    }
    return at;
}

void StopAndWait(WrappedService& service, DWORD stopMs)
{
    ASSERT_TRUE(service.Stop()) << ::GetLastError();
    ASSERT_TRUE(service.WaitForState(SERVICE_STOPPED, stopMs + corvel::runwrap::StopBoundBeyondGraceMs() + kSlackMs));
    EXPECT_EQ(service.Status().dwWin32ExitCode, static_cast<DWORD>(NO_ERROR));
}

// A console application started without a console of its own (the wrapper
// gives it one nobody sees) gets Ctrl+C and ends by its handler: no later
// step is taken.
TEST_F(Runwrap, AConsoleApplicationWithoutAConsoleIsStoppedByCtrlC)
{
    const std::string err = m_folder.File("err.log");
    std::vector<ParamValue> values = AppValues("");
    values.push_back({"AppStderr", REG_SZ, err});
    WrappedService service(values);
    ASSERT_NO_FATAL_FAILURE(StartAndWaitForApp(service, false));
    ASSERT_NO_FATAL_FAILURE(StopAndWait(service, 5000));
    EXPECT_TRUE(Gone(m_hApp, kStopBoundMs));
    EXPECT_EQ(testbed::ReadFileBytes(Marker() + ".end"), "ctrl-c");
    const std::string log = ReadSharedFile(err);
    EXPECT_NE(InOrder(log, {"stop: Ctrl+C sent at ", "stop: the application ended at "}), std::string::npos) << log;
    EXPECT_EQ(log.find("Ctrl+Break"), std::string::npos) << log;
    EXPECT_EQ(log.find("WM_CLOSE"), std::string::npos) << log;
    EXPECT_EQ(log.find("its job is ended"), std::string::npos) << log;
}

// An application that ignores everything: every step in its order, the
// stop command first, and the job ended within AppStopMs.
TEST_F(Runwrap, TheStopStepsComeInTheirOrderAndTheJobEndsWithinTheBound)
{
    constexpr DWORD kStopMs = 1500;
    const std::string err = m_folder.File("err.log");
    std::vector<ParamValue> values = AppValues("--window --no-ctrl --no-close");
    values.push_back({"AppStderr", REG_SZ, err});
    values.push_back({"AppStopCommand", REG_SZ, "cmd /c exit 3"});
    values.push_back(DwordValue("AppStopMs", kStopMs));
    WrappedService service(values);
    ASSERT_NO_FATAL_FAILURE(StartAndWaitForApp(service, false));
    ASSERT_NO_FATAL_FAILURE(StopAndWait(service, kStopMs));
    EXPECT_TRUE(Gone(m_hApp, kStopBoundMs));
    const std::string log = ReadSharedFile(err);
    // Wine cannot send Ctrl+Break (6): the step is logged either way.
    EXPECT_NE(InOrder(log, {"stop: AppStopCommand at ", "stop: AppStopCommand exited with code 3, at ",
                            "stop: Ctrl+C sent at ", "stop: Ctrl+Break ", "stop: WM_CLOSE sent to ",
                            "stop: its job is ended at ", "did not end within 1500 ms of the stop request"}),
              std::string::npos)
        << log;
}

// A batch file (run by cmd, which asks "Terminate batch job (Y/N)?" at
// Ctrl+C) stops within the bound, and the program it runs with it.
TEST_F(Runwrap, ABatchFileStopsWithoutAHang)
{
    constexpr DWORD kStopMs = 2000;
    const std::string batch = m_folder.File("run app.cmd");
    ASSERT_TRUE(testbed::WriteFileBytes(batch, "@echo off\r\n\"" + TestApp() + "\" \"" + Marker() +
                                                   "\"\r\necho after the application\r\n"));
    const std::string err = m_folder.File("err.log");
    WrappedService service({{"Application", REG_SZ, batch},
                            {"AppStderr", REG_SZ, err},
                            {"AppStdout", REG_SZ, err},
                            DwordValue("AppStopMs", kStopMs)});
    ASSERT_NO_FATAL_FAILURE(StartAndWaitForApp(service, false));
    const DWORD asked = ::GetTickCount();
    ASSERT_NO_FATAL_FAILURE(StopAndWait(service, kStopMs));
    EXPECT_LE(::GetTickCount() - asked, kStopMs + corvel::runwrap::StopBoundBeyondGraceMs() + kSlackMs);
    EXPECT_TRUE(Gone(m_hApp, kStopBoundMs));
    EXPECT_NE(ReadSharedFile(err).find("stop: Ctrl+C sent at "), std::string::npos) << ReadSharedFile(err);
}

// AppKillChildren: on (the default) the application's children end with it;
// off they run on after the stop.
TEST_F(Runwrap, ChildrenEndWithTheApplicationOrRunOnAsAppKillChildrenSays)
{
    for (DWORD kill : {1u, 0u}) {
        SCOPED_TRACE(kill);
        for (const std::string& file : {Marker(), Marker() + ".child", Marker() + ".end", Marker() + ".child.end"})
            ::DeleteFileA(file.c_str());
        std::vector<ParamValue> values = AppValues("--child --no-ctrl --no-close");
        values.push_back(DwordValue("AppStopMs", 300));
        values.push_back(DwordValue("AppKillChildren", kill));
        WrappedService service(values);
        ASSERT_NO_FATAL_FAILURE(StartAndWaitForApp(service, true));
        ASSERT_NO_FATAL_FAILURE(StopAndWait(service, 300));
        EXPECT_TRUE(Gone(m_hApp, kStopBoundMs));
        if (kill) {
            EXPECT_TRUE(Gone(m_hChild, kStopBoundMs));
        } else {
            EXPECT_EQ(::WaitForSingleObject(m_hChild.get(), 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "the child ended";
            corvel::UniqueKernelHandle child(::OpenProcess(PROCESS_TERMINATE, FALSE, ::GetProcessId(m_hChild.get())));
            if (child)
                ::TerminateProcess(child.get(), 1);
        }
    }
}

} // namespace
} // namespace wraptest
