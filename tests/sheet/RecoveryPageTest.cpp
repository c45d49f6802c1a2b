// The Recovery page on real services, their failure actions answered by the
// store (Wine keeps none): what it shows, what Apply writes (what the user
// did not touch never), and what it refuses.
#include "ServiceSheetBed.h"

#include "pages/PageBed.h"
#include "res/resource.h"
#include "service/FailureActions.h"
#include "support/ServiceSettingsStore.h"
#include "support/WideText.h"
#include "ui/Strings.h"

using testbed::StoredSettings;
using testbed::TestService;

namespace {

// Counted from zero, after the General and Advanced pages.
constexpr int kRecoveryPage = 2;
// In the order of the stored actions, so index i means the same failure here, in a case's entries
// and in StoredSettings.
constexpr int kLists[] = {IDC_FIRST_FAILURE, IDC_SECOND_FAILURE, IDC_LATER_FAILURES};
// List entries in their order.
enum : int { kNone, kRestart, kRunProgram, kReboot };

// Indexed by the enum above. The texts are compared in English alone, while the selections are
// indexes and are checked in every language.
const char* const kEnglishEntries[] = {"Take no action", "Restart the service", "Run a program",
                                       "Restart the computer"};

// Settings chosen so that the fields can't hold them exactly. A page that wrote its fields back
// instead of what it read would alter the values, and AnUntouchedPageChangesNothing would notice.
StoredSettings Rich()
{
    StoredSettings s;
    // 176400 seconds, shown as 2 days; the extra hour has no field.
    s.resetPeriod = 2 * 86400 + 3600;
    // 90 s and 150 s: shown rounded down to whole minutes.
    s.actions = {{SC_ACTION_RESTART, 90000}, {SC_ACTION_RUN_COMMAND, 4000}, {SC_ACTION_REBOOT, 150000}};
    s.hasCommand = true;
    // Joining the fields would give single blanks and /fail in small letters, so this spelling
    // survives only if the command is left alone.
    s.command = L"\"C:\\Program Files\\Fixer\\fix.exe\"  --quiet   /FAIL=%1%";
    s.hasRebootMessage = true;
    s.rebootMessage = L"The service failed three times";
    s.actionsOnNonCrash = true;
    return s;
}

// The store is declared after the service, so it is created later and destroyed first. A new pair
// for each test means that a test starts with an unconfigured service and an empty list of
// changes.
class RecoveryPageTest : public ServiceSheetTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Service.valid());
        ASSERT_TRUE(m_pStore->active());
    }

    void WithRecoveryPage(const DrivePage& drive) { WithPage(m_Service.DisplayName(), kRecoveryPage, drive); }

    // For pages that were edited: it waits until Apply is enabled, since the change is noted on
    // the sheet's thread, and then presses OK or Apply. Untouched pages use PressButton directly,
    // as this wait would fail for them.
    void Press(HWND hSheet, int nId)
    {
        ASSERT_TRUE(testbed::WaitUntil([&] { return testbed::IsControlEnabled(hSheet, sheetbed::kApplyId); }))
            << "the page was not marked changed";
        testbed::PressButton(hSheet, nId);
    }

    TestService m_Service{"", "recovery"};
    // Held by pointer so that the last test can exchange it for a store made with another
    // argument.
    std::unique_ptr<testbed::ServiceSettingsStore> m_pStore = std::make_unique<testbed::ServiceSettingsStore>();
};

TEST_F(RecoveryPageTest, ShowsWhatTheServiceKeeps)
{
    // Fewer actions than lists: the last one stands for the failures after it, so a single restart
    // is expected in all three lists. Its 120000 ms show as 2 minutes, and a period of INFINITE as
    // an empty field.
    StoredSettings once;
    once.actions = {{SC_ACTION_RESTART, 120000}};
    once.resetPeriod = INFINITE;
    struct Case {
        const char* what;
        StoredSettings stored;
        int entries[3];
        const char *days, *restartMinutes, *program, *parameters;
        bool append;
        const char *rebootMinutes, *message;
        bool nonCrash;
    } cases[] = {
        {"never configured", {}, {kNone, kNone, kNone}, "0", "1", "", "", false, "1", "", false},
        {"one action repeats for every failure, the count never reset", once, {kRestart, kRestart, kRestart}, "",
         "2", "", "", false, "1", "", false},
        {"each kind, a quoted program with the fail count", Rich(), {kRestart, kRunProgram, kReboot}, "2", "1",
         "C:\\Program Files\\Fixer\\fix.exe", "--quiet", true, "2", "The service failed three times", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Set before the page opens, since each case reads the store through a new sheet.
        m_pStore->Set(m_Service.Name(), c.stored);
        WithRecoveryPage([&](HWND hSheet, HWND hPage, DWORD) {
            for (size_t i = 0; i < 3; ++i) {
                EXPECT_EQ(sheetbed::ListSelection(hPage, kLists[i]), c.entries[i]) << i;
                if (pagebed::LanguageTag() == "en") {
                    EXPECT_EQ(sheetbed::ListEntries(hPage, kLists[i]),
                              std::vector<std::string>(std::begin(kEnglishEntries), std::end(kEnglishEntries)));
                }
            }
            EXPECT_EQ(testbed::ControlText(hPage, IDC_RESET_DAYS), c.days);
            EXPECT_EQ(testbed::ControlText(hPage, IDC_RESTART_MINUTES), c.restartMinutes);
            EXPECT_EQ(testbed::ControlText(hPage, IDC_PROGRAM), c.program);
            EXPECT_EQ(testbed::ControlText(hPage, IDC_PROGRAM_ARGS), c.parameters);
            EXPECT_EQ(testbed::IsChecked(hPage, IDC_APPEND_FAIL_COUNT), c.append);
            EXPECT_EQ(testbed::ControlText(hPage, IDC_REBOOT_MINUTES), c.rebootMinutes);
            EXPECT_EQ(testbed::ControlText(hPage, IDC_REBOOT_MESSAGE), c.message);
            EXPECT_EQ(testbed::IsChecked(hPage, IDC_NON_CRASH_FAILURES), c.nonCrash);
            // This store offers the flag, so the box is shown whatever its state. The last test
            // covers a store without it.
            EXPECT_TRUE(::IsWindowVisible(::GetDlgItem(hPage, IDC_NON_CRASH_FAILURES)));
            // The fields of an action are there while it is chosen.
            auto chosen = [&](int entry) { return std::count(std::begin(c.entries), std::end(c.entries), entry) > 0; };
            // In the first case no list has an action, so these four are disabled. In the second
            // restart is chosen three times, which enables the minutes and leaves the program and
            // message fields disabled.
            EXPECT_EQ(testbed::IsControlEnabled(hPage, IDC_RESTART_MINUTES), chosen(kRestart));
            EXPECT_EQ(testbed::IsControlEnabled(hPage, IDC_PROGRAM), chosen(kRunProgram));
            EXPECT_EQ(testbed::IsControlEnabled(hPage, IDC_APPEND_FAIL_COUNT), chosen(kRunProgram));
            EXPECT_EQ(testbed::IsControlEnabled(hPage, IDC_REBOOT_MESSAGE), chosen(kReboot));
            // Filling the fields is no change.
            EXPECT_FALSE(testbed::IsControlEnabled(hSheet, sheetbed::kApplyId));
        });
    }
}

TEST_F(RecoveryPageTest, AnUntouchedPageChangesNothing)
{
    StoredSettings stored = Rich();
    m_pStore->Set(m_Service.Name(), stored);
    WithRecoveryPage([&](HWND hSheet, HWND, DWORD) {
        // Apply is disabled here, so OK is pressed without waiting for a change.
        testbed::PressButton(hSheet, IDOK);
        EXPECT_TRUE(testbed::WaitForWindowGone(hSheet));
    });
    EXPECT_TRUE(m_pStore->Changes().empty()) << "an untouched page wrote";

    // Changing the reset period alone writes the actions back exactly as
    // read, and leaves the texts to the service.
    WithRecoveryPage([&](HWND hSheet, HWND hPage, DWORD) {
        sheetbed::TypeText(hPage, IDC_RESET_DAYS, "5");
        Press(hSheet, IDOK);
        EXPECT_TRUE(testbed::WaitForWindowGone(hSheet));
    });
    // The list was empty after the first sheet, so the single entry comes from the second one.
    std::vector<testbed::SettingsChange> changes = m_pStore->Changes();
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].level, static_cast<DWORD>(SERVICE_CONFIG_FAILURE_ACTIONS));
    // ChangeServiceConfig2 ignores the reset period when no actions are passed, so changing the
    // period means passing the actions too. A command or message left null stays as the service
    // has it.
    EXPECT_TRUE(changes[0].actionsPassed);
    EXPECT_FALSE(changes[0].commandPassed || changes[0].rebootMessagePassed);
    StoredSettings now = m_pStore->Get(m_Service.Name());
    EXPECT_EQ(now.resetPeriod, 5u * 86400);
    // The restart delay must still be 90000 ms. Rebuilt from the minutes shown it would be 60000.
    EXPECT_TRUE(corvel::SameActions(now.actions, stored.actions)) << "a delay changed";
    EXPECT_EQ(now.command, stored.command);
    EXPECT_EQ(now.rebootMessage, stored.rebootMessage);
    EXPECT_TRUE(now.actionsOnNonCrash);
}

// Two sheets on one service: the first writes every field, the second has to show what was written
// and then takes the actions away again.
TEST_F(RecoveryPageTest, EachActionAndDelayIsChangedAndReadBack)
{
    WithRecoveryPage([&](HWND hSheet, HWND hPage, DWORD) {
        sheetbed::SelectListEntry(hPage, IDC_FIRST_FAILURE, kRestart);
        sheetbed::SelectListEntry(hPage, IDC_SECOND_FAILURE, kRunProgram);
        sheetbed::SelectListEntry(hPage, IDC_LATER_FAILURES, kReboot);
        // The lists are handled on the sheet's thread. Once the field of the action chosen last is
        // enabled, the earlier choices have been dealt with too and typing can begin.
        ASSERT_TRUE(testbed::WaitUntil([&] { return testbed::IsControlEnabled(hPage, IDC_REBOOT_MESSAGE); }));
        EXPECT_TRUE(testbed::IsControlEnabled(hPage, IDC_PROGRAM));
        EXPECT_TRUE(testbed::IsControlEnabled(hPage, IDC_RESTART_MINUTES));
        sheetbed::TypeText(hPage, IDC_RESET_DAYS, "3");
        sheetbed::TypeText(hPage, IDC_RESTART_MINUTES, "5");
        sheetbed::TypeText(hPage, IDC_PROGRAM, "C:\\Tools\\fix it.exe");
        sheetbed::TypeText(hPage, IDC_PROGRAM_ARGS, "-a b");
        // A click toggles the box. The service was never configured, so it starts unchecked and
        // this sets it; the same goes for the non-crash box below.
        pagebed::Click(hPage, IDC_APPEND_FAIL_COUNT);
        sheetbed::TypeText(hPage, IDC_REBOOT_MINUTES, "2");
        sheetbed::TypeText(hPage, IDC_REBOOT_MESSAGE, "Going down");
        pagebed::Click(hPage, IDC_NON_CRASH_FAILURES);
        Press(hSheet, IDOK);
        EXPECT_TRUE(testbed::WaitForWindowGone(hSheet));
    });
    StoredSettings now = m_pStore->Get(m_Service.Name());
    EXPECT_EQ(now.resetPeriod, 3u * 86400);
    // Minutes become milliseconds. The program has no delay field and gets 0.
    std::vector<SC_ACTION> expected = {
        {SC_ACTION_RESTART, 5 * 60000}, {SC_ACTION_RUN_COMMAND, 0}, {SC_ACTION_REBOOT, 2 * 60000}};
    EXPECT_TRUE(corvel::SameActions(now.actions, expected));
    // The program's path contains a space, so it is written in quotes, and the checked box adds
    // the fail count at the end.
    EXPECT_EQ(now.command, L"\"C:\\Tools\\fix it.exe\" -a b /fail=%1%");
    EXPECT_EQ(now.rebootMessage, L"Going down");
    EXPECT_TRUE(now.actionsOnNonCrash);

    // Read back as written; then back to no action, each change applied
    // while the sheet stays open.
    WithRecoveryPage([&](HWND hSheet, HWND hPage, DWORD dwThread) {
        EXPECT_EQ(sheetbed::ListSelection(hPage, IDC_FIRST_FAILURE), kRestart);
        EXPECT_EQ(sheetbed::ListSelection(hPage, IDC_SECOND_FAILURE), kRunProgram);
        EXPECT_EQ(sheetbed::ListSelection(hPage, IDC_LATER_FAILURES), kReboot);
        EXPECT_EQ(testbed::ControlText(hPage, IDC_RESET_DAYS), "3");
        EXPECT_EQ(testbed::ControlText(hPage, IDC_RESTART_MINUTES), "5");
        EXPECT_EQ(testbed::ControlText(hPage, IDC_PROGRAM), "C:\\Tools\\fix it.exe");
        EXPECT_EQ(testbed::ControlText(hPage, IDC_PROGRAM_ARGS), "-a b");
        EXPECT_TRUE(testbed::IsChecked(hPage, IDC_APPEND_FAIL_COUNT));
        EXPECT_EQ(testbed::ControlText(hPage, IDC_REBOOT_MINUTES), "2");
        EXPECT_EQ(testbed::ControlText(hPage, IDC_REBOOT_MESSAGE), "Going down");
        EXPECT_TRUE(testbed::IsChecked(hPage, IDC_NON_CRASH_FAILURES));
        for (int nList : kLists)
            sheetbed::SelectListEntry(hPage, nList, kNone);
        // The second click on this box, which was just seen checked, clears it.
        pagebed::Click(hPage, IDC_NON_CRASH_FAILURES);
        Press(hSheet, sheetbed::kApplyId);
        // Apply turning disabled again is the sign that the page was accepted. The short wait for
        // a message box that follows is expected to find none.
        EXPECT_TRUE(testbed::WaitUntil([&] { return !testbed::IsControlEnabled(hSheet, sheetbed::kApplyId); }));
        EXPECT_FALSE(WaitForBox(dwThread, 200));
        EXPECT_FALSE(testbed::IsControlEnabled(hPage, IDC_RESTART_MINUTES));
    });
    now = m_pStore->Get(m_Service.Name());
    // Three lists give three entries, even when none of them acts; the list of actions is not
    // emptied.
    std::vector<SC_ACTION> none = {{SC_ACTION_NONE, 0}, {SC_ACTION_NONE, 0}, {SC_ACTION_NONE, 0}};
    EXPECT_TRUE(corvel::SameActions(now.actions, none));
    EXPECT_FALSE(now.actionsOnNonCrash);
    // The program and the message were not touched this time.
    EXPECT_EQ(now.command, L"\"C:\\Tools\\fix it.exe\" -a b /fail=%1%");
    EXPECT_EQ(now.rebootMessage, L"Going down");
}

// The first two are the smallest numbers that no longer fit 32 bits once converted: 71583 * 60000
// = 4294980000 and 49711 * 86400 = 4295030400, both above 4294967295. One less, 71582 or 49710,
// would fit. The third case is a field with no number at all.
TEST_F(RecoveryPageTest, ANumberOutOfRangeIsRefusedAndNothingWritten)
{
    struct Case {
        int field;
        const char* text;
    } cases[] = {
        {IDC_RESTART_MINUTES, "71583"},
        {IDC_RESET_DAYS, "49711"},
        {IDC_REBOOT_MINUTES, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        WithRecoveryPage([&](HWND hSheet, HWND hPage, DWORD dwThread) {
            // Marks the page changed and enables the reboot fields that the third case needs. No
            // list has a restart in the first case, and its minutes are refused all the same.
            sheetbed::SelectListEntry(hPage, IDC_FIRST_FAILURE, kReboot);
            sheetbed::TypeText(hPage, c.field, c.text);
            Press(hSheet, IDOK);
            HWND hBox = WaitForBox(dwThread);
            ASSERT_TRUE(hBox) << "no refusal was shown";
            // The box is modal to the sheet, so it must be answered before the sheet can be looked
            // at or closed.
            std::string text = AnswerBox(hBox, IDOK);
            if (pagebed::LanguageTag() == "en") {
                EXPECT_NE(text.find("from 0 to"), std::string::npos) << text;
            }
            EXPECT_TRUE(::IsWindow(hSheet)) << "the sheet closed";
        });
    }
    // One check after the loop covers the three cases, as they share the store.
    EXPECT_TRUE(m_pStore->Changes().empty());
}

// The refusal comes from the write and not from the page's own checks. The sheet stays open
// afterwards, so the same page can be corrected and accepted.
TEST_F(RecoveryPageTest, ARefusalOfTheServiceManagerIsShownAndKeepsThePage)
{
    // Changing allowed, starting not: a restart action is refused.
    m_pStore->Grant(m_Service.Name(), SERVICE_QUERY_CONFIG | SERVICE_QUERY_STATUS | SERVICE_CHANGE_CONFIG);
    WithRecoveryPage([&](HWND hSheet, HWND hPage, DWORD dwThread) {
        sheetbed::SelectListEntry(hPage, IDC_FIRST_FAILURE, kRestart);
        Press(hSheet, IDOK);
        HWND hBox = WaitForBox(dwThread);
        ASSERT_TRUE(hBox) << "the refusal was not shown";
        // The code is the HRESULT for access denied. The box is expected to hold exactly its text,
        // in whatever language the test runs.
        EXPECT_EQ(AnswerBox(hBox, IDOK), testbed::A(FormatErrorText(0x80070005)));
        EXPECT_TRUE(::IsWindow(hSheet));
        // The same page with a program to run instead is accepted.
        sheetbed::SelectListEntry(hPage, IDC_FIRST_FAILURE, kRunProgram);
        // Running a program needs no right to start the service, so the rights granted above are
        // enough this time.
        Press(hSheet, IDOK);
        EXPECT_TRUE(testbed::WaitForWindowGone(hSheet));
    });
    EXPECT_EQ(m_pStore->Get(m_Service.Name()).actions[0].Type, SC_ACTION_RUN_COMMAND);
}

TEST_F(RecoveryPageTest, SettingsThatCannotBeReadAreNeitherShownNorWritten)
{
    // Without the right to query the configuration the page can't read the failure actions, though
    // the service's state can still be asked for.
    m_pStore->Grant(m_Service.Name(), SERVICE_QUERY_STATUS);
    WithRecoveryPage([&](HWND hSheet, HWND hPage, DWORD) {
        EXPECT_TRUE(::IsWindowVisible(::GetDlgItem(hPage, IDC_RECOVERY_UNREAD)));
        // The label holds the reason among other words, so the opening five characters of the
        // error text are looked for instead of the whole.
        EXPECT_NE(testbed::ControlText(hPage, IDC_RECOVERY_UNREAD).find(testbed::A(FormatErrorText(0x80070005)).substr(0, 5)),
                  std::string::npos);
        // A field from each group stands for the page: the lists, the period, the program and the
        // reboot message.
        for (int nId : {IDC_FIRST_FAILURE, IDC_RESET_DAYS, IDC_PROGRAM, IDC_REBOOT_MESSAGE})
            EXPECT_FALSE(testbed::IsControlEnabled(hPage, nId)) << nId;
        // The page offers nothing to change, so OK is pressed without waiting for Apply. It must
        // close the sheet and write nothing.
        testbed::PressButton(hSheet, IDOK);
        EXPECT_TRUE(testbed::WaitForWindowGone(hSheet));
    });
    EXPECT_TRUE(m_pStore->Changes().empty());
}

TEST_F(RecoveryPageTest, WhereTheSystemLacksTheFlagItsBoxIsHidden)
{
    // One store at a time: the patches end in the order they began.
    m_pStore.reset();
    // The reset above has to come first: a plain assignment would build the new store while the
    // old one still existed, and only then destroy the old.
    m_pStore = std::make_unique<testbed::ServiceSettingsStore>(false);
    ASSERT_TRUE(m_pStore->active());
    WithRecoveryPage([&](HWND hSheet, HWND hPage, DWORD) {
        EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(hPage, IDC_NON_CRASH_FAILURES)));
        sheetbed::SelectListEntry(hPage, IDC_FIRST_FAILURE, kRunProgram);
        Press(hSheet, IDOK);
        EXPECT_TRUE(testbed::WaitForWindowGone(hSheet));
    });
    std::vector<testbed::SettingsChange> changes = m_pStore->Changes();
    ASSERT_EQ(changes.size(), 1u);
    // A single write at this level means that no attempt was made to write the flag the system
    // lacks.
    EXPECT_EQ(changes[0].level, static_cast<DWORD>(SERVICE_CONFIG_FAILURE_ACTIONS));
}

} // namespace
