// The system environment that service command lines are expanded with, read
// from the registry of the service's own computer. Wine connects to no other
// computer's registry: the remote one is a key of this registry, handed out
// at the import boundary.
#include "plugin/ListingReads.h"
#include "plugin/SystemEnvironment.h"
#include "support/ImportPatch.h"
#include "support/TempFolder.h"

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
    void SetUp() override
    {
        ::SHDeleteKeyW(HKEY_CURRENT_USER, kFakeMachine);
        const std::wstring root(kFakeMachine);
        const std::wstring version = root + L"\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
        const std::wstring environment = root + L"\\SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";
        SetText(HKEY_CURRENT_USER, version.c_str(), L"SystemRoot", REG_SZ, L"D:\\WinNT\\");
        SetText(HKEY_CURRENT_USER, environment.c_str(), L"Path", REG_EXPAND_SZ,
                L"%SystemRoot%\\system32;%SystemRoot%;D:\\Tools");
        SetText(HKEY_CURRENT_USER, environment.c_str(), L"windir", REG_EXPAND_SZ, L"%SystemRoot%");
        SetText(HKEY_CURRENT_USER, environment.c_str(), L"AppHome", REG_SZ, L"E:\\Apps");
        // A value of the key may not replace what the system sets itself.
        SetText(HKEY_CURRENT_USER, environment.c_str(), L"SystemRoot", REG_SZ, L"Z:\\Wrong");
        SetText(HKEY_CURRENT_USER, environment.c_str(), L"ProgramFiles", REG_SZ, L"Z:\\Wrong");
        // The folders of a 64-bit system on D:, as its registry holds them.
        const std::wstring folders = root + L"\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
        SetText(HKEY_CURRENT_USER, folders.c_str(), L"ProgramFilesDir", REG_SZ, L"D:\\Programs");
        SetText(HKEY_CURRENT_USER, folders.c_str(), L"ProgramFilesDir (x86)", REG_SZ, L"D:\\Programs (x86)");
        SetText(HKEY_CURRENT_USER, folders.c_str(), L"ProgramW6432Dir", REG_SZ, L"D:\\Programs");
        SetText(HKEY_CURRENT_USER, folders.c_str(), L"CommonFilesDir", REG_SZ, L"D:\\Programs\\Common");
        SetText(HKEY_CURRENT_USER, folders.c_str(), L"CommonFilesDir (x86)", REG_SZ, L"D:\\Programs (x86)\\Common");
        SetText(HKEY_CURRENT_USER, folders.c_str(), L"CommonW6432Dir", REG_SZ, L"D:\\Programs\\Common");
        const std::wstring profiles = root + L"\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList";
        SetText(HKEY_CURRENT_USER, profiles.c_str(), L"ProgramData", REG_EXPAND_SZ, L"%SystemDrive%\\Data");
        SetText(HKEY_CURRENT_USER, profiles.c_str(), L"Public", REG_EXPAND_SZ, L"%SystemDrive%\\Users\\Public");
        SetText(HKEY_CURRENT_USER,
                (root + L"\\SYSTEM\\CurrentControlSet\\Control\\ComputerName\\ComputerName").c_str(),
                L"ComputerName", REG_SZ, L"SERVER1");
        g_connectError = ERROR_SUCCESS;
        g_connectedTo.clear();
    }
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
    testbed::ImportPatch patch(::GetModuleHandleW(nullptr), "advapi32.dll", "RegConnectRegistryW",
                               reinterpret_cast<const void*>(&FakeConnect));
    ASSERT_TRUE(patch.active());
    ComputerEnvironment environment;
    ASSERT_EQ(corvel::ReadSystemEnvironment(L"\\\\SERVER1", environment), 0u);
    EXPECT_EQ(Narrow(g_connectedTo), "\\\\SERVER1");
    EXPECT_EQ(Narrow(environment.systemRoot), "D:\\WinNT");
    const struct {
        const wchar_t* name;
        const char* value;
    } kExpected[] = {
        {L"SystemRoot", "D:\\WinNT"},
        {L"SystemDrive", "D:"},
        {L"windir", "D:\\WinNT"},
        {L"Path", "D:\\WinNT\\system32;D:\\WinNT;D:\\Tools"},
        {L"apphome", "E:\\Apps"},
        {L"ProgramFiles", "D:\\Programs"},
        {L"ProgramFiles(x86)", "D:\\Programs (x86)"},
        {L"ProgramW6432", "D:\\Programs"},
        {L"CommonProgramFiles", "D:\\Programs\\Common"},
        {L"CommonProgramFiles(x86)", "D:\\Programs (x86)\\Common"},
        {L"CommonProgramW6432", "D:\\Programs\\Common"},
        {L"ProgramData", "D:\\Data"},
        {L"ALLUSERSPROFILE", "D:\\Data"},
        {L"PUBLIC", "D:\\Users\\Public"},
        {L"COMPUTERNAME", "SERVER1"},
    };
    for (const auto& e : kExpected) {
        SCOPED_TRACE(Narrow(e.name));
        const std::wstring* value = environment.Find(e.name);
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(Narrow(*value), e.value);
    }
    // A command line of that computer resolves on its own Windows folder.
    std::wstring asked;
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

// A computer's registry that never says its values are at an end: the
// enumeration stops at its bound, not after 2^32 calls.
namespace {
LONG g_enumCalls = 0;
LONG WINAPI EndlessEnum(HKEY, DWORD index, LPWSTR name, LPDWORD nameChars, LPDWORD, LPDWORD type, LPBYTE data,
                        LPDWORD bytes)
{
    if (++g_enumCalls > 100000)
        return ERROR_NO_MORE_ITEMS;
    const std::wstring text = L"V" + std::to_wstring(index);
    if (*nameChars <= text.size() || !data || *bytes < 4)
        return ERROR_MORE_DATA;
    wcscpy(name, text.c_str());
    *nameChars = static_cast<DWORD>(text.size());
    *type = REG_SZ;
    data[0] = 'x';
    data[1] = data[2] = data[3] = 0;
    *bytes = 4;
    return ERROR_SUCCESS;
}
} // namespace

TEST_F(RemoteSystemEnvironment, AnEndlessEnumerationIsBounded)
{
    testbed::ImportPatch connect(::GetModuleHandleW(nullptr), "advapi32.dll", "RegConnectRegistryW",
                                 reinterpret_cast<const void*>(&FakeConnect));
    testbed::ImportPatch enumerate(::GetModuleHandleW(nullptr), "advapi32.dll", "RegEnumValueW",
                                   reinterpret_cast<const void*>(&EndlessEnum));
    ASSERT_TRUE(connect.active() && enumerate.active());
    g_enumCalls = 0;
    ComputerEnvironment environment;
    corvel::ReadSystemEnvironment(L"\\\\SERVER1", environment);
    EXPECT_LE(g_enumCalls, 4096) << "the enumeration went on";
    EXPECT_LE(environment.variables.size(), 4096u);
    EXPECT_EQ(Narrow(environment.systemRoot), "D:\\WinNT");
}

// A service whose command line names its program under %ProgramFiles% or
// %ProgramData% (as some of the system's own do) shows that file's size and
// date in the listing.
namespace {
class FixedLines : public corvel::ListedConfigs {
public:
    explicit FixedLines(std::vector<std::wstring> lines) : m_lines(std::move(lines)) {}
    bool Query(LONG index, corvel::HeapBuffer&, std::wstring& commandLine) noexcept override
    {
        commandLine = m_lines[static_cast<size_t>(index)];
        return true;
    }

private:
    std::vector<std::wstring> m_lines;
};

std::wstring ProcessVariable(const wchar_t* name)
{
    wchar_t value[MAX_PATH] = {};
    DWORD n = ::GetEnvironmentVariableW(name, value, MAX_PATH);
    return n && n < MAX_PATH ? std::wstring(value) : std::wstring();
}
} // namespace

TEST(SystemEnvironment, ProgramsUnderTheSystemFoldersShowTheirFile)
{
    ComputerEnvironment environment;
    ASSERT_EQ(corvel::ReadSystemEnvironment(nullptr, environment), 0u);
    // The service manager's ProgramFiles is the 64-bit one where there is one.
    std::wstring programFiles = ProcessVariable(L"ProgramW6432");
    if (programFiles.empty())
        programFiles = ProcessVariable(L"ProgramFiles");
    const std::wstring programData = ProcessVariable(L"ProgramData");
    ASSERT_FALSE(programFiles.empty());
    ASSERT_FALSE(programData.empty());
    for (const auto& [name, expected] : {std::pair{L"ProgramFiles", programFiles}, std::pair{L"ProgramData", programData},
                                         std::pair{L"ALLUSERSPROFILE", programData},
                                         std::pair{L"COMPUTERNAME", ProcessVariable(L"COMPUTERNAME")}}) {
        SCOPED_TRACE(Narrow(name));
        const std::wstring* value = environment.Find(name);
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(::lstrcmpiW(value->c_str(), expected.c_str()), 0) << Narrow(*value);
    }

    const std::wstring folderName = L"\\CorvelEnv" + std::to_wstring(::GetCurrentProcessId());
    struct Program {
        std::wstring folder;
        std::wstring line;
        DWORD size;
    } programs[] = {
        {programFiles + folderName, L"\"%ProgramFiles%" + folderName + L"\\app.exe\" -k", 1234},
        {programData + folderName, L"%ProgramData%" + folderName + L"\\svc.exe", 4321},
        {programData + folderName, L"%ALLUSERSPROFILE%" + folderName + L"\\svc.exe", 4321},
    };
    std::vector<std::wstring> lines;
    for (const Program& p : programs) {
        ::CreateDirectoryW(p.folder.c_str(), nullptr);
        const std::wstring file = p.folder + (p.size == 1234 ? L"\\app.exe" : L"\\svc.exe");
        HANDLE h = ::CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        std::string bytes(p.size, 'x');
        DWORD written = 0;
        ::WriteFile(h, bytes.data(), p.size, &written, nullptr);
        ::CloseHandle(h);
        lines.push_back(p.line);
    }
    FixedLines configs(lines);
    std::vector<ExecutableFields> fields;
    corvel::ReadListing(nullptr, static_cast<LONG>(lines.size()), configs, {0}, fields);
    ASSERT_EQ(fields.size(), lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(Narrow(lines[i]));
        EXPECT_EQ(fields[i].nFileSizeLow, programs[i].size);
        EXPECT_NE(fields[i].ftLastWriteTime.dwLowDateTime, 0xFFFFFFFFu) << "no date";
    }
    for (const Program& p : programs) {
        ::DeleteFileW((p.folder + L"\\app.exe").c_str());
        ::DeleteFileW((p.folder + L"\\svc.exe").c_str());
        ::RemoveDirectoryW(p.folder.c_str());
    }
}
