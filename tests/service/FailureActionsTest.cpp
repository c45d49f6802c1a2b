// Failure actions, the flag for stops with errors and delayed automatic start
// of real services, the settings answered by the store Wine lacks (the
// rights each call needs, the shutdown privilege for a restart of the
// computer), and what Wine itself answers without the store.
#include "ServiceProbe.h"
#include "service/DelayedStart.h"
#include "service/FailureActions.h"
#include "support/ServiceSettingsStore.h"
#include "support/TestService.h"

#include <gtest/gtest.h>

using corvel::FailureActionsConfig;
using testbed::ServiceSettingsStore;
using testbed::TestService;

namespace {

// ERROR_ACCESS_DENIED, 5, in HRESULT form.
constexpr DWORD kDenied = 0x80070005u;

// Turns the shutdown privilege off in the process token, as it is for a
// program that did not ask for it.
void DisableShutdownPrivilege()
{
    HANDLE token = nullptr;
    ASSERT_TRUE(::OpenProcessToken(::GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token));
    TOKEN_PRIVILEGES off{};
    off.PrivilegeCount = 1;
    ASSERT_TRUE(::LookupPrivilegeValueA(nullptr, "SeShutdownPrivilege", &off.Privileges[0].Luid));
    // Zero attributes disable the privilege but leave it in the token, so it can be enabled again
    // when a change needs it. Removing it could not be undone for this process.
    off.Privileges[0].Attributes = 0;
    ::AdjustTokenPrivileges(token, FALSE, &off, 0, nullptr, nullptr);
    ::CloseHandle(token);
    // AdjustTokenPrivileges can report success without having adjusted what was asked, so the
    // resulting state is checked and not the return value.
    ASSERT_FALSE(testbed::ShutdownPrivilegeEnabled());
}

class FailureActionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Without an active store the calls would be answered by Wine, which lacks these settings,
        // and the tests would prove nothing about them.
        ASSERT_TRUE(m_Service.valid());
        ASSERT_TRUE(m_Store.active());
        DisableShutdownPrivilege();
    }

    DWORD Query(FailureActionsConfig& config)
    {
        return corvel::QueryFailureActions(m_Manager.get(), m_Service.WName().c_str(), config);
    }
    // Passes the configuration as it was read and as it should be. The difference between the two
    // decides what is written, so a test controls the writes through both arguments.
    DWORD Change(const FailureActionsConfig& before, const FailureActionsConfig& after)
    {
        return corvel::ChangeFailureActions(m_Manager.get(), m_Service.WName().c_str(), before, after);
    }

    // Members are built in this order and destroyed in reverse: the manager handle is closed
    // first, then the store goes, and the service itself is last.
    TestService m_Service{"", "recovery"};
    ServiceSettingsStore m_Store;
    corvel::UniqueScHandle m_Manager = svcprobe::OpenManager();
};

TEST_F(FailureActionsTest, EachActionAndDelayIsWrittenAndReadBack)
{
    struct Case {
        const char* what;
        // The reset period is in seconds and the delays of the actions are in milliseconds: 86400
        // is one day, 60000 one minute.
        DWORD resetPeriod;
        std::vector<SC_ACTION> actions;
        const wchar_t* message;
        std::wstring command;
    } cases[] = {
        {"restart the service", 86400, {{SC_ACTION_RESTART, 60000}}, L"", L""},
        {"all four kinds, each its own delay",
         3 * 86400,
         {{SC_ACTION_NONE, 0}, {SC_ACTION_RESTART, 120000}, {SC_ACTION_RUN_COMMAND, 5000}, {SC_ACTION_REBOOT, 180000}},
         L"Перезагрузка: служба упала",
         L"\"C:\\Program Files\\fix.exe\" /quiet /fail=%1%"},
        {"a reset period of hours, never reset", INFINITE, {{SC_ACTION_REBOOT, 1}}, L"Going down", L""},
        // Longer than any first guess of the block.
        {"a long command", 7200, {{SC_ACTION_RUN_COMMAND, 0}}, L"", std::wstring(3000, L'x')},
        {"no actions at all", 0, {}, L"", L""},
    };
    // The cases run on one service, each starting from what the previous one stored. So the last
    // case also shows that an action, and a command of 3000 characters, can be cleared again.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FailureActionsConfig before;
        ASSERT_EQ(Query(before), 0u);
        // Starting from a copy leaves the fields this case does not set, such as the flag for
        // stops with errors, equal on both sides.
        FailureActionsConfig after = before;
        after.dwResetPeriod = c.resetPeriod;
        after.actions = c.actions;
        after.strRebootMessage = c.message;
        after.strCommand = c.command;
        ASSERT_EQ(Change(before, after), 0u);
        // A fresh object, so that nothing left over from the values just written can pass for
        // values read.
        FailureActionsConfig read;
        ASSERT_EQ(Query(read), 0u);
        EXPECT_EQ(read.dwResetPeriod, c.resetPeriod);
        EXPECT_TRUE(corvel::SameActions(read.actions, c.actions));
        EXPECT_EQ(read.strRebootMessage, c.message);
        EXPECT_EQ(read.strCommand, c.command);
        // The privilege was on for the call only.
        EXPECT_FALSE(testbed::ShutdownPrivilegeEnabled());
    }
}

TEST_F(FailureActionsTest, WhatDidNotChangeIsNotWritten)
{
    testbed::StoredSettings stored;
    stored.resetPeriod = 3600;
    stored.actions = {{SC_ACTION_RESTART, 90000}, {SC_ACTION_RUN_COMMAND, 7000}};
    stored.hasRebootMessage = true;
    stored.rebootMessage = L"kept";
    stored.hasCommand = true;
    stored.command = L"C:\\kept.cmd";
    // Settings placed this way are not listed by Changes(), so the list holds only what the code
    // under test writes.
    m_Store.Set(m_Service.Name(), stored);
    FailureActionsConfig read;
    ASSERT_EQ(Query(read), 0u);

    ASSERT_EQ(Change(read, read), 0u);
    EXPECT_TRUE(m_Store.Changes().empty()) << "an unchanged configuration was written";

    // Only the command: the actions and the message are left to the service.
    FailureActionsConfig command = read;
    // This change and the next both start from the first reading. The second therefore still
    // carries the old command on both sides, where it counts as unchanged, and must not put
    // C:\kept.cmd back over the new one.
    command.strCommand = L"C:\\new.cmd";
    ASSERT_EQ(Change(read, command), 0u);
    // Only the reset period: the actions go with it, exactly as read.
    FailureActionsConfig period = read;
    // Windows ignores the reset period when no action array is passed, so changing the period
    // alone still means sending the actions along.
    period.dwResetPeriod = 7200;
    ASSERT_EQ(Change(read, period), 0u);
    std::vector<testbed::SettingsChange> changes = m_Store.Changes();
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_TRUE(changes[0].commandPassed && !changes[0].rebootMessagePassed && !changes[0].actionsPassed);
    EXPECT_TRUE(changes[1].actionsPassed && !changes[1].rebootMessagePassed && !changes[1].commandPassed);
    testbed::StoredSettings now = m_Store.Get(m_Service.Name());
    EXPECT_EQ(now.resetPeriod, 7200u);
    EXPECT_TRUE(corvel::SameActions(now.actions, stored.actions));
    EXPECT_EQ(now.rebootMessage, L"kept");
    EXPECT_EQ(now.command, L"C:\\new.cmd");
}

TEST_F(FailureActionsTest, EachCallAsksForTheRightsTheSystemRequires)
{
    // Read while the rights are still complete; the same starting point then serves each case
    // below.
    FailureActionsConfig before;
    ASSERT_EQ(Query(before), 0u);
    // A service whose security grants changing but not starting it.
    m_Store.Grant(m_Service.Name(), SERVICE_QUERY_CONFIG | SERVICE_QUERY_STATUS | SERVICE_CHANGE_CONFIG);
    struct Case {
        const char* what;
        SC_ACTION_TYPE type;
        DWORD expected;
    } cases[] = {
        {"run a program needs no start right", SC_ACTION_RUN_COMMAND, 0},
        {"restart the computer needs no start right", SC_ACTION_REBOOT, 0},
        {"restart the service needs the start right", SC_ACTION_RESTART, kDenied},
    };
    // The service must be opened with SERVICE_START only if a restart is among the actions. Asking
    // for it in each case would fail the first two, which this service's security allows. The
    // reboot also needs the shutdown privilege, which SetUp turned off and the change has to
    // enable.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FailureActionsConfig after = before;
        after.actions = {{c.type, 1000}};
        EXPECT_EQ(Change(before, after), c.expected);
    }
    // Only the query right: reading works, changing does not.
    m_Store.Grant(m_Service.Name(), SERVICE_QUERY_CONFIG);
    FailureActionsConfig read;
    EXPECT_EQ(Query(read), 0u);
    FailureActionsConfig after = read;
    after.strCommand = L"C:\\x.cmd";
    EXPECT_EQ(Change(read, after), kDenied);
    // The reverse holds too: the right to change does not include the right to read.
    m_Store.Grant(m_Service.Name(), SERVICE_CHANGE_CONFIG);
    EXPECT_EQ(Query(read), kDenied);
}

TEST_F(FailureActionsTest, TheStoreRefusesWhatWindowsRefuses)
{
    // The rules the tests of the pages rely on, called as the system's
    // functions directly.
    using Change2 = BOOL(WINAPI*)(SC_HANDLE, DWORD, void*);
    using Query2 = BOOL(WINAPI*)(SC_HANDLE, DWORD, BYTE*, DWORD, DWORD*);
    HMODULE advapi = ::GetModuleHandleA("advapi32.dll");
    auto change = reinterpret_cast<Change2>(::GetProcAddress(advapi, "ChangeServiceConfig2W"));
    auto query = reinterpret_cast<Query2>(::GetProcAddress(advapi, "QueryServiceConfig2W"));
    // Opened without SERVICE_START on purpose, so that the restart action below is refused.
    corvel::UniqueScHandle service(
        ::OpenServiceW(m_Manager.get(), m_Service.WName().c_str(), SERVICE_CHANGE_CONFIG | SERVICE_QUERY_CONFIG));
    ASSERT_TRUE(service);
    // Nothing here enables the shutdown privilege, as ChangeFailureActions would, so it is still
    // off from SetUp.
    SC_ACTION reboot{SC_ACTION_REBOOT, 0};
    SERVICE_FAILURE_ACTIONSW info{0, nullptr, nullptr, 1, &reboot};
    ::SetLastError(0xdeadbeef);
    // The last error was set to a value no call here gives, so the code compared next must come
    // from this call.
    EXPECT_FALSE(change(service.get(), SERVICE_CONFIG_FAILURE_ACTIONS, &info));
    EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED)) << "a reboot without the privilege";
    SC_ACTION restart{SC_ACTION_RESTART, 0};
    info.lpsaActions = &restart;
    ::SetLastError(0xdeadbeef);
    EXPECT_FALSE(change(service.get(), SERVICE_CONFIG_FAILURE_ACTIONS, &info));
    EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED)) << "a restart without SERVICE_START";

    wchar_t command[] = L"C:\\run.cmd";
    // With no action array the reset period and the actions stay as they are, so this write needs
    // neither the privilege nor the start right.
    SERVICE_FAILURE_ACTIONSW text{0, nullptr, command, 0, nullptr};
    ASSERT_TRUE(change(service.get(), SERVICE_CONFIG_FAILURE_ACTIONS, &text));
    DWORD needed = 0;
    BYTE small[8] = {};
    ::SetLastError(0xdeadbeef);
    EXPECT_FALSE(query(service.get(), SERVICE_CONFIG_FAILURE_ACTIONS, small, sizeof(small), &needed));
    EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    // The size covers the fixed structure and the one string present. The command has 10
    // characters and a terminator, 22 bytes, which makes 62 in a 64-bit build and 42 in a 32-bit
    // one. The unset message adds nothing.
    EXPECT_EQ(needed, sizeof(SERVICE_FAILURE_ACTIONSW) + sizeof(command));
}

TEST_F(FailureActionsTest, TheFlagForStopsWithErrorsIsSetAndCleared)
{
    FailureActionsConfig before;
    ASSERT_EQ(Query(before), 0u);
    ASSERT_TRUE(before.bHasNonCrashFlag);
    EXPECT_FALSE(before.bActionsOnNonCrash);
    // Setting comes before clearing because the flag starts off; in the other order the first pass
    // would change nothing.
    for (bool value : {true, false}) {
        FailureActionsConfig after = before;
        after.bActionsOnNonCrash = value;
        ASSERT_EQ(Change(before, after), 0u);
        FailureActionsConfig read;
        ASSERT_EQ(Query(read), 0u);
        EXPECT_EQ(read.bActionsOnNonCrash, value);
        // The actions were not touched for it.
        for (const testbed::SettingsChange& change : m_Store.Changes())
            EXPECT_NE(change.level, static_cast<DWORD>(SERVICE_CONFIG_FAILURE_ACTIONS));
        // The next pass compares with what is stored now. Against the first reading, clearing the
        // flag would look like no change and would not be written.
        before = read;
    }
}

TEST_F(FailureActionsTest, DelayedAutomaticStartIsSetAndCleared)
{
    ASSERT_TRUE(svcprobe::ReadConfig(m_Service.Name()).found);
    const std::wstring& name = m_Service.WName();
    for (bool value : {true, false}) {
        ASSERT_EQ(corvel::SetDelayedAutoStart(m_Manager.get(), name.c_str(), value), 0u);
        // Both outputs start at the opposite of what is expected, so a query that leaves them
        // untouched is noticed.
        bool supported = false, delayed = !value;
        ASSERT_EQ(corvel::QueryDelayedAutoStart(m_Manager.get(), name.c_str(), supported, delayed), 0u);
        EXPECT_TRUE(supported);
        EXPECT_EQ(delayed, value);
    }
    m_Store.Grant(m_Service.Name(), SERVICE_QUERY_CONFIG);
    EXPECT_EQ(corvel::SetDelayedAutoStart(m_Manager.get(), name.c_str(), true), kDenied);
}

// A system without the settings of Windows Vista: Wine itself (it refuses
// them), and the store answering as Windows XP does.
TEST(FailureActionsOlderSystem, TheFlagAndDelayedStartAreReportedAbsent)
{
    TestService service("", "olderos");
    ASSERT_TRUE(service.valid());
    const std::wstring& name = service.WName();
    corvel::UniqueScHandle manager = svcprobe::OpenManager();
    // A missing setting is an answer and not an error: the query returns 0 and has to clear both
    // outputs, which start as true.
    auto check = [&](const char* what) {
        SCOPED_TRACE(what);
        bool supported = true, delayed = true;
        EXPECT_EQ(corvel::QueryDelayedAutoStart(manager.get(), name.c_str(), supported, delayed), 0u);
        EXPECT_FALSE(supported);
        EXPECT_FALSE(delayed);
    };
    // Must run before the store below exists, while Wine still answers for itself.
    check("Wine");
    {
        ServiceSettingsStore xp(false);
        ASSERT_TRUE(xp.active());
        check("Windows XP");
        FailureActionsConfig read;
        ASSERT_EQ(corvel::QueryFailureActions(manager.get(), name.c_str(), read), 0u);
        EXPECT_FALSE(read.bHasNonCrashFlag);
        // The flag is not written where the system lacks it.
        FailureActionsConfig after = read;
        // The flag and the command change together. The call succeeds, and the single recorded
        // change, at the level of the failure actions, shows that the command went through and the
        // flag was left out.
        after.bActionsOnNonCrash = true;
        after.strCommand = L"C:\\x.cmd";
        EXPECT_EQ(corvel::ChangeFailureActions(manager.get(), name.c_str(), read, after), 0u);
        ASSERT_EQ(xp.Changes().size(), 1u);
        EXPECT_EQ(xp.Changes()[0].level, static_cast<DWORD>(SERVICE_CONFIG_FAILURE_ACTIONS));
    }
}

} // namespace
