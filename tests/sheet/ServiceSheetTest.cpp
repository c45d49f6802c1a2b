// The service's sheet as a whole: which record it shows, its caption and its
// pages.
#include "ServiceSheetBed.h"

#include "config/PluginConfig.h"

using testbed::TestService;

TEST_F(ServiceSheetTest, CaptionNamesTheServiceAndTheCurrentComputer)
{
    TestService service("", "caption");
    ASSERT_TRUE(service.valid());
    struct Case {
        const char* computer;
        std::string caption;
    } cases[] = {
        {nullptr, service.DisplayName() + " properties (local computer)"},
        {"SERVER1", service.DisplayName() + " properties (SERVER1)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.computer ? c.computer : "local");
        ListServices(c.computer);
        bool shown = WithSheet(service.DisplayName(), [&](HWND hSheet, DWORD) {
            ASSERT_TRUE(hSheet) << "no sheet captioned \"" << c.caption << "\"";
            EXPECT_EQ(testbed::WindowText(hSheet), c.caption);
            EXPECT_EQ(sheetbed::TabTitles(hSheet), std::vector<std::string>({"General", "Advanced", "Recovery", "Dependencies", "Settings", "Security"}));
        });
        EXPECT_TRUE(shown);
    }
    g_Config.RemoveComputer(L"SERVER1");
}

TEST_F(ServiceSheetTest, NoListedServiceOfThatNameShowsNoSheet)
{
    TestService service("", "unlisted");
    ASSERT_TRUE(service.valid());
    ListServices();
    // Display names are compared exactly.
    std::string upper = service.DisplayName();
    ::CharUpperA(upper.data());
    // An unknown name, a listed name with one more character and a listed name in other case: a
    // match by prefix or without regard to case would open a sheet for one of the last two.
    for (const std::string& name : {std::string("no such service"), service.DisplayName() + "x", upper}) {
        SCOPED_TRACE(name);
        bool shown = WithSheet(name, [](HWND hSheet, DWORD) { EXPECT_FALSE(hSheet); });
        EXPECT_FALSE(shown);
    }
}
