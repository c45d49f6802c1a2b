#pragma once
// The fixture of the tests that run the wrapper as a real service of Wine's
// service manager, with the test application (tests/programs/testapp).
#include "AppFiles.h"
#include "WrappedService.h"
#include "support/Paths.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

namespace wraptest {

constexpr DWORD kStartBoundMs = 15000;
// The wrapper's grace period and forced end, with room for a loaded machine.
constexpr DWORD kStopBoundMs = 20000;

inline std::string Quoted(const std::string& text) { return '"' + text + '"'; }
inline std::string TestApp() { return testbed::ProgramPath("testapp"); }
inline std::string WithoutBackslash(const std::string& folder) { return folder.substr(0, folder.size() - 1); }
inline std::string BinFolderPath() { return WithoutBackslash(testbed::BinFolder()); }

inline std::string WindowsFolder()
{
    char path[MAX_PATH] = {};
    ::GetWindowsDirectoryA(path, MAX_PATH);
    return path;
}

// Polls `condition` until it holds or `timeoutMs` has passed.
template <class Condition> bool PollUntil(Condition condition, DWORD timeoutMs)
{
    for (DWORD start = ::GetTickCount();; ::Sleep(20)) {
        if (condition())
            return true;
        if (::GetTickCount() - start >= timeoutMs)
            return condition();
    }
}

inline bool Gone(const corvel::UniqueKernelHandle& process, DWORD timeoutMs)
{
    return !process || ::WaitForSingleObject(process.get(), timeoutMs) == WAIT_OBJECT_0;
}

// A service running the test application with `options`, its marker in a
// folder of its own.
class Runwrap : public ::testing::Test {
protected:
    std::string Marker() const { return m_folder.File("app.txt"); }
    std::vector<ParamValue> AppValues(const std::string& options) const
    {
        return {{"Application", REG_SZ, TestApp()}, {"AppParameters", REG_SZ, Quoted(Marker()) + " " + options}};
    }
    // Starts the service and waits for it to run and for the application's
    // marker (and its child's, with --child).
    void StartAndWaitForApp(WrappedService& service, bool child)
    {
        ASSERT_TRUE(m_folder.valid());
        ASSERT_TRUE(service.valid()) << ::GetLastError();
        ASSERT_TRUE(service.Start()) << ::GetLastError();
        ASSERT_TRUE(service.WaitForState(SERVICE_RUNNING, kStartBoundMs));
        auto app = WaitForMarker(Marker(), kStartBoundMs);
        ASSERT_TRUE(app);
        m_app = *app;
        m_hApp = OpenProcessForWait(app->dwPid);
        if (child) {
            auto childMarker = WaitForMarker(Marker() + ".child", kStartBoundMs);
            ASSERT_TRUE(childMarker);
            m_hChild = OpenProcessForWait(childMarker->dwPid);
            ASSERT_TRUE(m_hChild);
        }
        ASSERT_TRUE(m_hApp);
    }

    // A copy of the test application in the folder "with blanks".
    void CopyAppToFolderWithBlanks(std::string& app)
    {
        std::string folder = m_folder.File("with blanks");
        app = folder + "\\testapp.exe";
        ASSERT_TRUE(::CreateDirectoryA(folder.c_str(), nullptr));
        ASSERT_TRUE(::CopyFileA(TestApp().c_str(), app.c_str(), TRUE));
    }

    testbed::TempFolder m_folder;
    AppMarker m_app;
    corvel::UniqueKernelHandle m_hApp;
    corvel::UniqueKernelHandle m_hChild;
};

} // namespace wraptest
