// The General page's delayed automatic start (answered by the settings store:
// Wine refuses it) and its Start parameters, which reach the service's main
// function (the test service records what it was given).
#include "ServiceSheetBed.h"

#include "pages/PageBed.h"
#include "res/resource.h"
#include "support/DependencyLayer.h"
#include "support/ServiceSettingsStore.h"
#include "support/TempFolder.h"

using testbed::TestService;

namespace {

// The list's entries where the system has delayed start.
enum : int { kDelayed, kAutomatic, kManual, kDisabled };

// Both helpers list the services anew and open a sheet of their own, so what ShownStartType reads
// comes from stored settings and not from controls left by the change before it.
class StartOptionsTest : public ServiceSheetTest {
protected:
    // Selects a start type on the service's General page and presses OK.
    void ChooseStartType(const TestService& service, int entry)
    {
        ListServices();
        WithSheet(service.DisplayName(), [&](HWND hSheet, DWORD) {
            ASSERT_TRUE(hSheet);
            HWND hPage = sheetbed::CurrentPage(hSheet);
            sheetbed::SelectListEntry(hPage, IDC_START_TYPE, entry);
            // The choice reaches the page as a posted message. An enabled Apply button shows that
            // the page has handled it, so OK has a change to write.
            ASSERT_TRUE(testbed::WaitUntil([&] { return testbed::IsControlEnabled(hSheet, sheetbed::kApplyId); }));
            testbed::PressButton(hSheet, IDOK);
            EXPECT_TRUE(SheetClosed());
        });
    }
    int ShownStartType(const TestService& service)
    {
        // Stays -1 when no sheet appears, which equals none of the list's entries.
        int selection = -1;
        ListServices();
        WithSheet(service.DisplayName(), [&](HWND hSheet, DWORD) {
            ASSERT_TRUE(hSheet);
            selection = sheetbed::ListSelection(sheetbed::CurrentPage(hSheet), IDC_START_TYPE);
        });
        return selection;
    }
};

TEST_F(StartOptionsTest, DelayedStartIsSetAndClearedWithTheStartType)
{
    testbed::ServiceSettingsStore store;
    ASSERT_TRUE(store.active());
    TestService service("", "delayed");
    ASSERT_TRUE(service.valid());
    ListServices();
    WithSheet(service.DisplayName(), [&](HWND hSheet, DWORD) {
        ASSERT_TRUE(hSheet);
        HWND hPage = sheetbed::CurrentPage(hSheet);
        // The texts depend on the language and are compared in English only; the selection below
        // is checked by index in every language.
        if (pagebed::LanguageTag() == "en") {
            EXPECT_EQ(sheetbed::ListEntries(hPage, IDC_START_TYPE),
                      std::vector<std::string>({"Automatic (delayed start)", "Automatic", "Manual", "Disabled"}));
        }
        // Manual is also the state from which the first case starts.
        EXPECT_EQ(sheetbed::ListSelection(hPage, IDC_START_TYPE), kManual);
    });
    // The cases form a chain on one service, each starting where the previous one ended, so their
    // order matters. The flag goes on, off, on and off again with one write each; disabled to
    // manual finds it already off and writes nothing.
    struct Case {
        const char* what;
        int entry;
        DWORD startType;
        bool delayed;
        // Change calls of delayed start the choice makes.
        size_t delayedWrites;
        // The service kept delayed start while not automatic.
        bool staleFlag = false;
    } cases[] = {
        {"manual to delayed", kDelayed, SERVICE_AUTO_START, true, 1},
        {"delayed to automatic: the start type stays", kAutomatic, SERVICE_AUTO_START, false, 1},
        {"automatic to delayed", kDelayed, SERVICE_AUTO_START, true, 1},
        {"delayed to disabled", kDisabled, SERVICE_DISABLED, false, 1},
        {"disabled to manual: nothing to clear", kManual, SERVICE_DEMAND_START, false, 0},
        {"manual with a kept delayed start to automatic: cleared", kAutomatic, SERVICE_AUTO_START, false, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The sheet can't produce this state here, as the case "delayed to disabled" shows:
        // leaving automatic start clears the flag. So it is put into the store directly, and
        // choosing Automatic must then clear it with one write.
        if (c.staleFlag) {
            testbed::StoredSettings stored = store.Get(service.Name());
            stored.delayedAutoStart = true;
            store.Set(service.Name(), stored);
        }
        // Counted after the preparation above, so only the sheet's own writes enter the
        // difference.
        size_t before = store.Changes().size();
        ChooseStartType(service, c.entry);
        EXPECT_EQ(ReadConfig(service.Name()).startType, c.startType);
        EXPECT_EQ(store.Get(service.Name()).delayedAutoStart, c.delayed);
        EXPECT_EQ(store.Changes().size() - before, c.delayedWrites);
        // Delayed and automatic share SERVICE_AUTO_START, so only the flag and the entry shown
        // tell them apart.
        EXPECT_EQ(ShownStartType(service), c.entry);
    }
}

TEST_F(StartOptionsTest, TheStartParametersReachTheServiceButNotTheServicesItRequires)
{
    testbed::DependencyLayer layer(::GetModuleHandleA(nullptr));
    ASSERT_TRUE(layer.active());
    testbed::TempFolder folder;
    ASSERT_TRUE(folder.valid());
    // One file for each service, so the arguments each received can be told apart.
    std::string requiredFile = folder.File("required.txt"), serviceFile = folder.File("service.txt");
    TestService required("--record \"" + requiredFile + "\"", "params_a");
    TestService service("--record \"" + serviceFile + "\"", "params_b");
    ASSERT_TRUE(required.valid() && service.valid());
    // The dependency makes the start of `service` involve `required`, which is what brings up the
    // confirmation below.
    ASSERT_EQ(testbed::SetDependencies(service.Name(), {required.Name()}), 0u);
    ListServices();
    WithSheet(service.DisplayName(), [&](HWND hSheet, DWORD dwThread) {
        ASSERT_TRUE(hSheet);
        HWND hPage = sheetbed::CurrentPage(hSheet);
        // The field receives two leading spaces, --alpha, "two words" in plain quotes and
        // \"quoted\" with escaped ones. That has to become three arguments: the spaces vanish,
        // plain quotes hold two words together, and escaped quotes stay as characters.
        sheetbed::TypeText(hPage, IDC_START_PARAMETERS, "  --alpha \"two words\" \\\"quoted\\\"");
        // The parameters are no setting of the service: nothing to apply.
        EXPECT_FALSE(testbed::IsControlEnabled(hSheet, sheetbed::kApplyId));
        testbed::PressButton(hPage, IDC_START);
        HWND hAsk = WaitForConfirmation(hSheet, dwThread);
        ASSERT_TRUE(hAsk) << "no confirmation of the required service's start";
        testbed::PressButton(hAsk, IDYES);
        EXPECT_TRUE(testbed::WaitUntil([&] { return service.State() == SERVICE_RUNNING; }, 15000));
        EXPECT_EQ(testbed::ReadFileBytes(serviceFile), "--alpha\ntwo words\n\"quoted\"\n");
        // The file's existence proves that the required service ran; only then does its empty
        // content mean that it got no arguments.
        EXPECT_TRUE(testbed::FileExists(requiredFile));
        EXPECT_EQ(testbed::ReadFileBytes(requiredFile), "") << "the required service got the parameters";

        // Restart starts with them too.
        ASSERT_TRUE(::DeleteFileA(serviceFile.c_str()));
        sheetbed::TypeText(hPage, IDC_START_PARAMETERS, "--beta");
        // The service can report that it runs before the page has updated its buttons, and a press
        // on a disabled button does nothing.
        ASSERT_TRUE(testbed::WaitUntil([&] { return testbed::IsControlEnabled(hPage, IDC_RESTART); }, 15000));
        testbed::PressButton(hPage, IDC_RESTART);
        // The old file was deleted, so this content can only come from the new start. The state
        // alone wouldn't show it, as the service still counts as running until the restart takes
        // hold.
        EXPECT_TRUE(testbed::WaitUntil([&] { return testbed::ReadFileBytes(serviceFile) == "--beta\n"; }, 15000))
            << testbed::ReadFileBytes(serviceFile);
        EXPECT_TRUE(testbed::WaitUntil([&] { return service.State() == SERVICE_RUNNING; }, 15000));
    });
}

} // namespace
