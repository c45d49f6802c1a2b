// Accounts without passwords and the preshutdown time, in the wrapper's own
// code linked into the test: what reaches the service manager is read at the
// module's imports (Wine stores any account; logging on needs Windows; Wine
// grants every right, so the refusal of the right to change the
// configuration is injected).
#include "CommandRun.h"
#include "RunwrapFixture.h"
#include "runwrap/Commands.h"
#include "runwrap/Preshutdown.h"
#include "support/ImportPatch.h"

#include <gtest/gtest.h>

#include <optional>

namespace wraptest {
namespace {

struct Passed {
    std::optional<std::wstring> account; // null: none passed
    bool bNullPassword = false;
    int nCalls = 0;
};
Passed g_passed;
// Set while the patches that use them are active.
const testbed::ImportPatch* g_pCreate = nullptr;
const testbed::ImportPatch* g_pChange = nullptr;

void Record(LPCWSTR account, LPCWSTR password)
{
    ++g_passed.nCalls;
    g_passed.account = account ? std::optional<std::wstring>(account) : std::nullopt;
    g_passed.bNullPassword = password == nullptr;
}

SC_HANDLE WINAPI RecordCreate(SC_HANDLE manager, LPCWSTR name, LPCWSTR display, DWORD access, DWORD type,
                              DWORD start, DWORD error, LPCWSTR path, LPCWSTR group, LPDWORD tag, LPCWSTR depends,
                              LPCWSTR account, LPCWSTR password)
{
    Record(account, password);
    return g_pCreate->original<decltype(&::CreateServiceW)>()(manager, name, display, access, type, start, error, path,
                                                              group, tag, depends, account, password);
}

BOOL WINAPI RecordChange(SC_HANDLE service, DWORD type, DWORD start, DWORD error, LPCWSTR path, LPCWSTR group,
                         LPDWORD tag, LPCWSTR depends, LPCWSTR account, LPCWSTR password, LPCWSTR display)
{
    Record(account, password);
    return g_pChange->original<decltype(&::ChangeServiceConfigW)>()(service, type, start, error, path, group, tag,
                                                                    depends, account, password, display);
}

std::wstring AccountOf(const std::string& name)
{
    corvel::UniqueScHandle manager(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
    corvel::UniqueScHandle service(::OpenServiceW(manager.get(), W(name).c_str(), SERVICE_QUERY_CONFIG));
    std::vector<BYTE> buffer(8192);
    DWORD needed = 0;
    auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGW*>(buffer.data());
    if (!service || !::QueryServiceConfigW(service.get(), config, static_cast<DWORD>(buffer.size()), &needed))
        return L"(unreadable)";
    return config->lpServiceStartName ? config->lpServiceStartName : L"";
}

// A virtual account through install, a group managed service account
// through set ObjectName: each reaches the service manager with a null
// password, never as LocalSystem; a password given with one is refused.
TEST_F(Runwrap, ManagedAndVirtualAccountsAreRegisteredWithANullPassword)
{
    using corvel::runwrap::RunCommand;
    const HMODULE self = ::GetModuleHandleW(nullptr);
    testbed::ImportPatch create(self, "advapi32.dll", "CreateServiceW", reinterpret_cast<const void*>(RecordCreate));
    testbed::ImportPatch change(self, "advapi32.dll", "ChangeServiceConfigW",
                                reinterpret_cast<const void*>(RecordChange));
    ASSERT_TRUE(create.active() && change.active());
    g_pCreate = &create;
    g_pChange = &change;
    const std::string name = UniqueServiceName();
    const std::wstring wname = W(name), app = W(TestApp());

    g_passed = {};
    ASSERT_EQ(RunCommand({L"install", L"--account", L"NT SERVICE\\" + wname, wname, app}), 0u);
    WrappedService cleanup(name);
    EXPECT_EQ(g_passed.nCalls, 1);
    EXPECT_EQ(g_passed.account.value_or(L"(none)"), L"NT SERVICE\\" + wname);
    EXPECT_TRUE(g_passed.bNullPassword);
    EXPECT_EQ(AccountOf(name), L"NT SERVICE\\" + wname);

    struct AccountCase {
        std::vector<std::wstring> words; // after set NAME ObjectName
        DWORD dwExit;
        bool bNullPassword;
    };
    const AccountCase cases[] = {
        {{L"CORVEL\\gmsa$"}, 0, true},
        {{L"NT SERVICE\\Other"}, 0, true},
        {{L"CORVEL\\gmsa$", L"secret"}, ERROR_INVALID_PARAMETER, false},
        {{L"NT AUTHORITY\\LocalService"}, 0, false},
        {{L".\\someone", L"secret"}, 0, false},
    };
    for (const AccountCase& c : cases) {
        SCOPED_TRACE(U8(c.words[0]));
        const std::wstring before = AccountOf(name);
        g_passed = {};
        std::vector<std::wstring> args = {L"set", wname, L"ObjectName"};
        args.insert(args.end(), c.words.begin(), c.words.end());
        EXPECT_EQ(RunCommand(args), c.dwExit);
        if (c.dwExit) {
            EXPECT_EQ(g_passed.nCalls, 0);
            EXPECT_EQ(AccountOf(name), before);
            continue;
        }
        EXPECT_EQ(g_passed.account.value_or(L"(none)"), c.words[0]);
        EXPECT_EQ(g_passed.bNullPassword, c.bNullPassword);
        EXPECT_EQ(AccountOf(name), c.words[0]);
    }

    // The dump asks for no password where the account takes none.
    ASSERT_EQ(RunCommand({L"set", wname, L"ObjectName", L"CORVEL\\gmsa$"}), 0u);
    CommandResult dump = RunRunwrap(m_folder, "dump " + name);
    EXPECT_NE(dump.strOut.find(" ObjectName CORVEL\\gmsa$\r\n"), std::string::npos) << dump.strOut;
    EXPECT_EQ(dump.strOut.find("rem "), std::string::npos) << dump.strOut;
}

// The service's start reads its preshutdown time and writes it only where
// it differs and the right is there; it accepts preshutdown either way.
struct PreshutdownCalls {
    int nChanges = 0;
    bool bRefuseChangeConfig = false;
};
PreshutdownCalls g_calls;
const testbed::ImportPatch* g_pOpen = nullptr;
const testbed::ImportPatch* g_pChange2 = nullptr;

SC_HANDLE WINAPI OpenWithoutChangeRight(SC_HANDLE manager, LPCWSTR name, DWORD access)
{
    if (g_calls.bRefuseChangeConfig && (access & SERVICE_CHANGE_CONFIG)) {
        ::SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    return g_pOpen->original<decltype(&::OpenServiceW)>()(manager, name, access);
}

BOOL WINAPI CountChange2(SC_HANDLE service, DWORD level, LPVOID info)
{
    ++g_calls.nChanges;
    return g_pChange2->original<decltype(&::ChangeServiceConfig2W)>()(service, level, info);
}

DWORD PreshutdownOf(const std::string& name)
{
    corvel::UniqueScHandle manager(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
    corvel::UniqueScHandle service(::OpenServiceW(manager.get(), W(name).c_str(), SERVICE_QUERY_CONFIG));
    DWORD info = 0, needed = 0;
    return service && ::QueryServiceConfig2W(service.get(), 7, reinterpret_cast<BYTE*>(&info), sizeof(info), &needed)
               ? info
               : 0;
}

TEST_F(Runwrap, TheStartWritesThePreshutdownTimeOnlyWhereItDiffersAndTheRightIsThere)
{
    const std::string name = UniqueServiceName();
    ASSERT_EQ(RunRunwrap(m_folder, "install " + name + " " + Quoted(TestApp())).dwExit, 0u);
    WrappedService cleanup(name);
    // Install set it, where the rights are.
    const DWORD defaultTime = corvel::runwrap::PreshutdownTimeFor(5000);
    ASSERT_EQ(PreshutdownOf(name), defaultTime);
    ASSERT_EQ(RunRunwrap(m_folder, "set " + name + " AppStopMs 700").dwExit, 0u);
    EXPECT_EQ(PreshutdownOf(name), corvel::runwrap::PreshutdownTimeFor(700));
    ASSERT_EQ(RunRunwrap(m_folder, "reset " + name + " AppStopMs").dwExit, 0u);
    EXPECT_EQ(PreshutdownOf(name), defaultTime);

    const HMODULE self = ::GetModuleHandleW(nullptr);
    testbed::ImportPatch open(self, "advapi32.dll", "OpenServiceW", reinterpret_cast<const void*>(OpenWithoutChangeRight));
    testbed::ImportPatch change(self, "advapi32.dll", "ChangeServiceConfig2W", reinterpret_cast<const void*>(CountChange2));
    ASSERT_TRUE(open.active() && change.active());
    g_pOpen = &open;
    g_pChange2 = &change;
    const std::wstring wname = W(name);
    struct Case {
        const char* pszWhat;
        DWORD dwWanted;
        bool bRefuse;
        int nChanges;
        DWORD dwAfter;
    };
    const Case cases[] = {
        {"the same time: nothing written", defaultTime, false, 0, defaultTime},
        {"another time without the right: accepted, nothing written", 9999, true, 0, defaultTime},
        {"another time with the right: written", 9999, false, 1, 9999},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        g_calls = {0, c.bRefuse};
        EXPECT_TRUE(corvel::runwrap::EnsurePreshutdownTime(wname, c.dwWanted));
        EXPECT_EQ(g_calls.nChanges, c.nChanges);
        g_calls.bRefuseChangeConfig = false;
        EXPECT_EQ(PreshutdownOf(name), c.dwAfter);
    }
}

} // namespace
} // namespace wraptest
