// The Advanced page on real services: what it shows for each kind of account,
// what Apply writes (accounts, passwords, the placeholders never), the
// confirmation check, the log-on right, and the picker's SID paths.
#include "ServiceSheetBed.h"

#include "platform/Handles.h"
#include "plugin/Globals.h"
#include "res/resource.h"
#include "support/ImportPatch.h"
#include "support/WideText.h"
#include "ui/AccountPicker.h"
#include "ui/AdvancedPage.h"
#include "ui/Strings.h"

#include <ntsecapi.h>
#include <ole2.h>
#include <objsel.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

using testbed::TestService;

namespace {

// The four account choices, of which exactly one is checked at a time.
constexpr int kOptions[] = {IDC_LOCAL_SYSTEM, IDC_THIS_ACCOUNT, IDC_LOCAL_SERVICE, IDC_NETWORK_SERVICE};
// These controls are enabled only while IDC_THIS_ACCOUNT is the choice.
constexpr int kAccountFields[] = {IDC_ACCOUNT, IDC_PASSWORD, IDC_CONFIRM, IDC_BROWSE_ACCOUNT};
// Page numbers count from zero, so this is the second page of the sheet.
constexpr int kAdvancedPage = 1;
// The placeholders as the fields show them.
const std::string kPasswordShown = testbed::A(CAdvancedPage::kPasswordPlaceholder);
const std::string kConfirmShown = testbed::A(CAdvancedPage::kConfirmPlaceholder);

// The real function, fetched from the patch in SetUp. RecordChange passes each call on to it, so
// the changes do reach the service.
decltype(&::ChangeServiceConfigW) g_pChange = nullptr;

// Through the service manager itself, not through the recorder below.
bool Configure(const std::string& name, DWORD type, const char* account, const char* password,
               DWORD errorControl = SERVICE_NO_CHANGE)
{
    // A manager that cannot be opened makes the next open fail too, so one test of the service
    // handle covers both. A null account or SERVICE_NO_CHANGE leaves that setting as it is.
    corvel::UniqueScHandle manager(::OpenSCManagerA(nullptr, nullptr, GENERIC_READ));
    corvel::UniqueScHandle service(::OpenServiceA(manager.get(), name.c_str(), SERVICE_CHANGE_CONFIG));
    // The test's own import: the page's calls go through the W one.
    return service && ::ChangeServiceConfigA(service.get(), type, SERVICE_NO_CHANGE, errorControl, nullptr, nullptr,
                                             nullptr, nullptr, account, password, nullptr);
}

std::string UserName()
{
    // Room for the longest user name, 256 characters, and its NUL. The buffer starts zeroed, so a
    // failed call yields an empty name.
    char name[257] = {};
    DWORD n = sizeof(name);
    ::GetUserNameA(name, &n);
    return name;
}

// What the page sends to the service manager, and the rights the LSA was
// asked to add (Wine's LSA stores none and enumerates none).
struct Recorder {
    // Held by each replacement function while it uses the record, because the sheet runs on a
    // thread other than the test's.
    std::mutex lock;
    // Filled together with passwords, one entry in each per call, so the same index in both
    // describes the same write.
    std::vector<std::string> accounts;
    // No value means that a null pointer was passed, which leaves the stored password alone. An
    // empty string is a password that was really sent.
    std::vector<std::optional<std::string>> passwords;
    // Serves as the account database too: AddRights appends to it and EnumerateRights answers from
    // it.
    std::vector<std::wstring> granted;
};
// The replacements use this without a null check, so it must be set for as long as a sheet can
// call them.
Recorder* g_pRecorder = nullptr;
// The answer of EnumerateRights outlives the call, so it lives here, with its characters in
// g_strHeld. FreeMemory recognises it by its address.
LSA_UNICODE_STRING g_Held[1];
std::wstring g_strHeld;

// Notes the account and password, then makes the real call. Since the note comes first, a write
// that the service manager refuses is recorded as well.
BOOL WINAPI RecordChange(SC_HANDLE h, DWORD type, DWORD start, DWORD error, LPCWSTR path, LPCWSTR group,
                         LPDWORD tag, LPCWSTR deps, LPCWSTR account, LPCWSTR password, LPCWSTR display)
{
    {
        // The inner block ends the lock before the real call, so the record is not held while the
        // service manager works.
        std::lock_guard<std::mutex> hold(g_pRecorder->lock);
        g_pRecorder->accounts.push_back(account ? testbed::A(account) : "(null)");
        g_pRecorder->passwords.push_back(password ? std::optional<std::string>(testbed::A(password)) : std::nullopt);
    }
    return g_pChange(h, type, start, error, path, group, tag, deps, account, password, display);
}

// Records the rights and reports success without passing anything on to the LSA. The account's SID
// is not looked at.
NTSTATUS NTAPI AddRights(LSA_HANDLE, PSID, PLSA_UNICODE_STRING rights, ULONG count)
{
    std::lock_guard<std::mutex> hold(g_pRecorder->lock);
    // Length counts bytes and the buffer need not end in a NUL: "SeServiceLogonRight" has 38
    // bytes, which gives 19 characters.
    for (ULONG i = 0; i < count; ++i)
        g_pRecorder->granted.emplace_back(rights[i].Buffer, rights[i].Length / sizeof(WCHAR));
    return 0;
}

// Reports the right granted last as the only one held, whichever account is asked about. This is
// how a second Apply finds the right already there.
NTSTATUS NTAPI EnumerateRights(LSA_HANDLE, PSID, PLSA_UNICODE_STRING* rights, PULONG count)
{
    std::lock_guard<std::mutex> hold(g_pRecorder->lock);
    // Before any grant the answer is the status that the LSA gives for an account with no rights,
    // not success with an empty list.
    if (g_pRecorder->granted.empty())
        return static_cast<NTSTATUS>(0xC0000034);
    // A copy, so the pointer handed out does not depend on the vector, which may move its strings
    // when it grows.
    g_strHeld = g_pRecorder->granted.back();
    g_Held[0].Buffer = g_strHeld.data();
    g_Held[0].Length = g_Held[0].MaximumLength = static_cast<USHORT>(g_strHeld.size() * sizeof(WCHAR));
    *rights = g_Held;
    *count = 1;
    return 0;
}

// The real LsaFreeMemory, for memory that did come from the LSA.
decltype(&::LsaFreeMemory) g_pFree = nullptr;
// The list from EnumerateRights is static storage and must not reach the real function, so it is
// accepted and left alone. Other pointers are passed on.
NTSTATUS NTAPI FreeMemory(PVOID p) { return p == g_Held ? 0 : g_pFree(p); }

// Puts the recording functions in place for each test. The patches are members, so they are made
// with the fixture. SetUp then connects the record and the original functions before a test opens
// its sheet.
class AdvancedPageTest : public ServiceSheetTest {
protected:
    void SetUp() override
    {
        g_pRecorder = &m_Recorder;
        g_pChange = m_Change.original<decltype(g_pChange)>();
        g_pFree = m_Free.original<decltype(g_pFree)>();
        // Without all four patches a test would write real rights or wait for records that never
        // come, so it stops here.
        ASSERT_TRUE(m_Change.active() && m_Add.active() && m_Enumerate.active() && m_Free.active());
    }
    void TearDown() override
    {
        // The base class finishes first, while the record is still connected, because a late call
        // from the sheet would go through the null pointer.
        ServiceSheetTest::TearDown();
        g_pRecorder = nullptr;
    }

    // The Advanced page of the service's sheet; `drive` gets the sheet, the
    // page and the sheet's thread.
    void WithAdvancedPage(const TestService& service, const DrivePage& drive)
    {
        WithPage(service.DisplayName(), kAdvancedPage, drive);
    }

    // Declared before the patches, so it is destroyed after them.
    Recorder m_Recorder;
    // The patches below take this module in their initialisers. Members are initialised in order
    // of declaration, so it has to stand above them.
    HMODULE m_hSelf = ::GetModuleHandleA(nullptr);
    testbed::ImportPatch m_Change{m_hSelf, "advapi32.dll", "ChangeServiceConfigW",
                                  reinterpret_cast<const void*>(&RecordChange)};
    testbed::ImportPatch m_Add{m_hSelf, "advapi32.dll", "LsaAddAccountRights", reinterpret_cast<const void*>(&AddRights)};
    testbed::ImportPatch m_Enumerate{m_hSelf, "advapi32.dll", "LsaEnumerateAccountRights",
                                     reinterpret_cast<const void*>(&EnumerateRights)};
    // Goes with m_Enumerate: whoever reads the list also frees it, and the static list needs a
    // matching free function.
    testbed::ImportPatch m_Free{m_hSelf, "advapi32.dll", "LsaFreeMemory", reinterpret_cast<const void*>(&FreeMemory)};
};

// Opens the page on one service per case and compares every control with the stored configuration.
TEST_F(AdvancedPageTest, ShowsEachKindOfAccount)
{
    constexpr DWORD kOwn = SERVICE_WIN32_OWN_PROCESS;
    struct Case {
        const char* what;
        DWORD type;
        const char* account;
        DWORD errorControl;
        int option;
        bool interactive;
        const char* accountText;
        // The text of the password field. When it is empty, the confirmation must be empty too,
        // otherwise both show their placeholders.
        const char* password;
        // The list is in the order of the SERVICE_ERROR_ values, so index and value agree:
        // SERVICE_ERROR_SEVERE is 2 and selects the third entry, "Severe".
        int errorSelection;
    } cases[] = {
        {"LocalSystem, interactive", kOwn | SERVICE_INTERACTIVE_PROCESS, "LocalSystem", SERVICE_ERROR_SEVERE,
         IDC_LOCAL_SYSTEM, true, "", "", 2},
        {"LocalService", kOwn, "NT AUTHORITY\\LocalService", SERVICE_ERROR_IGNORE, IDC_LOCAL_SERVICE, false, "", "", 0},
        {"NetworkService", kOwn, "nt authority\\networkservice", SERVICE_ERROR_CRITICAL, IDC_NETWORK_SERVICE, false,
         "", "", 3},
        {"a specific account", kOwn, ".\\someone", SERVICE_ERROR_NORMAL, IDC_THIS_ACCOUNT, false, ".\\someone",
         kPasswordShown.c_str(), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestService service("", "advanced");
        ASSERT_TRUE(service.valid());
        ASSERT_TRUE(Configure(service.Name(), c.type, c.account, "", c.errorControl));
        WithAdvancedPage(service, [&](HWND hSheet, HWND hPage, DWORD) {
            for (int nId : kOptions) {
                EXPECT_EQ(testbed::IsChecked(hPage, nId), nId == c.option) << nId;
                // Windows XP and later: all four can be chosen.
                EXPECT_TRUE(testbed::IsControlEnabled(hPage, nId)) << nId;
            }
            EXPECT_EQ(testbed::IsChecked(hPage, IDC_INTERACTIVE), c.interactive);
            // The desktop option belongs to Local System alone, so it is disabled for the other
            // three choices.
            EXPECT_EQ(testbed::IsControlEnabled(hPage, IDC_INTERACTIVE), c.option == IDC_LOCAL_SYSTEM);
            for (int nId : kAccountFields)
                EXPECT_EQ(testbed::IsControlEnabled(hPage, nId), c.option == IDC_THIS_ACCOUNT) << nId;
            EXPECT_EQ(testbed::ControlText(hPage, IDC_ACCOUNT), c.accountText);
            EXPECT_EQ(testbed::ControlText(hPage, IDC_PASSWORD), c.password);
            EXPECT_EQ(testbed::ControlText(hPage, IDC_CONFIRM),
                      *c.password ? kConfirmShown : std::string());
            EXPECT_EQ(sheetbed::ListEntries(hPage, IDC_ERROR_CONTROL),
                      std::vector<std::string>({"Ignore", "Normal", "Severe", "Critical"}));
            EXPECT_EQ(sheetbed::ListSelection(hPage, IDC_ERROR_CONTROL), c.errorSelection);
            // The load order controls exist in the dialog but must stay hidden.
            HWND hGroup = ::GetDlgItem(hPage, IDC_LOAD_ORDER);
            EXPECT_FALSE(::IsWindowVisible(hGroup) || ::IsWindowVisible(::GetDlgItem(hPage, IDC_LOAD_ORDER_LABEL)));
            // Filling the fields is no change.
            EXPECT_FALSE(testbed::IsControlEnabled(hSheet, sheetbed::kApplyId));
        });
    }
    // Configure uses the A function, which is not patched, so its writes do not count here. An
    // entry could only come from the page.
    EXPECT_TRUE(m_Recorder.accounts.empty()) << "an unchanged page wrote";
}

TEST_F(AdvancedPageTest, OnWindows2000TheServiceAccountsCannotBeChosen)
{
    TestService service("", "win2000");
    ASSERT_TRUE(service.valid());
    // The version is shared by the whole program, so it is saved here and put back at the end for
    // the tests that follow.
    OSVERSIONINFOA real = g_OsVersion;
    // Version 5.0 is Windows 2000, while XP is 5.1. It is set before the sheet opens, so the page
    // sees it from the start.
    g_OsVersion.dwMajorVersion = 5;
    g_OsVersion.dwMinorVersion = 0;
    WithAdvancedPage(service, [&](HWND, HWND hPage, DWORD) {
        EXPECT_TRUE(testbed::IsControlEnabled(hPage, IDC_LOCAL_SYSTEM));
        EXPECT_TRUE(testbed::IsControlEnabled(hPage, IDC_THIS_ACCOUNT));
        EXPECT_FALSE(testbed::IsControlEnabled(hPage, IDC_LOCAL_SERVICE));
        EXPECT_FALSE(testbed::IsControlEnabled(hPage, IDC_NETWORK_SERVICE));
    });
    g_OsVersion = real;
}

TEST_F(AdvancedPageTest, BuiltInAccountsAreWrittenWithNoPasswordAndNoGrant)
{
    TestService service("", "builtin");
    ASSERT_TRUE(service.valid());
    constexpr DWORD kOwn = SERVICE_WIN32_OWN_PROCESS;
    // The cases run in order on one service, and each starts from what the one before it stored.
    // The second keeps LocalService from the first, and the third keeps the critical error control
    // from the second.
    struct Case {
        const char* what;
        std::function<void(HWND hPage)> choose;
        std::string account;
        DWORD type;
        DWORD errorControl;
        // What the page passes: the account left alone is not written.
        std::string written;
        std::optional<std::string> password;
    } cases[] = {
        {"LocalService", [](HWND h) { testbed::PressButton(h, IDC_LOCAL_SERVICE); }, "NT AUTHORITY\\LocalService",
         kOwn, SERVICE_ERROR_NORMAL, "NT AUTHORITY\\LocalService", std::optional<std::string>("")},
        {"the error control only", [](HWND h) { sheetbed::SelectListEntry(h, IDC_ERROR_CONTROL, 3); },
         "NT AUTHORITY\\LocalService", kOwn, SERVICE_ERROR_CRITICAL, "(null)", std::nullopt},
        {"Local System with the desktop",
         [](HWND h) {
             // Local System has to be chosen first, because the desktop box is disabled under
             // LocalService. The wait lets the page react before the box is pressed.
             testbed::PressButton(h, IDC_LOCAL_SYSTEM);
             ASSERT_TRUE(testbed::WaitUntil([&] { return testbed::IsControlEnabled(h, IDC_INTERACTIVE); }));
             testbed::PressButton(h, IDC_INTERACTIVE);
         },
         "LocalSystem", kOwn | SERVICE_INTERACTIVE_PROCESS, SERVICE_ERROR_CRITICAL, "LocalSystem",
         std::optional<std::string>("")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The writes are cleared for each case, so entry 0 belongs to the case at hand.
        m_Recorder.accounts.clear();
        m_Recorder.passwords.clear();
        WithAdvancedPage(service, [&](HWND hSheet, HWND hPage, DWORD) {
            c.choose(hPage);
            // An enabled Apply button shows that the page has noticed the change. Pressing OK
            // earlier could close the sheet with nothing to write.
            ASSERT_TRUE(testbed::WaitUntil([&] { return testbed::IsControlEnabled(hSheet, sheetbed::kApplyId); }));
            testbed::PressButton(hSheet, IDOK);
            EXPECT_TRUE(SheetClosed());
        });
        // Comparing the whole list also proves that the page wrote exactly once.
        ASSERT_EQ(m_Recorder.accounts, std::vector<std::string>({c.written}));
        EXPECT_EQ(m_Recorder.passwords[0], c.password) << "a built-in account written is sent the empty password, else none";
        ServiceConfig stored = ReadConfig(service.Name());
        EXPECT_EQ(stored.account, c.account);
        EXPECT_EQ(stored.type, c.type);
        EXPECT_EQ(stored.errorControl, c.errorControl);
        // The grants are not cleared between cases, so this covers all the cases run so far.
        EXPECT_TRUE(m_Recorder.granted.empty()) << "a built-in account was granted a right";
    }

    // The desktop flag goes with LocalService as it stands: the service
    // manager refuses it, and the page stays as it was.
    WithAdvancedPage(service, [&](HWND hSheet, HWND hPage, DWORD dwThread) {
        // The third case left the service interactive under Local System. Choosing LocalService
        // without clearing that flag produces the combination that is refused.
        testbed::PressButton(hPage, IDC_LOCAL_SERVICE);
        ASSERT_TRUE(testbed::WaitUntil([&] { return testbed::IsControlEnabled(hSheet, sheetbed::kApplyId); }));
        testbed::PressButton(hSheet, IDOK);
        HWND hBox = WaitForBox(dwThread);
        ASSERT_TRUE(hBox) << "the refusal was not shown";
        // 0x80070057 carries error 87, ERROR_INVALID_PARAMETER, and the box must show exactly the
        // text that FormatErrorText gives for it.
        EXPECT_EQ(AnswerBox(hBox, IDOK), testbed::A(FormatErrorText(0x80070057)));
        // The sheet should not close at all, so the wait is short: its full length passes each
        // time the test succeeds.
        EXPECT_FALSE(SheetClosed(300));
    });
    EXPECT_EQ(ReadConfig(service.Name()).account, "LocalSystem");
}

TEST_F(AdvancedPageTest, ASpecificAccountIsWrittenGrantedAndItsPlaceholderNeverWritten)
{
    TestService service("", "account");
    ASSERT_TRUE(service.valid());
    // The user running the test is an account sure to exist. The prefix ".\" stands for this
    // computer.
    std::string account = ".\\" + UserName();
    WithAdvancedPage(service, [&](HWND hSheet, HWND hPage, DWORD dwThread) {
        testbed::PressButton(hPage, IDC_THIS_ACCOUNT);
        ASSERT_TRUE(testbed::WaitUntil([&] { return testbed::IsControlEnabled(hPage, IDC_ACCOUNT); }));
        EXPECT_FALSE(testbed::IsControlEnabled(hPage, IDC_INTERACTIVE));
        sheetbed::TypeText(hPage, IDC_ACCOUNT, account);
        sheetbed::TypeText(hPage, IDC_PASSWORD, "s3cret");
        sheetbed::TypeText(hPage, IDC_CONFIRM, "s3cret");
        testbed::PressButton(hSheet, sheetbed::kApplyId);
        // The page works on the sheet's thread, so the test waits for the grant to be recorded
        // before it looks at the results.
        ASSERT_TRUE(testbed::WaitUntil([&] { return !m_Recorder.granted.empty(); })) << "no right was granted";
        EXPECT_FALSE(WaitForBox(dwThread, 300)) << "a successful grant showed a message";
        // Applied: the password is gone from the fields.
        EXPECT_TRUE(testbed::WaitUntil(
            [&] { return testbed::ControlText(hPage, IDC_PASSWORD) == kPasswordShown; }));
        EXPECT_EQ(testbed::ControlText(hPage, IDC_CONFIRM), kConfirmShown);
        // Nothing has changed since Apply, so OK must only close the sheet. The single entry
        // expected below shows that it wrote nothing more.
        testbed::PressButton(hSheet, IDOK);
        EXPECT_TRUE(SheetClosed());
    });
    ASSERT_EQ(m_Recorder.accounts, std::vector<std::string>({account}));
    EXPECT_EQ(m_Recorder.passwords[0], std::optional<std::string>("s3cret"));
    // The right that an account needs before it can run a service, asked for once.
    EXPECT_EQ(m_Recorder.granted, std::vector<std::wstring>({L"SeServiceLogonRight"}));
    EXPECT_EQ(ReadConfig(service.Name()).account, account);

    // Again with the placeholders untouched: no password is passed, and the
    // right already held is no error.
    WithAdvancedPage(service, [&](HWND hSheet, HWND hPage, DWORD dwThread) {
        EXPECT_TRUE(testbed::IsChecked(hPage, IDC_THIS_ACCOUNT));
        EXPECT_EQ(testbed::ControlText(hPage, IDC_PASSWORD), kPasswordShown);
        // Changes something other than the account, so the page has a reason to write while its
        // placeholders stay untouched.
        sheetbed::SelectListEntry(hPage, IDC_ERROR_CONTROL, 0);
        ASSERT_TRUE(testbed::WaitUntil([&] { return testbed::IsControlEnabled(hSheet, sheetbed::kApplyId); }));
        testbed::PressButton(hSheet, IDOK);
        EXPECT_TRUE(SheetClosed()) << "the sheet stayed: " << testbed::MessageBoxText(WaitForBox(dwThread, 0));
    });
    ASSERT_EQ(m_Recorder.accounts.size(), 2u);
    EXPECT_EQ(m_Recorder.accounts[1], "(null)") << "the account left alone was written back";
    EXPECT_EQ(m_Recorder.passwords[1], std::nullopt) << "the placeholder was written as the password";
    // Still the one grant from the first visit, since a second call to AddRights would have added
    // another entry.
    EXPECT_EQ(m_Recorder.granted.size(), 1u);
    EXPECT_EQ(ReadConfig(service.Name()).errorControl, static_cast<DWORD>(SERVICE_ERROR_IGNORE));
}

TEST_F(AdvancedPageTest, AMismatchedConfirmationIsShownAndKeepsTheSheetOnThePage)
{
    TestService service("", "mismatch");
    ASSERT_TRUE(service.valid());
    // Starting with a user account makes the page open with its placeholders. The confirmation
    // then still holds its placeholder when only the password is typed, and that is the mismatch.
    ASSERT_TRUE(Configure(service.Name(), SERVICE_NO_CHANGE, (".\\" + UserName()).c_str(), ""));
    WithAdvancedPage(service, [&](HWND hSheet, HWND hPage, DWORD dwThread) {
        // Typing in a password field alone is a change.
        sheetbed::TypeText(hPage, IDC_PASSWORD, "one");
        EXPECT_TRUE(testbed::WaitUntil([&] { return testbed::IsControlEnabled(hSheet, sheetbed::kApplyId); }));
        // Moves to the first page before OK, so the check below can tell that the sheet itself
        // brought the Advanced page back to the front.
        sheetbed::ShowPage(hSheet, 0);
        testbed::PressButton(hSheet, IDOK);
        HWND hBox = WaitForBox(dwThread);
        ASSERT_TRUE(hBox) << "the mismatch was not shown";
        EXPECT_EQ(AnswerBox(hBox, IDOK), "The password and its confirmation do not match.");
        EXPECT_FALSE(SheetClosed(300));
        EXPECT_EQ(sheetbed::CurrentPage(hSheet), hPage) << "the Advanced page is not in front";

        // With both fields alike the same sheet must now succeed, so the refusal left it usable.
        sheetbed::TypeText(hPage, IDC_CONFIRM, "one");
        testbed::PressButton(hSheet, IDOK);
        EXPECT_TRUE(SheetClosed());
    });
    // The first OK also went through the page, so a single entry means that it stopped before any
    // write.
    ASSERT_EQ(m_Recorder.passwords.size(), 1u) << "the mismatched password was written";
    EXPECT_EQ(m_Recorder.passwords[0], std::optional<std::string>("one"));
}

TEST_F(AdvancedPageTest, ANewUserAccountIsNotWrittenUntilItsPasswordIsTyped)
{
    // Named here because the third case keeps a pointer to its characters, so it has to outlive
    // the table.
    const std::string user = ".\\" + UserName();
    struct Case {
        const char* what;
        // The service's account before the page opens (null: Local System).
        const char* before;
        // NT AUTHORITY\SYSTEM counts as a user account here: only the name LocalSystem is classed
        // as Local System, so the page asks for a password in this case too.
        std::string chosen;
    } cases[] = {
        {"from Local System to a user account", nullptr, user},
        {"from NetworkService to a user account", "NT AUTHORITY\\NetworkService", user},
        {"another account in place of the one with the placeholders", user.c_str(), "NT AUTHORITY\\SYSTEM"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestService service("", "newacct");
        ASSERT_TRUE(service.valid());
        // A new service already runs as Local System, so a null account needs no setting up.
        if (c.before) {
            ASSERT_TRUE(Configure(service.Name(), SERVICE_NO_CHANGE, c.before, ""));
        }
        m_Recorder.accounts.clear();
        m_Recorder.passwords.clear();
        std::string asked;
        WithAdvancedPage(service, [&](HWND hSheet, HWND hPage, DWORD dwThread) {
            testbed::PressButton(hPage, IDC_THIS_ACCOUNT);
            ASSERT_TRUE(testbed::WaitUntil([&] { return testbed::IsControlEnabled(hPage, IDC_ACCOUNT); }));
            // In the third case the fields open with placeholders that stand for the old account's
            // password. Naming another account must empty them, or they would pass for a password
            // of the new one.
            sheetbed::TypeText(hPage, IDC_ACCOUNT, c.chosen);
            testbed::PressButton(hSheet, IDOK);
            HWND hBox = WaitForBox(dwThread);
            ASSERT_TRUE(hBox) << "the page did not ask for the password";
            // Kept for after the sheet has closed, where the message is checked for the account
            // name.
            asked = AnswerBox(hBox, IDOK);
            EXPECT_FALSE(SheetClosed(300));
            // The refusal has to come before the service manager is called, not from it.
            EXPECT_TRUE(m_Recorder.accounts.empty()) << "written without a password";
            EXPECT_EQ(testbed::ControlText(hPage, IDC_PASSWORD), "") << "a placeholder stands as the password";

            sheetbed::TypeText(hPage, IDC_PASSWORD, "pw2");
            sheetbed::TypeText(hPage, IDC_CONFIRM, "pw2");
            testbed::PressButton(hSheet, IDOK);
            EXPECT_TRUE(SheetClosed()) << testbed::MessageBoxText(WaitForBox(dwThread, 0));
        });
        EXPECT_NE(asked.find(c.chosen), std::string::npos) << asked;
        // One write in all, made after the password was typed, with the account and its password
        // together.
        ASSERT_EQ(m_Recorder.accounts, std::vector<std::string>({c.chosen}));
        EXPECT_EQ(m_Recorder.passwords[0], std::optional<std::string>("pw2"));
    }
}

// Writes a SID as the picker does: two upper-case hexadecimal digits per byte between the prefix
// and ">". The Local System SID of 12 bytes becomes 24 digits, 010100000000000512000000. Another
// prefix makes a path that must be refused.
std::wstring SidPath(PSID sid, const wchar_t* prefix = L"LDAP://<SID=")
{
    std::wstring path = prefix;
    auto* bytes = static_cast<const BYTE*>(sid);
    for (DWORD i = 0; i < ::GetLengthSid(sid); ++i) {
        // Two digits and the NUL.
        wchar_t hex[3];
        std::swprintf(hex, 3, L"%02X", bytes[i]);
        path += hex;
    }
    return path + L">";
}

// A stand-in for the system's directory object picker, chosen by the test:
// what Initialize answers and the path of the one object the user picks.
struct PickerScript {
    // Answered by CreateFakePicker. On failure no picker exists, so the other two values are not
    // used.
    HRESULT hrCreate;
    // Returned by FakePicker::Initialize.
    HRESULT hrInitialize;
    // FakeSelection hands out a pointer to these characters, so the text must not change while the
    // page is reading the selection.
    std::wstring path;
};
PickerScript g_Script{S_OK, S_OK, L""};

// The picker's result, a data object that offers a selection list with one entry.
class FakeSelection : public IDataObject {
public:
    // The object is static, so the count is fixed and Release never destroys it. The page may
    // therefore release it in the usual way, and the next case can use it again.
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    // Answers every interface with the same object, which is enough for a caller that asks only
    // for IDataObject.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** pp) override
    {
        *pp = this;
        return S_OK;
    }
    // Builds a new list for each request. The memory passes to the caller, but the path in it
    // still belongs to g_Script.
    HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) override
    {
        // Registering the same name again gives the same number, so this matches a caller that
        // registered the format for itself.
        if (format->cfFormat != ::RegisterClipboardFormatA("CFSTR_DSOP_DS_SELECTION_LIST"))
            return DV_E_FORMATETC;
        // The structure already has room for one entry. The zero fill leaves the fields not set
        // below null.
        HGLOBAL h = ::GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DS_SELECTION_LIST));
        auto* list = static_cast<DS_SELECTION_LIST*>(::GlobalLock(h));
        list->cItems = 1;
        list->aDsSelection[0].pwzADsPath = g_Script.path.data();
        ::GlobalUnlock(h);
        medium->tymed = TYMED_HGLOBAL;
        medium->hGlobal = h;
        // With no release object, ReleaseStgMedium on the caller's side frees the global memory
        // itself.
        medium->pUnkForRelease = nullptr;
        return S_OK;
    }
    // The remaining methods only complete the interface, and reading a selection does not need
    // them.
    HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override { return E_NOTIMPL; }
};
FakeSelection g_Selection;

// The picker itself: it notes how it was set up and then behaves as if the user had chosen an
// object at once.
class FakePicker : public IDsObjectPicker {
public:
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** pp) override
    {
        *pp = this;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Initialize(PDSOP_INIT_INFO init) override
    {
        // Copies the values out, because the structure belongs to the caller and may be gone when
        // the test compares them.
        m_nScopeType = init->aDsScopeInfos[0].flType;
        m_nScopeFlags = init->aDsScopeInfos[0].flScope;
        return g_Script.hrInitialize;
    }
    // S_OK means that the user confirmed a choice, where a cancelled dialog returns S_FALSE. No
    // window opens.
    HRESULT STDMETHODCALLTYPE InvokeDialog(HWND, IDataObject** data) override
    {
        *data = &g_Selection;
        return S_OK;
    }
    ULONG m_nScopeType = 0, m_nScopeFlags = 0;
};
FakePicker g_Picker;

// Ignores the class asked for, so while the patch is in place any object created through this
// import is the fake picker.
HRESULT WINAPI CreateFakePicker(REFCLSID, LPUNKNOWN, DWORD, REFIID, LPVOID* pp)
{
    if (FAILED(g_Script.hrCreate))
        return g_Script.hrCreate;
    *pp = &g_Picker;
    return S_OK;
}

TEST_F(AdvancedPageTest, BrowseFillsTheAccountOrShowsWhyNot)
{
    TestService service("", "browse");
    ASSERT_TRUE(service.valid());
    // A known account in the field shows whether a failed or cancelled Browse left it alone.
    ASSERT_TRUE(Configure(service.Name(), SERVICE_NO_CHANGE, ".\\someone", ""));
    // Holds the TOKEN_USER structure and the SID it points to, which lies in the same buffer.
    BYTE user[512];
    DWORD got = 0;
    corvel::UniqueKernelHandle token;
    ASSERT_TRUE(::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, token.put()));
    ASSERT_TRUE(::GetTokenInformation(token.get(), TokenUser, user, sizeof(user), &got));
    std::wstring userPath = SidPath(reinterpret_cast<TOKEN_USER*>(user)->User.Sid);

    struct Case {
        const char* what;
        // False leaves the real CoCreateInstance in place, and the three scripted values then have
        // no effect.
        bool fake;
        HRESULT hrCreate, hrInitialize;
        const wchar_t* path;
        std::string account; // what the field shows after
        // A picker that cannot be created is reported, while one whose Initialize fails is passed
        // over in silence, so that case expects no text.
        std::string message; // the error shown, if any
    } cases[] = {
        // Wine's own picker answers at once as if cancelled.
        {"the system's picker", false, S_OK, S_OK, L"", ".\\someone", ""},
        {"an account picked", true, S_OK, S_OK, userPath.c_str(), ".\\" + UserName(), ""},
        {"a path by name", true, S_OK, S_OK, L"LDAP://CN=someone,DC=example,DC=org", ".\\someone",
         testbed::A(FormatErrorText(static_cast<DWORD>(E_UNEXPECTED)))},
        {"no picker", true, REGDB_E_CLASSNOTREG, S_OK, L"", ".\\someone",
         testbed::A(FormatErrorText(static_cast<DWORD>(REGDB_E_CLASSNOTREG)))},
        {"a picker that cannot start", true, S_OK, E_FAIL, userPath.c_str(), ".\\someone", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Set before the sheet opens, because the fakes read the script when Browse is pressed.
        g_Script = {c.hrCreate, c.hrInitialize, c.path};
        // Belongs to one pass of the loop, so the next case starts again without the patch.
        std::unique_ptr<testbed::ImportPatch> fake;
        if (c.fake)
            fake = std::make_unique<testbed::ImportPatch>(m_hSelf, "ole32.dll", "CoCreateInstance",
                                                          reinterpret_cast<const void*>(&CreateFakePicker));
        std::string message;
        WithAdvancedPage(service, [&](HWND hSheet, HWND hPage, DWORD dwThread) {
            testbed::PressButton(hPage, IDC_BROWSE_ACCOUNT);
            // Pressing Browse enables Apply in every case, even where the account stays the same.
            EXPECT_TRUE(testbed::WaitUntil([&] { return testbed::IsControlEnabled(hSheet, sheetbed::kApplyId); }));
            // With no message expected, half a second is enough to notice a stray one. An expected
            // box gets ten seconds.
            if (HWND hBox = WaitForBox(dwThread, c.message.empty() ? 500 : 10000))
                message = AnswerBox(hBox, IDOK);
            EXPECT_TRUE(testbed::WaitUntil([&] { return testbed::ControlText(hPage, IDC_ACCOUNT) == c.account; }))
                << testbed::ControlText(hPage, IDC_ACCOUNT);
        });
        EXPECT_EQ(message, c.message);
        // The fake keeps what it saw from case to case, so it is looked at only when this case
        // really created it.
        if (c.fake && SUCCEEDED(c.hrCreate)) {
            EXPECT_EQ(g_Picker.m_nScopeType, static_cast<ULONG>(DSOP_SCOPE_TYPE_TARGET_COMPUTER |
                                                                 DSOP_SCOPE_TYPE_UPLEVEL_JOINED_DOMAIN |
                                                                 DSOP_SCOPE_TYPE_ENTERPRISE_DOMAIN));
            EXPECT_EQ(g_Picker.m_nScopeFlags,
                      static_cast<ULONG>(DSOP_SCOPE_FLAG_STARTING_SCOPE | DSOP_SCOPE_FLAG_WANT_SID_PATH));
        }
    }
}

TEST(AccountPickerPath, SidPathsBecomeAccountNamesAndOthersAreRefused)
{
    // Large enough for any SID. The call takes the size in cb and puts the real length there.
    BYTE system[SECURITY_MAX_SID_SIZE];
    DWORD cb = sizeof(system);
    ASSERT_TRUE(::CreateWellKnownSid(WinLocalSystemSid, nullptr, system, &cb));
    corvel::UniqueKernelHandle token;
    ASSERT_TRUE(::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, token.put()));
    BYTE user[512];
    DWORD got = 0;
    ASSERT_TRUE(::GetTokenInformation(token.get(), TokenUser, user, sizeof(user), &got));
    PSID self = reinterpret_cast<TOKEN_USER*>(user)->User.Sid;
    std::wstring systemPath = SidPath(system);
    // Lowers the whole path, the prefix as well as the digits, so neither part may depend on case.
    std::wstring lower = systemPath;
    for (wchar_t& c : lower)
        c = static_cast<wchar_t>(std::towlower(c));

    // The refused paths each break one rule. Dropping a digit leaves 23, an odd number. In the
    // path with too few bytes, the second byte claims five sub-authorities, which takes 8 + 5 * 4
    // = 28 bytes, but its 24 digits give only 12.
    struct Case {
        const char* what;
        std::wstring path;
        DWORD result;
        std::string account;
    } cases[] = {
        {"the system's account", systemPath, 0, "NT AUTHORITY\\SYSTEM"},
        {"lower case", lower, 0, "NT AUTHORITY\\SYSTEM"},
        {"an account of this computer", SidPath(self), 0, ".\\" + UserName()},
        {"by distinguished name", L"LDAP://CN=someone,DC=example,DC=org", static_cast<DWORD>(E_UNEXPECTED), ""},
        {"an odd number of digits", systemPath.substr(0, systemPath.size() - 2) + L">",
         static_cast<DWORD>(E_UNEXPECTED), ""},
        {"a digit that is no digit", L"LDAP://<SID=01010000000000051200000G>", static_cast<DWORD>(E_UNEXPECTED),
         ""},
        {"no closing bracket", systemPath.substr(0, systemPath.size() - 1) + L"0", static_cast<DWORD>(E_UNEXPECTED),
         ""},
        {"too short", L"LDAP://<SID=>", static_cast<DWORD>(E_UNEXPECTED), ""},
        {"fewer bytes than the SID claims", L"LDAP://<SID=010500000000000515000000>",
         static_cast<DWORD>(E_UNEXPECTED), ""},
        {"another prefix", SidPath(system, L"LDAP://<GUID="), static_cast<DWORD>(E_UNEXPECTED), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A refused path must leave the caller's text alone, and this value makes any write
        // visible.
        std::wstring account = L"unchanged";
        EXPECT_EQ(AccountFromSidPath(c.path.c_str(), nullptr, account), c.result);
        EXPECT_EQ(testbed::A(account), c.result ? "unchanged" : c.account);
    }
}

// A lookup that needs more room for the domain than the first try gives.
BOOL WINAPI LongDomainLookup(LPCWSTR, PSID, LPWSTR name, LPDWORD cchName, LPWSTR domain, LPDWORD cchDomain,
                             PSID_NAME_USE use)
{
    static const wchar_t kDomain[] = L"A-DOMAIN-NAME-LONGER-THAN-SIXTEEN";
    // Counts the NUL as well: 33 letters and hyphens make 34.
    constexpr DWORD kDomainChars = sizeof(kDomain) / sizeof(wchar_t);
    // The name "user" needs 5 with its NUL. Both counts are checked before anything is copied, and
    // a caller with too little room is told both sizes at once.
    if (*cchDomain < kDomainChars || *cchName < 5) {
        *cchDomain = kDomainChars;
        *cchName = 5;
        ::SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    // The check above guarantees that both copies fit.
    lstrcpyW(domain, kDomain);
    lstrcpyW(name, L"user");
    *use = SidTypeUser;
    return TRUE;
}

TEST(AccountPickerPath, TheLookupGrowsToTheSizesTheSystemReports)
{
    // Lasts for this test only, so the table test above uses the system's own lookup.
    testbed::ImportPatch lookup(::GetModuleHandleA(nullptr), "advapi32.dll", "LookupAccountSidW",
                                reinterpret_cast<const void*>(&LongDomainLookup));
    ASSERT_TRUE(lookup.active());
    std::wstring account;
    // The replacement ignores the SID, but the path must still be well formed to get as far as the
    // lookup. Success shows that the call was repeated with at least 34 characters for the domain.
    EXPECT_EQ(AccountFromSidPath(L"LDAP://<SID=010100000000000512000000>", nullptr, account), 0u);
    // The name is complete, so the result was taken from the second call and not cut to the first
    // buffer.
    EXPECT_EQ(account, L"A-DOMAIN-NAME-LONGER-THAN-SIXTEEN\\user");
}

} // namespace
