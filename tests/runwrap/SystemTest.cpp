// What the wrapper runs is what the user named, on every system and in every
// script: on 64-bit Windows the 64-bit program, whichever wrapper runs it,
// with the environment a 64-bit service has; names, arguments and values in
// any script exactly; and the shutdown notice the system gives services
// that ask for it.
#include "RunwrapFixture.h"
#include "runwrap/WrapperService.h"
#include "service/WrapperPath.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

namespace wraptest {
namespace {

// The 32-bit wrapper, from the i686 tree built beside this one.
std::string I686Wrapper()
{
    std::string relative = testbed::BinFolder() + "..\\..\\i686\\bin\\runwrap.exe";
    char full[MAX_PATH] = {};
    DWORD n = ::GetFullPathNameA(relative.c_str(), MAX_PATH, full, nullptr);
    return n > 0 && n < MAX_PATH ? std::string(full, n) : relative;
}

std::string Variable(const char* name)
{
    char value[MAX_PATH] = {};
    DWORD n = ::GetEnvironmentVariableA(name, value, MAX_PATH);
    return n > 0 && n < MAX_PATH ? std::string(value, n) : std::string();
}

// A copy of the test application where the system keeps programs, gone
// again at the end.
class PlacedProgram {
public:
    explicit PlacedProgram(std::string path) : m_strPath(std::move(path))
    {
        std::string folder = m_strPath.substr(0, m_strPath.find_last_of('\\'));
        m_bFolder = ::CreateDirectoryA(folder.c_str(), nullptr) != FALSE;
        m_bCopied = ::CopyFileA(TestApp().c_str(), m_strPath.c_str(), FALSE) != FALSE;
    }
    ~PlacedProgram()
    {
        ::DeleteFileA(m_strPath.c_str());
        if (m_bFolder)
            ::RemoveDirectoryA(m_strPath.substr(0, m_strPath.find_last_of('\\')).c_str());
    }
    bool valid() const noexcept { return m_bCopied; }
    const std::string& Path() const noexcept { return m_strPath; }

private:
    std::string m_strPath;
    bool m_bFolder = false;
    bool m_bCopied = false;
};

class RunwrapOn64 : public Runwrap, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        if (!corvel::IsWindows64() || sizeof(void*) != 8)
            GTEST_SKIP() << "needs 64-bit Windows and the 64-bit test application (the x86_64 tree)";
        m_strWrapper = GetParam() ? I686Wrapper() : WrapperPath();
        if (!testbed::FileExists(m_strWrapper))
            GTEST_SKIP() << "the 32-bit wrapper comes from the i686 tree, which is not built: " << m_strWrapper;
    }
    std::string m_strWrapper;
};

// A program that exists only in System32, as a 64-bit one: redirection
// would show a 32-bit wrapper nothing there (or a 32-bit copy).
TEST_P(RunwrapOn64, RunsThe64BitProgramThatExistsOnlyInSystem32)
{
    char system[MAX_PATH] = {}, wow64[MAX_PATH] = {};
    ASSERT_NE(::GetSystemDirectoryA(system, MAX_PATH), 0u);
    ASSERT_NE(::GetSystemWow64DirectoryA(wow64, MAX_PATH), 0u);
    const std::string name = "corveltest_only64_" + std::to_string(::GetCurrentProcessId()) + ".exe";
    PlacedProgram only64(std::string(system) + "\\" + name);
    ASSERT_TRUE(only64.valid()) << only64.Path() << ": " << ::GetLastError();
    ASSERT_FALSE(testbed::FileExists(std::string(wow64) + "\\" + name));

    WrappedService service({{"Application", REG_EXPAND_SZ, "%SystemRoot%\\System32\\" + name},
                            {"AppParameters", REG_SZ, Quoted(Marker())}},
                           m_strWrapper);
    ASSERT_NO_FATAL_FAILURE(StartAndWaitForApp(service, false));
    EXPECT_TRUE(SamePath(m_app.strModule, only64.Path())) << m_app.strModule;
}

// %ProgramFiles% in the wrapper's values and in the application's
// environment is the 64-bit folder, as for a 64-bit service.
TEST_P(RunwrapOn64, ExpandsProgramFilesAsA64BitProcess)
{
    const std::string programFiles = Variable("ProgramW6432");
    ASSERT_FALSE(programFiles.empty());
    const std::string sub = "corveltest_pf_" + std::to_string(::GetCurrentProcessId());
    PlacedProgram app(programFiles + "\\" + sub + "\\app.exe");
    ASSERT_TRUE(app.valid()) << app.Path() << ": " << ::GetLastError();

    WrappedService service(
        {{"Application", REG_EXPAND_SZ, "%ProgramFiles%\\" + sub + "\\app.exe"},
         {"AppParameters", REG_SZ, Quoted(Marker()) + " --env ProgramFiles,CommonProgramFiles,CORVEL_PF"},
         ListValue("AppEnvironmentExtra", {"CORVEL_PF=%ProgramFiles%\\x"}),
         {"AppStderr", REG_SZ, m_folder.File("err.log")}},
        m_strWrapper);
    ASSERT_NO_FATAL_FAILURE(StartAndWaitForApp(service, false)) << ReadSharedFile(m_folder.File("err.log"));
    EXPECT_TRUE(SamePath(m_app.strModule, app.Path())) << m_app.strModule;
    EXPECT_EQ(testbed::ReadFileBytes(Marker() + ".env"), "ProgramFiles=" + programFiles + "\nCommonProgramFiles=" +
                                                             Variable("CommonProgramW6432") + "\nCORVEL_PF=" +
                                                             programFiles + "\\x\n");
}

// Either wrapper's install registers the 64-bit one beside it on 64-bit
// Windows, and the one that is there when the other is missing.
TEST_P(RunwrapOn64, InstallRegistersTheWrapperOfTheSystem)
{
    const std::string folder = m_folder.File("wrappers");
    ASSERT_TRUE(::CreateDirectoryA(folder.c_str(), nullptr));
    const std::string own = folder + (GetParam() ? "\\runwrap.exe" : "\\runwrap64.exe");
    ASSERT_TRUE(::CopyFileA(m_strWrapper.c_str(), own.c_str(), TRUE));
    for (bool nativeThere : {false, true}) {
        SCOPED_TRACE(nativeThere ? "runwrap64.exe beside it" : "alone");
        if (nativeThere && GetParam()) {
            ASSERT_TRUE(::CopyFileA(WrapperPath().c_str(), (folder + "\\runwrap64.exe").c_str(), TRUE));
        }
        const std::string name = UniqueServiceName();
        std::string line = Quoted(own) + " install " + name + " " + Quoted(TestApp());
        STARTUPINFOA startup{};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION info{};
        ASSERT_TRUE(::CreateProcessA(own.c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                                     nullptr, &startup, &info));
        corvel::UniqueKernelHandle process(info.hProcess), thread(info.hThread);
        ASSERT_EQ(::WaitForSingleObject(process.get(), kStartBoundMs), WAIT_OBJECT_0);
        DWORD code = 1;
        ::GetExitCodeProcess(process.get(), &code);
        ASSERT_EQ(code, 0u);
        WrappedService service(name);
        corvel::UniqueScHandle manager(::OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT));
        corvel::UniqueScHandle handle(::OpenServiceA(manager.get(), name.c_str(), SERVICE_QUERY_CONFIG));
        std::vector<BYTE> buffer(8192);
        DWORD needed = 0;
        auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGA*>(buffer.data());
        ASSERT_TRUE(::QueryServiceConfigA(handle.get(), config, static_cast<DWORD>(buffer.size()), &needed));
        const bool native = nativeThere || !GetParam();
        EXPECT_EQ(std::string(config->lpBinaryPathName),
                  Quoted(folder + (native ? "\\runwrap64.exe" : "\\runwrap.exe")));
    }
}

INSTANTIATE_TEST_SUITE_P(Wrappers, RunwrapOn64, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "The32BitWrapper" : "The64BitWrapper"; });

// Paths, arguments, environment values and logs outside any code page.
TEST_F(Runwrap, NonAnsiTextsReachTheApplicationExactly)
{
    const std::string folder = m_folder.Path() + "Ωmega тест 日本";
    const std::string app = folder + "\\прог Ω.exe";
    ASSERT_TRUE(::CreateDirectoryW(W(folder).c_str(), nullptr));
    ASSERT_TRUE(::CopyFileW(W(TestApp()).c_str(), W(app).c_str(), TRUE));
    const std::string log = folder + "\\журнал.log";
    WrappedService service({{"Application", REG_SZ, app},
                            {"AppParameters", REG_SZ,
                             Quoted(Marker()) + " --print 2 --echo \"Ωmega тест\" --echo 日本語 --env CORVEL_U"},
                            {"AppStdout", REG_SZ, log},
                            ListValue("AppEnvironmentExtra", {"CORVEL_U=ünï Ω 日"})});
    ASSERT_NO_FATAL_FAILURE(StartAndWaitForApp(service, false));
    EXPECT_TRUE(SamePath(m_app.strModule, app)) << m_app.strModule;
    EXPECT_TRUE(SamePath(m_app.strFolder, folder)) << m_app.strFolder;
    EXPECT_EQ(testbed::ReadFileBytes(Marker() + ".args"), "Ωmega тест\n日本語\n");
    EXPECT_EQ(testbed::ReadFileBytes(Marker() + ".env"), "CORVEL_U=ünï Ω 日\n");
    EXPECT_EQ(ReadSharedFile(log), "out app 0\nout app 1\n");
}

// Where the system has preshutdown, the service asks for the time its stop
// sequence needs (AppStopMs and the fixed bounds) and takes the notice.
TEST_F(Runwrap, AsksForThePreshutdownTimeItsStopNeeds)
{
    std::vector<ParamValue> values = AppValues("");
    values.push_back(DwordValue("AppStopMs", 7000));
    WrappedService service(values);
    ASSERT_NO_FATAL_FAILURE(StartAndWaitForApp(service, false));
    corvel::UniqueScHandle manager(::OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT));
    corvel::UniqueScHandle handle(::OpenServiceA(manager.get(), service.Name().c_str(), SERVICE_QUERY_CONFIG));
    struct {
        DWORD dwPreshutdownTimeout;
    } info{}; // SERVICE_PRESHUTDOWN_INFO of Windows Vista
    DWORD needed = 0;
    const bool known = ::QueryServiceConfig2W(handle.get(), SERVICE_CONFIG_PRESHUTDOWN_INFO,
                                              reinterpret_cast<BYTE*>(&info), sizeof(info), &needed) != FALSE;
    const DWORD accepted = service.Status().dwControlsAccepted;
    EXPECT_EQ((accepted & SERVICE_ACCEPT_PRESHUTDOWN) != 0, known) << "accepted " << accepted;
    EXPECT_TRUE(accepted & SERVICE_ACCEPT_SHUTDOWN);
    if (known) {
        EXPECT_EQ(info.dwPreshutdownTimeout, 7000 + corvel::runwrap::StopBoundBeyondGraceMs());
    }
}

} // namespace
} // namespace wraptest
