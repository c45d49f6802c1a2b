// How the General, Advanced and Recovery pages look in the language of the
// test's locale: every text whole, no control over another, and pictures of
// them for a person to look at (bin\screenshots).
#include "ServiceSheetBed.h"

#include "pages/PageBed.h"
#include "platform/Handles.h"
#include "res/resource.h"
#include "support/ServiceSettingsStore.h"

using testbed::TestService;

namespace {

// Adds nothing to its base, but gives these tests a suite name of their own.
class SheetLookTest : public ServiceSheetTest {};

TEST_F(SheetLookTest, GeneralAndAdvancedShowTheirTextsWholeWithoutOverlaps)
{
    TestService service("", "look");
    ASSERT_TRUE(service.valid());
    ASSERT_TRUE(service.Start() && service.WaitForState(SERVICE_RUNNING));
    {
        // A description long enough to scroll, and a specific account.
        corvel::UniqueScHandle manager(::OpenSCManagerA(nullptr, nullptr, GENERIC_READ));
        // The right to change the configuration covers both calls below. The handles close at the
        // end of the block, before the list is taken and the sheet opened.
        corvel::UniqueScHandle handle(::OpenServiceA(manager.get(), service.Name().c_str(), SERVICE_CHANGE_CONFIG));
        // The structure's field is a pointer to non-const characters, hence the cast; the call
        // reads the text and does not write to it.
        SERVICE_DESCRIPTIONA description{const_cast<char*>(
            "Runs the test service of the plugin's test bed. It answers start, stop, pause and continue, "
            "and reports pending states for as long as it is told to.")};
        ASSERT_TRUE(::ChangeServiceConfig2A(handle.get(), SERVICE_CONFIG_DESCRIPTION, &description));
        // SERVICE_NO_CHANGE and the null pointers leave the other settings alone. The display name
        // in particular must stay, as WithSheet is given it below.
        ASSERT_TRUE(::ChangeServiceConfigA(handle.get(), SERVICE_NO_CHANGE, SERVICE_NO_CHANGE, SERVICE_NO_CHANGE,
                                           nullptr, nullptr, nullptr, nullptr, ".\\operator", "", nullptr));
    }
    ListServices();
    WithSheet(service.DisplayName(), [&](HWND hSheet, DWORD) {
        ASSERT_TRUE(hSheet);
        HWND hGeneral = sheetbed::CurrentPage(hSheet);
        pagebed::ExpectTidyLayout(hGeneral);
        sheetbed::SavePicture(hSheet, "general-page-" + pagebed::LanguageTag());
        // The page's controls exist once it has been shown, so its layout can be measured from
        // here on.
        HWND hAdvanced = sheetbed::ShowPage(hSheet, 1);
        ASSERT_TRUE(hAdvanced);
        pagebed::ExpectTidyLayout(hAdvanced);
        // The language tag in the file name keeps the pictures of runs in different locales apart.
        sheetbed::SavePicture(hSheet, "advanced-page-" + pagebed::LanguageTag());
    });
}

TEST_F(SheetLookTest, RecoveryShowsItsTextsWholeWithoutOverlaps)
{
    TestService service("", "lookrecovery");
    ASSERT_TRUE(service.valid());
    testbed::ServiceSettingsStore store;
    ASSERT_TRUE(store.active());
    // Every kind of action, so that every field is enabled.
    testbed::StoredSettings settings;
    // The period is in seconds and the delays in milliseconds: one day, then one minute for the
    // restart and two for the reboot.
    settings.resetPeriod = 86400;
    settings.actions = {{SC_ACTION_RESTART, 60000}, {SC_ACTION_RUN_COMMAND, 0}, {SC_ACTION_REBOOT, 120000}};
    settings.hasCommand = true;
    // Quoted program, parameter and fail count together, so that both text fields and the box have
    // something to show.
    settings.command = L"\"C:\\Program Files\\Fixer\\fix.exe\" --quiet /fail=%1%";
    settings.hasRebootMessage = true;
    settings.rebootMessage = L"The service failed three times";
    // Stored before the sheet opens, because the page shows what it reads when it is created.
    store.Set(service.Name(), settings);
    ListServices();
    WithSheet(service.DisplayName(), [&](HWND hSheet, DWORD) {
        ASSERT_TRUE(hSheet);
        HWND hPage = sheetbed::ShowPage(hSheet, 2);
        ASSERT_TRUE(hPage);
        pagebed::ExpectTidyLayout(hPage);
        sheetbed::SavePicture(hSheet, "recovery-page-" + pagebed::LanguageTag());
    });
}

TEST_F(SheetLookTest, SecurityShowsItsTextsWholeWithoutOverlaps)
{
    TestService service("", "looksecurity");
    ASSERT_TRUE(service.valid());
    testbed::ServiceSettingsStore store;
    ASSERT_TRUE(store.active());
    // A weak entry and a trigger, so that both fields speak.
    testbed::StoredSettings settings;
    settings.security = L"O:SYD:(A;;GA;;;SY)(A;;GA;;;BA)(A;;CCLCSWRPWPDTLOCRRCDC;;;AU)(D;;WDWO;;;WD)";
    testbed::StoredTrigger trigger;
    trigger.type = 2;
    trigger.subtype = {0x4f27f2de, 0x14e2, 0x430b, {0xa5, 0x49, 0x7c, 0xd4, 0x8c, 0xbc, 0x82, 0x45}};
    settings.triggers = {trigger};
    settings.sidType = 1;
    store.Set(service.Name(), settings);
    ListServices();
    WithSheet(service.DisplayName(), [&](HWND hSheet, DWORD) {
        ASSERT_TRUE(hSheet);
        HWND hPage = sheetbed::ShowPage(hSheet, 5);
        ASSERT_TRUE(hPage);
        pagebed::ExpectTidyLayout(hPage);
        sheetbed::SavePicture(hSheet, "security-page-" + pagebed::LanguageTag());
    });
}

} // namespace
