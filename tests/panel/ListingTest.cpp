// The panel's listing through the module's exports: entry names, fields and
// order, executable sizes and times, names too long for the host.
#include "PanelHarness.h"
#include "StateServices.h"

#include "support/TestService.h"

#include <gtest/gtest.h>

using namespace panel;

// Each settled service is looked up under the name EntryName builds for its state and for the
// setting in force, so a wrong mark, a wrong extension or a stale state all show as a missing
// entry. The service is never searched by its display name alone.
TEST_F(PanelWithServices, NamesCarryTheStateAsMarksOrAsExtension)
{
    for (bool addExtension : {false, true}) {
        SCOPED_TRACE(addExtension ? "extension" : "marks");
        // The settings are written to disk before the module is loaded, so each naming style needs
        // a plugin copy of its own; changing the setting on a loaded copy is not possible from
        // here.
        PluginCopy plugin({.addExtension = addExtension});
        Listing listing = plugin.List("\\");
        ASSERT_TRUE(listing.Listed()) << listing.error;
        for (const SettledService& s : Services()) {
            std::string name = EntryName(s.service->DisplayName(), s.state, addExtension);
            const WIN32_FIND_DATAA* fd = listing.Find(name);
            // An assertion and not an expectation: Find returns null for a missing name, and the
            // lines below read through the pointer.
            ASSERT_NE(fd, nullptr) << s.label << ": no entry \"" << name << "\"";
            EXPECT_EQ(fd->dwFileAttributes, 0u) << s.label;
            EXPECT_STREQ(fd->cAlternateFileName, "") << s.label;
            // The service's executable is testsvc.exe.
            EXPECT_NE(fd->nFileSizeLow, 0u) << s.label;
        }
    }
}

// Builds the exact list the root should give, in order, and compares it as a whole, so a
// duplicate, a missing entry or a swapped pair fails as surely as a wrong name.
TEST(PanelListing, RootOrdersPseudoEntryComputersAndServices)
{
    testbed::TestService service;
    ASSERT_TRUE(service.valid());
    std::vector<char> storage;
    std::vector<std::string> services;
    // The order of the manager's own enumeration is kept, not sorted, because the panel is
    // expected to keep it too. The states are taken here, before the plugin lists, so a service
    // that changes state in between would alter its name and fail the comparison.
    for (const ENUM_SERVICE_STATUSA& e : EnumerateServices(storage))
        services.push_back(EntryName(e.lpDisplayName, e.ServiceStatus.dwCurrentState, false));
    // Both services.front() and the begin() + 1 below need at least one service.
    ASSERT_FALSE(services.empty());

    const std::vector<std::string> computers = {"SERVER1", "SERVER2"};
    for (bool displayRemote : {true, false}) {
        SCOPED_TRACE(displayRemote ? "pseudo entry on" : "pseudo entry off");
        std::vector<std::string> expected;
        // One entry always comes before the computers: the pseudo entry when it is shown,
        // otherwise the first service.
        if (displayRemote)
            expected.push_back(kPseudoEntry);
        else
            expected.push_back(services.front());
        expected.insert(expected.end(), computers.begin(), computers.end());
        // With a remote computer listed, the folder of every computer's
        // services beside them.
        expected.push_back("#All computers");
        // Skips the service already placed at the front. With the pseudo entry off, services A, B,
        // C give A, SERVER1, SERVER2, #All computers, B, C; with it on, the pseudo entry leads and
        // A, B, C all follow the folders.
        expected.insert(expected.end(), services.begin() + (displayRemote ? 0 : 1), services.end());

        PluginCopy plugin({.displayRemote = displayRemote, .computers = computers});
        Listing listing = plugin.List("\\");
        ASSERT_TRUE(listing.Listed()) << listing.error;
        EXPECT_EQ(listing.Names(), expected);
        for (const WIN32_FIND_DATAA& fd : listing.entries) {
            bool folder = fd.cFileName == computers[0] || fd.cFileName == computers[1] ||
                          std::string(fd.cFileName) == "#All computers";
            // What remains here is the pseudo entry, with no attributes, and the three folders.
            // None has an executable behind it, so sizes and times must be the cleared ones.
            if (!IsServiceEntry(fd)) {
                SCOPED_TRACE(fd.cFileName);
                EXPECT_EQ(fd.dwFileAttributes, folder ? DWORD(FILE_ATTRIBUTE_DIRECTORY) : 0u);
                ExpectClearedFields(fd);
            }
        }
    }
}

// Points services at files of known size and time through several forms of binary path, then
// checks that the panel finds the same file behind each form, or clears the fields when there is
// none.
TEST(PanelListing, EntrySizeAndTimesAreThoseOfTheExecutable)
{
    testbed::TempFolder folder;
    const std::string spaced = folder.Path() + "with space\\";
    const std::string plain = folder.Path() + "plain\\";
    ASSERT_TRUE(::CreateDirectoryA(spaced.c_str(), nullptr));
    ASSERT_TRUE(::CreateDirectoryA(plain.c_str(), nullptr));

    // Two executables of different sizes and known times.
    struct Made {
        std::string path;
        DWORD size;
        FILETIME write;
    };
    // Writes a file of exactly `size` bytes and stamps only its write time, 14 March of the given
    // year at 15:09:26 UTC. The stamp comes after the write, which would otherwise move the time
    // again.
    auto make = [](const std::string& path, DWORD size, DWORD year) {
        Made m{path, size, {}};
        HANDLE h = ::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        EXPECT_NE(h, INVALID_HANDLE_VALUE);
        std::string bytes(size, 'x');
        DWORD written = 0;
        ::WriteFile(h, bytes.data(), size, &written, nullptr);
        SYSTEMTIME st{static_cast<WORD>(year), 3, 0, 14, 15, 9, 26, 0};
        ::SystemTimeToFileTime(&st, &m.write);
        ::SetFileTime(h, nullptr, nullptr, &m.write);
        ::CloseHandle(h);
        return m;
    };
    // Size and year both differ between the two files, so fields taken from the wrong tool.exe
    // cannot pass by chance.
    const Made spacedTool = make(spaced + "tool.exe", 3001, 2001);
    const Made plainTool = make(plain + "tool.exe", 5003, 2002);

    // The unquoted path without extension has to lead to tool.exe with the arguments left out; the
    // missing files have arguments too, so a failure to open them must end in cleared fields and
    // not in a lost entry.
    const struct {
        const char* label;
        std::string binaryPath;
        const Made* file; // null: nothing can be opened
    } kCases[] = {
        {"plain", spaced + "tool.exe", &spacedTool},
        {"quoted with arguments", "\"" + spaced + "tool.exe\" --refuse-pause -x", &spacedTool},
        {"without extension, with arguments", plain + "tool --refuse-pause", &plainTool},
        {"missing file", plain + "missing.exe --refuse-pause", nullptr},
        {"missing, without extension", plain + "missing --refuse-pause", nullptr},
    };
    // Filled in the order of kCases: services[i] is the service of kCases[i] in the loop that
    // checks the listing.
    std::vector<std::unique_ptr<testbed::TestService>> services;
    for (const auto& c : kCases) {
        auto s = std::make_unique<testbed::TestService>("", "exe");
        ASSERT_TRUE(s->valid());
        SC_HANDLE manager = ::OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
        SC_HANDLE handle = ::OpenServiceA(manager, s->Name().c_str(), SERVICE_CHANGE_CONFIG);
        // Only the binary path changes. SERVICE_NO_CHANGE and the null arguments keep the rest,
        // including the display name by which the entry is found later.
        ASSERT_TRUE(::ChangeServiceConfigA(handle, SERVICE_NO_CHANGE, SERVICE_NO_CHANGE, SERVICE_NO_CHANGE,
                                           c.binaryPath.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr,
                                           nullptr))
            << ::GetLastError();
        ::CloseServiceHandle(handle);
        ::CloseServiceHandle(manager);
        services.push_back(std::move(s));
    }

    PluginCopy plugin;
    Listing listing = plugin.List("\\");
    ASSERT_TRUE(listing.Listed()) << listing.error;
    for (size_t i = 0; i < services.size(); ++i) {
        SCOPED_TRACE(kCases[i].label);
        // These services are never started, so their entries carry the stopped mark.
        const WIN32_FIND_DATAA* fd = listing.Find(EntryName(services[i]->DisplayName(), SERVICE_STOPPED, false));
        ASSERT_NE(fd, nullptr);
        const Made* file = kCases[i].file;
        if (!file) {
            ExpectClearedFields(*fd);
            continue;
        }
        // Creation and access times were not set by the test, so they are read back from the file
        // itself; the write time is compared with the stamp given to it.
        FILETIME creation{}, access{}, write{};
        HANDLE h = ::CreateFileA(file->path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                                 nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        ::GetFileTime(h, &creation, &access, &write);
        ::CloseHandle(h);
        EXPECT_EQ(fd->nFileSizeLow, file->size);
        EXPECT_EQ(fd->nFileSizeHigh, 0u);
        EXPECT_EQ(::CompareFileTime(&fd->ftLastWriteTime, &file->write), 0);
        EXPECT_EQ(::CompareFileTime(&fd->ftCreationTime, &creation), 0);
        EXPECT_EQ(::CompareFileTime(&fd->ftLastAccessTime, &access), 0);
    }
}

// A name cut to the host's field leads back to the one service whose listed
// name starts with the part that fit: that part is all the host can ever
// hand back.
TEST(PanelListing, NamesTooLongForTheHostAreCutAndLeadBackToTheirService)
{
    // Wine takes display names of any length.
    std::string longName = testbed::UniqueServiceName("long");
    // 300 characters pass the host's field of MAX_PATH, 260 with the terminator, whatever the
    // state adds.
    longName.resize(300, 'L');
    testbed::TestService stopped("", "long", SERVICE_DEMAND_START, longName.c_str());
    std::string pausedName = testbed::UniqueServiceName("paused");
    // Here the name alone fits and the state breaks the limit: 256 characters, two of mark and two
    // of \". \" make 260, one more than the 259 the field can hold.
    pausedName.resize(256, 'P');
    testbed::TestService paused("", "paused", SERVICE_DEMAND_START, pausedName.c_str());
    ASSERT_TRUE(stopped.valid() && paused.valid());
    ASSERT_TRUE(paused.Start() && paused.WaitForState(SERVICE_RUNNING));
    ASSERT_EQ(paused.Control(SERVICE_CONTROL_PAUSE), 0u);
    ASSERT_TRUE(paused.WaitForState(SERVICE_PAUSED));

    PluginCopy plugin;
    Listing listing = plugin.List("\\");
    ASSERT_TRUE(listing.Listed());
    // 258 characters and the \"~\" fill the 259 usable places exactly.
    const std::string cutLong = longName.substr(0, 258) + "~";
    // The same cut at 258 falls right after the two marks: 256 + 2, then \"~\" in place of the
    // ending.
    const std::string cutPaused = pausedName + "  ~";
    ASSERT_NE(listing.Find(cutLong), nullptr);
    ASSERT_NE(listing.Find(cutPaused), nullptr);

    // `designates` says whether the remote name must lead to a service. The last case guards the
    // other side of the rule: twenty characters and a \"~\" are no cut entry, as they do not fill
    // the field, so they must not match by their beginning.
    const struct {
        const char* label;
        std::string remote;
        bool designates;
    } kCases[] = {
        {"cut entry of a long name", "\\" + cutLong, true},
        {"cut entry of a paused name", "\\" + cutPaused, true},
        {"whole entry of the paused name", "\\" + pausedName + "  . ", true},
        {"long path trimmed to the name", "\\" + pausedName + std::string(300, ' ') + ".", true},
        {"long path cut to the paused entry", "\\" + pausedName + std::string(300, ' ') + "x", true},
        {"long path starting with the long name", "\\" + longName + "tail", true},
        {"a short name ending in the mark", std::string("\\").append(pausedName, 0, 20).append("~"), false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.label);
        // A new folder for each case, so that a report left by one cannot pass for the next one's.
        testbed::TempFolder target;
        char local[MAX_PATH];
        lstrcpynA(local, (target.Path() + "copy").c_str(), MAX_PATH);
        // The call is expected to return 0 whether or not a service was found; only the presence
        // of copy.txt tells the two apart.
        EXPECT_EQ(plugin.GetFile(c.remote, local), 0);
        EXPECT_EQ(testbed::FileExists(target.Path() + "copy.txt"), c.designates);
    }
}

// Calls the exports directly, since PluginCopy::List always hands over a find block.
TEST(PanelListing, MissingFindBlockListsNothingAndWritesNothing)
{
    PluginCopy plugin;
    ASSERT_TRUE(plugin.Loaded());
    auto findFirst = reinterpret_cast<decltype(&FsFindFirst)>(::GetProcAddress(plugin.Module(), "FsFindFirst"));
    auto findNext = reinterpret_cast<decltype(&FsFindNext)>(::GetProcAddress(plugin.Module(), "FsFindNext"));
    ASSERT_TRUE(findFirst && findNext);
    char root[] = "\\";
    ::SetLastError(0xdeadbeef);
    // The last error was set to a marker just before, so ERROR_INVALID_PARAMETER can only come
    // from this call.
    EXPECT_EQ(findFirst(root, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(::GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    EXPECT_FALSE(findNext(nullptr, nullptr));
}
