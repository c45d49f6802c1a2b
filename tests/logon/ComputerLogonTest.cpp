// Other credentials for a computer, at the module's import boundary: the
// connection to the computer's IPC$ share (recorded, never made: Wine has no
// network) and every service manager opened after it, each with its
// computer; the host's password store as a callback of the test's own.
#include "config/PluginConfig.h"
#include "service/ComputerLogon.h"
#include "service/ServiceManager.h"
#include "support/ImportPatch.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <winnetwk.h>

#include <map>
#include <string>
#include <vector>

namespace {

std::vector<std::wstring> g_events; // in call order
std::map<std::wstring, std::wstring> g_store;
testbed::ImportPatch* g_pOpen = nullptr;
int g_nPrompts = 0;

std::wstring Text(const wchar_t* text) { return text ? text : L"(null)"; }

DWORD WINAPI AddConnection(LPNETRESOURCEW resource, LPCWSTR password, LPCWSTR user, DWORD)
{
    g_events.push_back(L"connect " + Text(resource->lpRemoteName) + L" " + Text(user) + L" " + Text(password));
    return NO_ERROR;
}

DWORD WINAPI CancelConnection(LPCWSTR name, DWORD, BOOL)
{
    g_events.push_back(L"drop " + Text(name));
    return NO_ERROR;
}

SC_HANDLE WINAPI OpenManager(LPCWSTR machine, LPCWSTR database, DWORD access)
{
    g_events.push_back(L"open " + Text(machine));
    return g_pOpen->original<decltype(&::OpenSCManagerW)>()(machine, database, access);
}

int __stdcall Store(int nCryptoNr, int nMode, WCHAR* pszConnection, WCHAR* pszPassword, int nMaxLen)
{
    const std::wstring name = Text(pszConnection);
    g_events.push_back(L"store " + std::to_wstring(nCryptoNr) + L" " + std::to_wstring(nMode) + L" " + name);
    switch (nMode) {
    case corvel::kCryptSavePassword:
        g_store[name] = pszPassword;
        return corvel::kCryptOk;
    case corvel::kCryptLoadPassword:
    case corvel::kCryptLoadPasswordNoUi:
        if (!g_store.count(name))
            return 2;
        ::lstrcpynW(pszPassword, g_store[name].c_str(), nMaxLen);
        return corvel::kCryptOk;
    case corvel::kCryptDeletePassword:
        g_store.erase(name);
        return corvel::kCryptOk;
    default:
        return 2;
    }
}

bool Prompt(const wchar_t*, const wchar_t*, wchar_t* szPassword)
{
    ++g_nPrompts;
    ::lstrcpynW(szPassword, L"typed-once", corvel::kMaxPasswordChars);
    return true;
}

// Opens and closes a session, as every action does.
void OpenOn(const wchar_t* pszComputer)
{
    CManagerSession session(pszComputer, SC_MANAGER_CONNECT);
}

void ForgetRemoved(const wchar_t* pszName) { corvel::ForgetLogon(pszName); }

class ComputerLogonTest : public testing::Test {
protected:
    void SetUp() override
    {
        HMODULE self = ::GetModuleHandleW(nullptr);
        m_add = std::make_unique<testbed::ImportPatch>(self, "mpr.dll", "WNetAddConnection2W",
                                                       reinterpret_cast<const void*>(&AddConnection));
        m_cancel = std::make_unique<testbed::ImportPatch>(self, "mpr.dll", "WNetCancelConnection2W",
                                                          reinterpret_cast<const void*>(&CancelConnection));
        m_open = std::make_unique<testbed::ImportPatch>(self, "advapi32.dll", "OpenSCManagerW",
                                                        reinterpret_cast<const void*>(&OpenManager));
        g_pOpen = m_open.get();
        ASSERT_TRUE(m_add->active() && m_cancel->active() && m_open->active());
        g_events.clear();
        g_store.clear();
        g_nPrompts = 0;
        corvel::SetPasswordPrompt(Prompt);
        m_config.m_pOnComputerRemoved = ForgetRemoved;
        for (const wchar_t* name : {L"SERVER1", L"SERVER2", L"SERVER3"})
            m_config.AddComputer(name);
    }
    void TearDown() override
    {
        for (const wchar_t* name : {L"SERVER1", L"SERVER2", L"SERVER3"})
            corvel::ForgetLogon(name);
        corvel::SetLogonStoreW(nullptr, 0);
        corvel::SetPasswordPrompt(nullptr);
        g_pOpen = nullptr;
    }

    std::unique_ptr<testbed::ImportPatch> m_add, m_cancel, m_open;
    CPluginConfig m_config; // never saved but by the test itself
};

TEST_F(ComputerLogonTest, TheCredentialsReachTheConnectionOfThatComputerOnlyOnceAndBeforeItsManager)
{
    corvel::SetLogonStoreW(Store, 7);
    ASSERT_TRUE(corvel::RememberLogon(L"SERVER1", L"CORP\\admin", L"pa55 w\u00f6rd"));
    OpenOn(L"SERVER1");
    OpenOn(L"SERVER2");
    OpenOn(L"SERVER1");
    OpenOn(nullptr);
    const std::vector<std::wstring> expected = {
        L"store 7 1 SERVER1",
        L"store 7 2 SERVER1",
        L"connect \\\\SERVER1\\IPC$ CORP\\admin pa55 w\u00f6rd",
        L"open SERVER1",
        L"open SERVER2",
        L"open SERVER1",
        L"open (null)",
    };
    EXPECT_EQ(g_events, expected);
    EXPECT_EQ(g_nPrompts, 0);
}

TEST_F(ComputerLogonTest, TheUserNameIsSavedWithTheComputerAndThePasswordNowhereInTheSettings)
{
    corvel::SetLogonStoreW(Store, 1);
    ASSERT_TRUE(corvel::RememberLogon(L"SERVER2", L"ops", L"Secret-42"));
    m_config.SetComputerUser(L"SERVER2", L"ops");
    testbed::TempFolder folder;
    ASSERT_TRUE(folder.valid());
    const std::string file = folder.File("corvel.cfg");
    std::wstring wide(file.begin(), file.end());
    ASSERT_TRUE(m_config.SaveTo(wide));
    const std::string bytes = testbed::ReadFileBytes(file);
    EXPECT_NE(bytes.find("user=\"ops\""), std::string::npos) << bytes;
    EXPECT_EQ(bytes.find("Secret-42"), std::string::npos) << bytes;
    EXPECT_EQ(g_store[L"SERVER2"], L"Secret-42");

    CPluginConfig read;
    ASSERT_TRUE(read.LoadFrom(wide));
    EXPECT_EQ(read.ComputerUser(L"SERVER2"), L"ops");
    EXPECT_EQ(read.ComputerUser(L"SERVER1"), L"");
    EXPECT_EQ(read.m_Computers, m_config.m_Computers);
}

TEST_F(ComputerLogonTest, ARemovedComputerDropsItsConnectionAndItsStoredPassword)
{
    corvel::SetLogonStoreW(Store, 3);
    ASSERT_TRUE(corvel::RememberLogon(L"SERVER1", L"admin", L"one"));
    ASSERT_TRUE(corvel::RememberLogon(L"SERVER2", L"admin", L"two"));
    OpenOn(L"SERVER1");
    OpenOn(L"SERVER2");
    g_events.clear();
    m_config.RemoveComputer(L"SERVER1");
    const std::vector<std::wstring> expected = {L"drop \\\\SERVER1\\IPC$", L"store 3 6 SERVER1"};
    EXPECT_EQ(g_events, expected);
    EXPECT_EQ(g_store.count(L"SERVER1"), 0u);
    EXPECT_EQ(g_store.count(L"SERVER2"), 1u);

    // Named again, it is opened under the current user's own logon.
    g_events.clear();
    OpenOn(L"SERVER1");
    EXPECT_EQ(g_events, std::vector<std::wstring>{L"open SERVER1"});

    // The unload notice drops what is left.
    g_events.clear();
    corvel::DropAllLogons();
    EXPECT_EQ(g_events, std::vector<std::wstring>{L"drop \\\\SERVER2\\IPC$"});
}

TEST_F(ComputerLogonTest, WithoutAStoreThePasswordIsAskedOncePerSession)
{
    // A user name from the settings, no password anywhere yet.
    corvel::SetLogonUser(L"SERVER3", L"bob");
    OpenOn(L"SERVER3");
    OpenOn(L"SERVER3");
    EXPECT_EQ(g_nPrompts, 1);
    std::vector<std::wstring> expected = {L"connect \\\\SERVER3\\IPC$ bob typed-once", L"open SERVER3",
                                          L"open SERVER3"};
    EXPECT_EQ(g_events, expected);

    // Typed in the dialog: kept for the session, nothing asked.
    g_events.clear();
    ASSERT_TRUE(corvel::RememberLogon(L"SERVER2", L"eve", L"from-dialog"));
    OpenOn(L"SERVER2");
    EXPECT_EQ(g_nPrompts, 1);
    expected = {L"connect \\\\SERVER2\\IPC$ eve from-dialog", L"open SERVER2"};
    EXPECT_EQ(g_events, expected);

    // The unload notice ends the session: the next one asks again.
    corvel::DropAllLogons();
    g_events.clear();
    OpenOn(L"SERVER3");
    EXPECT_EQ(g_nPrompts, 2);
    expected = {L"connect \\\\SERVER3\\IPC$ bob typed-once", L"open SERVER3"};
    EXPECT_EQ(g_events, expected);
}

} // namespace
