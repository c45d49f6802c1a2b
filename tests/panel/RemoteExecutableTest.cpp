// A remote service's size and times are those of its own executable, read
// through the remote computer's administrative share, never those of a local
// file of the same path. Wine opens the local manager for any computer's
// name and has no shares: the share's answers are the spy's.
#include "ListingSpy.h"
#include "PanelHarness.h"

#include "support/Paths.h"
#include "support/TestService.h"

#include <gtest/gtest.h>

#include <memory>

using namespace panel;

namespace {

constexpr char kShare[] = "\\\\SERVER1\\";

bool Contains(const std::vector<std::string>& names, const std::string& name)
{
    for (const std::string& n : names) {
        if (n == name)
            return true;
    }
    return false;
}

} // namespace

TEST(PanelRemoteExecutable, SizeAndTimesComeThroughTheShareOrNotAtAll)
{
    // What the remote computer holds at the executable's path: a file of
    // its own size and time.
    testbed::TempFolder folder;
    const std::string remoteCopy = folder.File("remote.exe");
    ASSERT_TRUE(testbed::WriteFileBytes(remoteCopy, std::string(4321, 'r')));
    FILETIME remoteWrite{};
    {
        SYSTEMTIME st{2003, 5, 0, 6, 7, 8, 9, 0};
        ::SystemTimeToFileTime(&st, &remoteWrite);
        HANDLE h = ::CreateFileA(remoteCopy.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        ::SetFileTime(h, nullptr, nullptr, &remoteWrite);
        ::CloseHandle(h);
    }

    const std::string program = testbed::ProgramPath("testsvc");
    ASSERT_EQ(program.substr(1, 2), ":\\");
    const std::string onShare = kShare + program.substr(0, 1) + "$" + program.substr(2);
    const struct {
        const char* label;
        std::string binaryPath;
        std::string opened; // the name the executable is opened by; empty: none
    } kPaths[] = {
        {"quoted with arguments", "\"" + program + "\" --refuse-pause", onShare},
        {"without extension", program.substr(0, program.size() - 4) + " --refuse-pause", onShare},
        {"relative", "testsvc.exe --refuse-pause", ""},
        {"on another share", "\\\\OTHER\\tools\\testsvc.exe", ""},
    };
    std::vector<std::unique_ptr<testbed::TestService>> services;
    for (const auto& p : kPaths) {
        services.push_back(std::make_unique<testbed::TestService>("", "remote"));
        ASSERT_TRUE(services.back()->valid());
        SetBinaryPath(services.back()->Name(), p.binaryPath);
    }

    for (bool serves : {true, false}) {
        SCOPED_TRACE(serves ? "the share serves" : "the share refuses");
        PluginCopy plugin({.computers = {"SERVER1"}});
        ListingSpy spy(plugin.Module(), {.sharePrefix = kShare, .shareServes = serves ? remoteCopy : ""});
        ASSERT_TRUE(spy.Active());
        Listing listing = plugin.List("\\SERVER1");
        ASSERT_TRUE(listing.Listed()) << listing.error;
        const std::vector<std::string> names = spy.FileNames();
        // Not one local name, for any service of the remote computer.
        for (const std::string& name : names)
            EXPECT_EQ(name.rfind(kShare, 0), 0u) << name;
        for (size_t i = 0; i < services.size(); ++i) {
            SCOPED_TRACE(kPaths[i].label);
            const WIN32_FIND_DATAA* fd = listing.Find(EntryName(services[i]->DisplayName(), SERVICE_STOPPED, false));
            ASSERT_NE(fd, nullptr);
            if (kPaths[i].opened.empty() || !serves) {
                ExpectClearedFields(*fd);
            } else {
                EXPECT_EQ(fd->nFileSizeLow, 4321u);
                EXPECT_EQ(::CompareFileTime(&fd->ftLastWriteTime, &remoteWrite), 0);
            }
            if (!kPaths[i].opened.empty()) {
                EXPECT_TRUE(Contains(names, kPaths[i].opened)) << kPaths[i].opened;
            }
        }
        EXPECT_EQ(spy.StillOpen(), std::vector<std::string>{});

        // The report of a remote service reads nothing of the local disk
        // but its own target.
        spy.ClearFileNames();
        testbed::TempFolder target;
        char local[MAX_PATH];
        lstrcpynA(local, (target.Path() + "copy").c_str(), MAX_PATH);
        EXPECT_EQ(plugin.GetFile("\\SERVER1\\" + EntryName(services[0]->DisplayName(), SERVICE_STOPPED, false),
                                 local),
                  0);
        EXPECT_EQ(spy.FileNames(), std::vector<std::string>{target.Path() + "copy.txt"});
    }
}

TEST(PanelRemoteExecutable, LocalServicesStillReadTheLocalDisk)
{
    testbed::TestService service;
    ASSERT_TRUE(service.valid());
    PluginCopy plugin({.computers = {"SERVER1"}});
    ListingSpy spy(plugin.Module(), {.sharePrefix = kShare});
    ASSERT_TRUE(spy.Active());
    Listing listing = plugin.List("\\");
    ASSERT_TRUE(listing.Listed()) << listing.error;
    const WIN32_FIND_DATAA* fd = listing.Find(EntryName(service.DisplayName(), SERVICE_STOPPED, false));
    ASSERT_NE(fd, nullptr);
    EXPECT_NE(fd->nFileSizeLow, 0u);
    const std::vector<std::string> names = spy.FileNames();
    EXPECT_TRUE(Contains(names, testbed::ProgramPath("testsvc")));
    for (const std::string& name : names)
        EXPECT_NE(name.rfind("\\\\", 0), 0u) << name;
}
