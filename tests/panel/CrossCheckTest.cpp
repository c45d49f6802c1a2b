// The states the panel shows, checked against Wine's own service clients.
#include "PanelHarness.h"
#include "StateServices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>

using namespace panel;

namespace {

// State numbers by the extension the panel gives them.
const std::map<std::string, DWORD> kStateByExtension = {
    {"Stopped", 1}, {"Start pending", 2}, {"Stop pending", 3}, {"Running", 4},
    {"Continue pending", 5}, {"Pause pending", 6}, {"Paused", 7},
};

// The number after "STATE" in the output of `sc query`, or 0.
DWORD ScState(const std::string& output)
{
    // The colon is looked for after the label, since earlier lines have colons of their own. From
    // "STATE : 4 RUNNING" strtoul skips the blank, reads 4 and stops at the next one.
    size_t at = output.find("STATE");
    if (at == std::string::npos)
        return 0;
    size_t colon = output.find(':', at);
    // 0 is no state in the map above, so unreadable output fails the comparison instead of passing
    // by chance.
    return colon == std::string::npos ? 0 : std::strtoul(output.c_str() + colon + 1, nullptr, 10);
}

// The display names `net start` lists as started (indented lines).
std::vector<std::string> NetStartRunning(const std::string& output)
{
    std::vector<std::string> names;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        // getline splits at the line feed and leaves the carriage return of a Windows line end,
        // which would keep the name from matching.
        while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
            line.pop_back();
        // rfind at position 0 tests for a prefix. Headings are not indented and drop out; "
        // Spooler" gives "Spooler".
        if (line.rfind("    ", 0) == 0)
            names.push_back(line.substr(4));
    }
    return names;
}

} // namespace

TEST_F(PanelWithServices, ListedStatesAgreeWithScQuery)
{
    std::vector<char> storage;
    // The panel shows display names but sc takes service names, so this map leads from one to the
    // other.
    std::map<std::string, std::string> nameByDisplay;
    for (const ENUM_SERVICE_STATUSA& e : EnumerateServices(storage))
        nameByDisplay[e.lpDisplayName] = e.lpServiceName;

    PluginCopy plugin({.addExtension = true});
    Listing listing = plugin.List("\\");
    ASSERT_TRUE(listing.Listed());
    size_t checked = 0;
    for (const WIN32_FIND_DATAA& fd : listing.entries) {
        if (!IsServiceEntry(fd))
            continue;
        std::string entry = fd.cFileName;
        // The last dot is the one before the state; a display name may hold dots itself, as in
        // "A.B.Running".
        size_t dot = entry.rfind('.');
        ASSERT_NE(dot, std::string::npos) << entry;
        std::string display = entry.substr(0, dot);
        SCOPED_TRACE(entry);
        ASSERT_EQ(kStateByExtension.count(entry.substr(dot + 1)), 1u);
        ASSERT_EQ(nameByDisplay.count(display), 1u);
        std::string output;
        ASSERT_TRUE(RunAndCapture("sc.exe query " + nameByDisplay[display], output));
        EXPECT_EQ(ScState(output), kStateByExtension.at(entry.substr(dot + 1))) << output;
        ++checked;
    }
    // Catches services the panel left out, which the loop cannot notice. Two services sharing a
    // display name would also fail here, as they make one key but two entries.
    EXPECT_EQ(checked, nameByDisplay.size());
}

TEST_F(PanelWithServices, NetStartListsExactlyTheServicesListedAsNotStopped)
{
    PluginCopy plugin({.addExtension = true});
    Listing listing = plugin.List("\\");
    ASSERT_TRUE(listing.Listed());
    std::string output;
    ASSERT_TRUE(RunAndCapture("net.exe start", output));
    // Wine's net start lists every started service: running, paused or
    // pending.
    std::set<std::string> started;
    for (const std::string& display : NetStartRunning(output))
        started.insert(display);
    // The fixture's services have known states, so this checks the reading of net start's output
    // before the panel is compared with it.
    for (const SettledService& s : Services())
        EXPECT_EQ(started.count(s.service->DisplayName()), s.state == SERVICE_STOPPED ? 0u : 1u) << s.label;

    std::set<std::string> listedStarted;
    for (const WIN32_FIND_DATAA& fd : listing.entries) {
        std::string entry = fd.cFileName;
        size_t dot = entry.rfind('.');
        if (IsServiceEntry(fd) && dot != std::string::npos && entry.substr(dot + 1) != "Stopped")
            listedStarted.insert(entry.substr(0, dot));
    }
    // Comparing whole sets works both ways: a service started for only one of the two fails the
    // test.
    EXPECT_EQ(listedStarted, started) << output;
}
