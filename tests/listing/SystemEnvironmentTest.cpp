// The system environment that service command lines are expanded with, read
// from the registry of the service's own computer. Wine connects to no other
// computer's registry: the remote one is a key of this registry, handed out
// at the import boundary.
#include "plugin/SystemEnvironment.h"
#include "support/ImportPatch.h"

#include <shlwapi.h>

#include <gtest/gtest.h>

#include <string>

using corvel::ComputerEnvironment;

namespace {

// Keeps one byte of each wide character, so text outside ASCII does not survive. The strings
// expected below are plain ASCII.
std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

constexpr wchar_t kFakeMachine[] = L"Software\\CorvelTest\\RemoteMachine";
// The name given to the last FakeConnect call. SetUp empties it, so a test does not see the call
// of an earlier one.
std::wstring g_connectedTo;
// Any value but ERROR_SUCCESS makes FakeConnect fail with it. SetUp resets it, so a test has to
// set it in its own body.
LONG g_connectError = ERROR_SUCCESS;

// Has the signature and calling convention of RegConnectRegistryW, because callers reach it
// through that function's import entry. On success the result is a real open key.
LONG WINAPI FakeConnect(LPCWSTR machine, HKEY key, PHKEY result)
{
    // Recorded before either refusal below, so the name can be checked even when the connection
    // fails.
    g_connectedTo = machine ? machine : L"(local)";
    if (g_connectError != ERROR_SUCCESS)
        return g_connectError;
    // The fake key holds the contents of HKEY_LOCAL_MACHINE alone, so a request for another root
    // is refused instead of being answered from the wrong tree.
    if (key != HKEY_LOCAL_MACHINE)
        return ERROR_INVALID_PARAMETER;
    // The key handed out takes the place of the remote root: a path such as SOFTWARE\Microsoft
    // opened below it lands under kFakeMachine in HKCU.
    return ::RegOpenKeyExW(HKEY_CURRENT_USER, kFakeMachine, 0, KEY_READ, result);
}

void SetText(HKEY root, const wchar_t* path, const wchar_t* name, DWORD type, const std::wstring& value)
{
    HKEY key = nullptr;
    ASSERT_EQ(::RegCreateKeyExW(root, path, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr), ERROR_SUCCESS);
    // The registry counts bytes and the terminator belongs to the value: "%SystemRoot%" has 12
    // characters, so (12 + 1) * 2 = 26 bytes are written.
    ASSERT_EQ(::RegSetValueExW(key, name, 0, type, reinterpret_cast<const BYTE*>(value.c_str()),
                               static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
    ::RegCloseKey(key);
}

// A computer's registry under HKCU: its Windows folder on D:, and a Path
// and a variable that refer to it.
class RemoteSystemEnvironment : public ::testing::Test {
protected:
    // Starts by deleting the key, so values left by an interrupted run cannot mix with those
    // written here.
    void SetUp() override
    {
        ::SHDeleteKeyW(HKEY_CURRENT_USER, kFakeMachine);
        const std::wstring root(kFakeMachine);
        const std::wstring version = root + L"\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
        const std::wstring environment = root + L"\\SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";
        // The trailing backslash is there to be removed: the test expects "D:\WinNT", which keeps
        // "%SystemRoot%\system32" from getting two backslashes in a row.
        SetText(HKEY_CURRENT_USER, version.c_str(), L"SystemRoot", REG_SZ, L"D:\\WinNT\\");
        SetText(HKEY_CURRENT_USER, environment.c_str(), L"Path", REG_EXPAND_SZ,
                L"%SystemRoot%\\system32;%SystemRoot%;D:\\Tools");
        // A variable that consists of nothing but a reference, expected to come out as "D:\WinNT".
        SetText(HKEY_CURRENT_USER, environment.c_str(), L"windir", REG_EXPAND_SZ, L"%SystemRoot%");
        SetText(HKEY_CURRENT_USER, environment.c_str(), L"AppHome", REG_SZ, L"E:\\Apps");
        // A value of the key may not replace what the system sets itself.
        SetText(HKEY_CURRENT_USER, environment.c_str(), L"SystemRoot", REG_SZ, L"Z:\\Wrong");
        g_connectError = ERROR_SUCCESS;
        g_connectedTo.clear();
    }
    // Runs after a failed assertion too, so the fake computer does not stay in the user's
    // registry.
    void TearDown() override { ::SHDeleteKeyW(HKEY_CURRENT_USER, kFakeMachine); }
};

} // namespace

TEST(SystemEnvironment, LocalValuesAreThoseOfThisComputer)
{
    ComputerEnvironment environment;
    // A null computer name asks for this computer, so no connection and no import patch are
    // needed.
    ASSERT_EQ(corvel::ReadSystemEnvironment(nullptr, environment), 0u);
    wchar_t windows[MAX_PATH];
    ASSERT_NE(::GetSystemWindowsDirectoryW(windows, MAX_PATH), 0u);
    // Compared without regard to case, as Windows paths are: the two sources may spell the folder
    // differently.
    EXPECT_EQ(::lstrcmpiW(environment.systemRoot.c_str(), windows), 0)
        << Narrow(environment.systemRoot) << " against " << Narrow(windows);
    const std::wstring* path = environment.Find(L"PATH");
    ASSERT_NE(path, nullptr);
    // A percent sign left in the path would mean that a reference was not expanded.
    EXPECT_EQ(path->find(L'%'), std::wstring::npos) << Narrow(*path);
    ASSERT_NE(environment.Find(L"SystemDrive"), nullptr);
    // The drive is the first two characters of the folder, for example "C:" from "C:\Windows".
    EXPECT_EQ(*environment.Find(L"SystemDrive"), environment.systemRoot.substr(0, 2));
}

TEST_F(RemoteSystemEnvironment, ValuesComeFromTheComputersOwnRegistry)
{
    // A null module name means the test program itself, so the patch catches calls from code
    // linked into it. It has to be in place before the environment is read.
    testbed::ImportPatch patch(::GetModuleHandleW(nullptr), "advapi32.dll", "RegConnectRegistryW",
                               reinterpret_cast<const void*>(&FakeConnect));
    // Without the patch the next call would try to reach a real computer named SERVER1.
    ASSERT_TRUE(patch.active());
    ComputerEnvironment environment;
    ASSERT_EQ(corvel::ReadSystemEnvironment(L"\\\\SERVER1", environment), 0u);
    EXPECT_EQ(Narrow(g_connectedTo), "\\\\SERVER1");
    EXPECT_EQ(Narrow(environment.systemRoot), "D:\\WinNT");
    // SystemRoot must be D:\WinNT and not the Z:\Wrong of the Environment key. AppHome is asked
    // for as "apphome" to show that names are found whatever their case.
    const struct {
        const wchar_t* name;
        const char* value;
    } kExpected[] = {
        {L"SystemRoot", "D:\\WinNT"},
        {L"SystemDrive", "D:"},
        {L"windir", "D:\\WinNT"},
        {L"Path", "D:\\WinNT\\system32;D:\\WinNT;D:\\Tools"},
        {L"apphome", "E:\\Apps"},
    };
    for (const auto& e : kExpected) {
        SCOPED_TRACE(Narrow(e.name));
        const std::wstring* value = environment.Find(e.name);
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(Narrow(*value), e.value);
    }
    // A command line of that computer resolves on its own Windows folder.
    std::wstring asked;
    // The callback accepts whatever path it is offered and remembers it, so no D: drive is needed.
    // The arguments "-k x" must not be part of that path.
    corvel::ResolveImagePath(L"%SystemRoot%\\System32\\svchost.exe -k x", environment, [&](const std::wstring& p) {
        asked = p;
        return true;
    });
    EXPECT_EQ(Narrow(asked), "D:\\WinNT\\System32\\svchost.exe");
}

TEST_F(RemoteSystemEnvironment, AnUnreachableRegistryIsAnError)
{
    testbed::ImportPatch patch(::GetModuleHandleW(nullptr), "advapi32.dll", "RegConnectRegistryW",
                               reinterpret_cast<const void*>(&FakeConnect));
    ASSERT_TRUE(patch.active());
    // Set here because SetUp has already put it back to success.
    g_connectError = ERROR_BAD_NETPATH;
    ComputerEnvironment environment;
    // The Win32 code comes back in HRESULT form: ERROR_BAD_NETPATH is 53, or 0x35, giving
    // 0x80070035.
    EXPECT_EQ(corvel::ReadSystemEnvironment(L"SERVER1", environment), 0x80070000u | ERROR_BAD_NETPATH);
    // A failed read leaves the result empty, so a command line cannot be expanded with this
    // computer's values by mistake.
    EXPECT_TRUE(environment.systemRoot.empty());
    EXPECT_TRUE(environment.variables.empty());
}
