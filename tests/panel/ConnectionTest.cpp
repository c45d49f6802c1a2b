// Which computer a listing reaches, through how many connections, and what
// the host sees when there is nothing to list or the computer is unreachable.
#include "ManagerSpy.h"
#include "PanelHarness.h"

#include "support/TestService.h"

#include <gtest/gtest.h>

using namespace panel;

TEST(PanelListing, ComputerFolderIsItsPathsLastSegmentExactly)
{
    testbed::TestService service;
    ASSERT_TRUE(service.valid());
    const std::string entry = EntryName(service.DisplayName(), SERVICE_STOPPED, false);
    const struct {
        const char* path;
        bool lists;
    } kCases[] = {
        {"\\SERVER1", true},         {"\\SERVER1\\", true},  {"\\elsewhere\\SERVER1", true},
        {"\\a\\b\\SERVER1\\", true}, {"\\server1", false},   {"\\SERVER", false},
        {"\\SERVER1\\more", false},  {"\\SERVER1x", false},
    };
    PluginCopy plugin({.computers = {"SERVER1"}});
    // The spy takes the loaded module, so the plugin is declared first. Locals are destroyed in
    // reverse order, so the spy also goes before the plugin does.
    ManagerSpy spy(plugin.Module());
    ASSERT_TRUE(spy.Active());
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.path);
        spy.Clear();
        Listing listing = plugin.List(c.path);
        if (!c.lists) {
            EXPECT_FALSE(listing.Listed());
            // Not an empty folder: no such folder.
            EXPECT_EQ(listing.error, DWORD(ERROR_PATH_NOT_FOUND));
            // An unknown name is turned down before any service manager is asked, so it costs no
            // connection.
            EXPECT_TRUE(spy.Opens().empty());
            continue;
        }
        ASSERT_TRUE(listing.Listed()) << listing.error;
        // The service was made on this machine, so the local manager answers for SERVER1 here. The
        // recorded name below, not the contents, tells which computer was asked for.
        EXPECT_NE(listing.Find(entry), nullptr);
        for (const WIN32_FIND_DATAA& fd : listing.entries)
            EXPECT_TRUE(IsServiceEntry(fd)) << fd.cFileName;
        // One connection for the whole listing, to that computer.
        std::vector<ManagerOpen> opens = spy.Opens();
        // An assertion rather than an expectation, because opens[0] is read next.
        ASSERT_EQ(opens.size(), 1u);
        EXPECT_TRUE(opens[0].remote);
        EXPECT_EQ(opens[0].computer, "SERVER1");
        // Compared for equality, so asking for any further right fails too.
        EXPECT_EQ(opens[0].access, DWORD(SC_MANAGER_ENUMERATE_SERVICE));
    }
}

TEST(PanelListing, RootListingOpensOneLocalConnection)
{
    PluginCopy plugin({.computers = {"SERVER1"}});
    ManagerSpy spy(plugin.Module());
    ASSERT_TRUE(spy.Active());
    Listing listing = plugin.List("\\");
    ASSERT_TRUE(listing.Listed());
    // Besides services, the root can hold the pseudo entry and SERVER1, two rows at most. More
    // than three entries therefore proves that services were listed.
    EXPECT_GT(listing.entries.size(), 3u);
    std::vector<ManagerOpen> opens = spy.Opens();
    ASSERT_EQ(opens.size(), 1u);
    // SERVER1 is configured, but showing it as a folder in the root must not connect to it.
    EXPECT_FALSE(opens[0].remote);
    EXPECT_EQ(opens[0].access, DWORD(SC_MANAGER_ENUMERATE_SERVICE));
}

// With the extension option a state name in the path counts as the start of an extension:
// \RunningHost is cut at Running, which leaves the root. Without the option the same path reaches
// the computer RunningHost.
TEST(PanelListing, StateNameInsideAComputerNameCutsThePathWithTheExtensionOption)
{
    for (bool addExtension : {true, false}) {
        SCOPED_TRACE(addExtension ? "extension" : "marks");
        PluginCopy plugin({.addExtension = addExtension, .computers = {"RunningHost"}});
        ManagerSpy spy(plugin.Module());
        ASSERT_TRUE(spy.Active());
        Listing listing = plugin.List("\\RunningHost");
        ASSERT_TRUE(listing.Listed()) << listing.error;
        std::vector<ManagerOpen> opens = spy.Opens();
        ASSERT_EQ(opens.size(), 1u);
        if (addExtension) {
            // The name is cut to nothing: the local computer's root.
            EXPECT_FALSE(opens[0].remote);
            ASSERT_GE(listing.entries.size(), 2u);
            EXPECT_EQ(listing.Names()[0], kPseudoEntry);
            EXPECT_EQ(listing.Names()[1], "RunningHost");
        } else {
            EXPECT_EQ(opens[0].computer, "RunningHost");
            EXPECT_EQ(listing.Find(kPseudoEntry), nullptr);
        }
    }
}

TEST(PanelListing, EmptyServiceListShowsOnlyWhatElseTheFolderHolds)
{
    const struct {
        const char* label;
        bool displayRemote;
        std::vector<std::string> computers;
        const char* path;
        std::vector<std::string> names; // empty: nothing listed
    } kCases[] = {
        {"root without pseudo entry or computers", false, {}, "\\", {}},
        {"computer folder", true, {"SERVER1"}, "\\SERVER1", {}},
        {"root with computers only", false, {"SERVER1", "SERVER2"}, "\\", {"SERVER1", "SERVER2", "#All computers"}},
        {"root with pseudo entry", true, {"SERVER1"}, "\\", {kPseudoEntry, "SERVER1", "#All computers"}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.label);
        PluginCopy plugin({.displayRemote = c.displayRemote, .computers = c.computers});
        EmptyEnumeration empty(plugin.Module());
        ASSERT_TRUE(empty.Active());
        Listing listing = plugin.List(c.path);
        if (c.names.empty()) {
            EXPECT_FALSE(listing.Listed());
            EXPECT_EQ(listing.error, DWORD(ERROR_NO_MORE_FILES));
        } else {
            ASSERT_TRUE(listing.Listed()) << listing.error;
            EXPECT_EQ(listing.Names(), c.names);
        }
    }
}

// A list the manager refuses is no empty folder: the refusal is shown, as a
// failed connection is, and nothing is listed.
TEST(PanelListing, ARefusedEnumerationIsShownAndListsNothing)
{
    PluginCopy plugin({.computers = {"SERVER1"}});
    EnumerationFailure failure(plugin.Module());
    ASSERT_TRUE(failure.Active());
    for (const char* path : {"\\", "\\SERVER1"}) {
        SCOPED_TRACE(path);
        Listing listing;
        std::string boxText;
        ASSERT_TRUE(RunExpectingBox([&] { listing = plugin.List(path); }, boxText));
        // The box may hold more than the system's message, so the message is searched for within
        // it.
        EXPECT_NE(boxText.find(SystemText(ERROR_ACCESS_DENIED)), std::string::npos) << boxText;
        EXPECT_FALSE(listing.Listed());
        EXPECT_EQ(listing.error, DWORD(ERROR_ACCESS_DENIED));
    }
}

TEST(PanelListing, UnreachableComputerShowsTheErrorAndKeepsThePanelsComputer)
{
    testbed::TestService service;
    ASSERT_TRUE(service.valid());
    PluginCopy plugin({.computers = {"SERVER1"}});
    // The error strikes remote opens only: the root listing below succeeds with it in place.
    ManagerSpy spy(plugin.Module(), RPC_S_SERVER_UNAVAILABLE);
    ASSERT_TRUE(spy.Active());
    const std::string entry = EntryName(service.DisplayName(), SERVICE_STOPPED, false);
    // This successful listing makes the local computer the panel's current one, the state that the
    // failure must leave alone.
    ASSERT_NE(plugin.List("\\").Find(entry), nullptr);

    Listing failed;
    std::string boxText;
    ASSERT_TRUE(RunExpectingBox([&] { failed = plugin.List("\\SERVER1"); }, boxText));
    EXPECT_NE(boxText.find(SystemText(RPC_S_SERVER_UNAVAILABLE)), std::string::npos) << boxText;
    EXPECT_FALSE(failed.Listed());
    EXPECT_EQ(failed.error, DWORD(RPC_S_SERVER_UNAVAILABLE));

    // The panel still shows the local services, and later actions reach the
    // local computer: the copy finds the service and asks the local manager.
    testbed::TempFolder target;
    // Drops the opens of both listings, so that the check at the end sees those of the copy alone.
    spy.Clear();
    char local[MAX_PATH];
    // The buffer has room for MAX_PATH characters because the plugin extends the name it is given:
    // the copy arrives as copy.txt.
    lstrcpynA(local, (target.Path() + "copy").c_str(), MAX_PATH);
    EXPECT_EQ(plugin.GetFile("\\" + entry, local), 0);
    EXPECT_TRUE(testbed::FileExists(target.Path() + "copy.txt"));
    std::vector<ManagerOpen> opens = spy.Opens();
    // Without this, a copy that asked no manager at all would pass the loop below.
    ASSERT_FALSE(opens.empty());
    for (const ManagerOpen& open : opens)
        EXPECT_FALSE(open.remote) << open.computer;
}
