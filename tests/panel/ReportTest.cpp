// Copying a service out of the panel: the report's bytes, its file name and
// what is written for names that designate no service.
#include "PanelHarness.h"

#include "support/ImportPatch.h"
#include "support/TestService.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace panel;

namespace {

std::string BinaryPathOf(const std::string& name)
{
    // The path is read back from the service manager, so the expected report holds the text as it
    // is registered.
    SC_HANDLE manager = ::OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
    SC_HANDLE service = ::OpenServiceA(manager, name.c_str(), SERVICE_QUERY_CONFIG);
    // 8192 bytes is the most QueryServiceConfig ever asks for, so no second call with a larger
    // buffer is needed.
    std::vector<char> buffer(8192);
    DWORD needed = 0;
    std::string path;
    // The path pointer leads into the buffer, so the text is copied out before the buffer goes. If
    // the query fails, the result stays empty.
    if (::QueryServiceConfigA(service, reinterpret_cast<QUERY_SERVICE_CONFIGA*>(buffer.data()),
                              static_cast<DWORD>(buffer.size()), &needed))
        path = reinterpret_cast<QUERY_SERVICE_CONFIGA*>(buffer.data())->lpBinaryPathName;
    ::CloseServiceHandle(service);
    ::CloseServiceHandle(manager);
    return path;
}

// The report's bytes: a UTF-8 byte-order mark, then the lines (these
// services' texts are ASCII, the same in UTF-8).
std::string ExpectedReport(const testbed::TestService& s, const char* state, const std::string& description)
{
    std::string text = "\xEF\xBB\xBF"
                       "Name            : " + s.Name() + "\n" +
                       "Display name    : " + s.DisplayName() + "\n" +
                       "Executable path : " + BinaryPathOf(s.Name()) + "\n" +
                       "\n" +
                       "State           : " + state + "\n";
    // Without a description the report ends after the State line: the blank line belongs to the
    // description and goes with it.
    if (!description.empty())
        text += "\nDescription     : " + description + "\n";
    return text;
}

// The report begins with those lines, as it always did; the settings
// follow after an empty line.
void ExpectReportHead(const std::string& bytes, const std::string& head)
{
    EXPECT_EQ(bytes.substr(0, head.size()), head);
    EXPECT_EQ(bytes.substr(head.size(), 12), "\nProcess ID ");
}

// The host's name buffer for a target.
struct LocalName {
    // Passed to GetFile for reading and writing: the plugin puts the name it really wrote into it,
    // so it needs the full MAX_PATH and not just the length of the path.
    char text[MAX_PATH];
    explicit LocalName(const std::string& path) { lstrcpynA(text, path.c_str(), MAX_PATH); }
};

class PanelReport : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failure here keeps the test body from running, so the tests can rely on a running
        // service.
        ASSERT_TRUE(m_service.valid());
        ASSERT_TRUE(m_service.Start() && m_service.WaitForState(SERVICE_RUNNING));
    }
    // Both members are made anew for each test, so a test may stop the service or fill the folder
    // without touching the next one.
    testbed::TestService m_service;
    testbed::TempFolder m_target;
};

} // namespace

TEST_F(PanelReport, ReportIsWrittenUnderTheEntrysNameWithTxtOrTheStateExtension)
{
    const struct {
        bool addExtension;
        const char* description;
        const char* fileSuffix;
    } kCases[] = {
        {false, "", ".txt"},
        {false, "Answers the panel's tests.", ".txt"},
        {true, "", ".Running"},
        {true, "Answers the panel's tests.", ".Running"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(c.fileSuffix) + " / description \"" + c.description + "\"");
        ASSERT_TRUE(SetDescription(m_service.Name(), c.description));
        PluginCopy plugin({.addExtension = c.addExtension});
        const std::string entry = EntryName(m_service.DisplayName(), SERVICE_RUNNING, c.addExtension);
        ASSERT_NE(plugin.List("\\").Find(entry), nullptr);

        LocalName local(m_target.Path() + entry);
        EXPECT_EQ(plugin.GetFile("\\" + entry, local.text), 0);
        const std::string written = m_target.Path() + m_service.DisplayName() + c.fileSuffix;
        EXPECT_STREQ(local.text, written.c_str());
        ExpectReportHead(testbed::ReadFileBytes(written), ExpectedReport(m_service, "Running", c.description));
        ::DeleteFileA(written.c_str());
    }
}

TEST_F(PanelReport, TargetWithItsOwnExtensionIsReplacedAndKeepsItsName)
{
    PluginCopy plugin;
    const std::string entry = EntryName(m_service.DisplayName(), SERVICE_RUNNING, false);
    ASSERT_NE(plugin.List("\\").Find(entry), nullptr);
    // The report shows the state of the listing, not a later one.
    ASSERT_EQ(m_service.Control(SERVICE_CONTROL_STOP), 0u);
    ASSERT_TRUE(m_service.WaitForState(SERVICE_STOPPED));

    const std::string target = m_target.Path() + "summary.log";
    ASSERT_TRUE(testbed::WriteFileBytes(target, std::string(4000, 'o')));

    LocalName local(target);
    EXPECT_EQ(plugin.GetFile("\\" + entry, local.text), 0);
    EXPECT_STREQ(local.text, target.c_str());
    ExpectReportHead(testbed::ReadFileBytes(target), ExpectedReport(m_service, "Running", ""));
}

TEST_F(PanelReport, NamesThatDesignateNoServiceWriteNothing)
{
    testbed::TestService pending;
    ASSERT_TRUE(pending.valid());
    // Keeps the service in its pending state through both the listing and the copy.
    ASSERT_TRUE(pending.Start({"--start-pending", "600000"}) && pending.WaitForState(SERVICE_START_PENDING));
    PluginCopy plugin({.addExtension = true, .computers = {"SERVER1"}});
    Listing listing = plugin.List("\\");
    const std::string pendingEntry = EntryName(pending.DisplayName(), SERVICE_START_PENDING, true);
    ASSERT_NE(listing.Find(pendingEntry), nullptr);

    // In turn: the pseudo entry, a computer, a service still starting, the root itself and a name
    // that was never listed.
    for (const std::string& remote : {std::string("\\") + kPseudoEntry, std::string("\\SERVER1"),
                                     "\\" + pendingEntry, std::string("\\"), std::string("\\No such service. ")}) {
        SCOPED_TRACE(remote);
        LocalName local(m_target.Path() + "copy");
        EXPECT_EQ(plugin.GetFile(remote, local.text), 0);
        // Checked on every pass, so a stray file is reported under the name that caused it.
        EXPECT_TRUE(m_target.Names().empty());
    }
}

TEST_F(PanelReport, TargetTooLongForTxtIsWrittenWithoutItAndNothingOverflows)
{
    PluginCopy plugin;
    const std::string entry = EntryName(m_service.DisplayName(), SERVICE_RUNNING, false);
    ASSERT_NE(plugin.List("\\").Find(entry), nullptr);

    // 257 characters: ".txt" would need 262 with the NUL.
    std::string target = m_target.Path();
    target.resize(257, 'n');
    struct {
        char text[MAX_PATH];
        char guard[64];
    } host;
    std::memset(&host, 0x5A, sizeof(host));
    std::memcpy(host.text, target.c_str(), target.size() + 1);
    EXPECT_EQ(plugin.GetFile("\\" + entry, host.text), 0);
    EXPECT_STREQ(host.text, target.c_str());
    EXPECT_EQ(std::string(host.guard, sizeof(host.guard)), std::string(sizeof(host.guard), 0x5A));
    ExpectReportHead(testbed::ReadFileBytes(target), ExpectedReport(m_service, "Running", ""));
}

namespace {

// A folder this process cannot create files in, with the error it gets: a
// read-only folder, or, for a user the file system lets write anywhere, the
// kernel's object folder.
bool ReadOnlyFolder(const testbed::TempFolder& scratch, std::string& folder, DWORD& error)
{
    std::string ro = scratch.Path() + "readonly\\";
    ::CreateDirectoryA(ro.c_str(), nullptr);
    ::SetFileAttributesA(ro.c_str(), FILE_ATTRIBUTE_READONLY);
    // The first candidate that refuses the probe file decides. Any error other than access denied
    // gives false, with folder and error set for the caller's message. If both accept the file,
    // neither is set.
    for (const std::string& candidate : {ro, std::string("Z:\\sys\\")}) {
        std::string probe = candidate + "probe.txt";
        HANDLE h = ::CreateFileA(probe.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            error = ::GetLastError();
            folder = candidate;
            return error == ERROR_ACCESS_DENIED;
        }
        ::CloseHandle(h);
        ::DeleteFileA(probe.c_str());
    }
    return false;
}

} // namespace

TEST_F(PanelReport, ReadOnlyTargetShowsTheSystemsTextAndStillReportsSuccess)
{
    std::string folder;
    DWORD error = 0;
    ASSERT_TRUE(ReadOnlyFolder(m_target, folder, error)) << folder << " " << error;

    PluginCopy plugin;
    const std::string entry = EntryName(m_service.DisplayName(), SERVICE_RUNNING, false);
    ASSERT_NE(plugin.List("\\").Find(entry), nullptr);
    LocalName local(folder + entry);
    // Starts at -1, so that the 0 expected below can only come from GetFile.
    int result = -1;
    std::string boxText;
    ASSERT_TRUE(RunExpectingBox([&] { result = plugin.GetFile("\\" + entry, local.text); }, boxText));
    EXPECT_NE(boxText.find(SystemText(ERROR_ACCESS_DENIED)), std::string::npos) << boxText;
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(testbed::FileExists(folder + m_service.DisplayName() + ".txt"));
}

namespace {

// WriteFile as a full disk answers it: refused outright, or cut short.
BOOL WINAPI RefusedWrite(HANDLE, LPCVOID, DWORD, LPDWORD written, LPOVERLAPPED)
{
    if (written)
        *written = 0;
    ::SetLastError(ERROR_DISK_FULL);
    return FALSE;
}

// Succeeds with half the bytes: of a 300-byte report 150 are written and TRUE comes back, so only
// the count tells of the loss. The patch covers the plugin's imports alone, so the call here
// reaches the real WriteFile.
BOOL WINAPI ShortWrite(HANDLE file, LPCVOID data, DWORD size, LPDWORD written, LPOVERLAPPED overlapped)
{
    return ::WriteFile(file, data, size / 2, written, overlapped);
}

} // namespace

TEST_F(PanelReport, ReportTheDiskCannotHoldShowsTheSystemsText)
{
    struct Case {
        const char* label;
        const void* write;
        // The error whose text the box must show. RefusedWrite sets its own; a short write
        // succeeds and sets none, so that one has to come from the plugin.
        DWORD error;
    };
    for (const Case& c : {Case{"refused", reinterpret_cast<const void*>(&RefusedWrite), DWORD(ERROR_DISK_FULL)},
                          Case{"cut short", reinterpret_cast<const void*>(&ShortWrite), DWORD(ERROR_HANDLE_DISK_FULL)}}) {
        SCOPED_TRACE(c.label);
        PluginCopy plugin;
        const std::string entry = EntryName(m_service.DisplayName(), SERVICE_RUNNING, false);
        ASSERT_NE(plugin.List("\\").Find(entry), nullptr);
        // Declared after the plugin and so destroyed before it, while the patched module is still
        // there.
        testbed::ImportPatch patch(plugin.Module(), "kernel32.dll", "WriteFile", c.write);
        ASSERT_TRUE(patch.active());
        LocalName local(m_target.Path() + entry);
        int result = -1;
        std::string boxText;
        ASSERT_TRUE(RunExpectingBox([&] { result = plugin.GetFile("\\" + entry, local.text); }, boxText));
        const std::string expected = SystemText(c.error);
        // An empty text would be found in any box, and the check below would prove nothing.
        ASSERT_FALSE(expected.empty());
        EXPECT_NE(boxText.find(expected), std::string::npos) << boxText;
        EXPECT_EQ(result, 0);
    }
}
