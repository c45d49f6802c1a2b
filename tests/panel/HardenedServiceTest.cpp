// A service whose permissions grant only the configuration and status
// queries (common on hardened servers) is listed with its executable's size
// and times, and reported with its description: the plugin asks for no
// right it does not use. Wine grants every open, so the refusal of more is
// injected.
#include "PanelHarness.h"

#include "support/HardenedServices.h"
#include "support/TestService.h"

#include <gtest/gtest.h>

using namespace panel;

namespace {

constexpr DWORD kGranted = SERVICE_QUERY_CONFIG | SERVICE_QUERY_STATUS;
constexpr char kDescription[] = "Hardened test service";

} // namespace

TEST(PanelHardenedService, ListedAndReportedWithTheQueryRightsAlone)
{
    testbed::TestService service;
    ASSERT_TRUE(service.valid());
    ASSERT_TRUE(SetDescription(service.Name(), kDescription));
    const std::string entry = EntryName(service.DisplayName(), SERVICE_STOPPED, false);
    PluginCopy plugin;
    ASSERT_TRUE(plugin.Loaded());
    const Listing reference = plugin.List("\\");
    const WIN32_FIND_DATAA* open = reference.Find(entry);
    ASSERT_NE(open, nullptr);
    ASSERT_NE(open->nFileSizeLow, 0u);

    testbed::HardenedServices hardened(plugin.Module(), {std::wstring(service.Name().begin(), service.Name().end())},
                                       kGranted);
    ASSERT_TRUE(hardened.Active());
    const Listing listing = plugin.List("\\");
    ASSERT_TRUE(listing.Listed()) << listing.error;
    const WIN32_FIND_DATAA* fd = listing.Find(entry);
    ASSERT_NE(fd, nullptr);
    EXPECT_EQ(fd->nFileSizeLow, open->nFileSizeLow);
    EXPECT_EQ(::CompareFileTime(&fd->ftLastWriteTime, &open->ftLastWriteTime), 0);
    EXPECT_EQ(::CompareFileTime(&fd->ftCreationTime, &open->ftCreationTime), 0);

    testbed::TempFolder target;
    char local[MAX_PATH];
    lstrcpynA(local, (target.Path() + "copy").c_str(), MAX_PATH);
    EXPECT_EQ(plugin.GetFile("\\" + entry, local), 0);
    const std::string report = testbed::ReadFileBytes(local);
    EXPECT_NE(report.find(std::string("Description     : ") + kDescription), std::string::npos) << report;

    // The Risk field reads the service's descriptor in an open of its own,
    // for READ_CONTROL alone: refused here, it costs nothing else (its cell
    // says why).
    int descriptorReads = 0;
    for (DWORD access : hardened.Asked()) {
        if (access == READ_CONTROL) {
            ++descriptorReads;
            continue;
        }
        EXPECT_EQ(access & ~kGranted, 0u) << std::hex << access;
    }
    EXPECT_LE(descriptorReads, 1);
    EXPECT_EQ(hardened.Refused(), descriptorReads);
    EXPECT_FALSE(hardened.Asked().empty());
}
