// Registering an application under the wrapper, against Wine's real service
// manager and registry. That the wrapper then runs it is runwrap's own test.
#include "ServiceProbe.h"
#include "config/PluginConfig.h"
#include "platform/Text.h"
#include "plugin/Globals.h"
#include "service/ServiceInfo.h"
#include "support/ImportPatch.h"
#include "support/Paths.h"
#include "support/TempFolder.h"
#include "support/TestService.h"

#include <gtest/gtest.h>

#include <shlwapi.h>

#include <vector>

namespace {

// The install with the test bed's 8-bit names; null stays null.
DWORD Install(const char* pszName, const char* pszApp, const char* pszArgs, const char* pszComputer = nullptr,
              const char* pszFolder = nullptr)
{
    auto wide = [](const char* p) { return p ? corvel::AnsiToWide(p) : std::wstring(); };
    std::wstring name = wide(pszName), app = wide(pszApp), args = wide(pszArgs), computer = wide(pszComputer),
                 folder = wide(pszFolder);
    return InstallApplicationService(pszName ? name.c_str() : nullptr, pszApp ? app.c_str() : nullptr,
                                     pszArgs ? args.c_str() : nullptr, pszComputer ? computer.c_str() : nullptr,
                                     pszFolder ? folder.c_str() : nullptr);
}

class InstallService : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_savedFolder = g_strModuleFolder;
        // The install builds the wrapper's path from this global, so it is pointed at the folder
        // with the built programs for the test and put back in TearDown.
        g_strModuleFolder = corvel::AnsiToWide(testbed::BinFolder());
    }
    void TearDown() override
    {
        // The list also holds names whose install was meant to fail, so a service that was never
        // created has to count as removed.
        for (const std::string& name : m_names)
            EXPECT_TRUE(testbed::RemoveService(name)) << name;
        g_strModuleFolder = m_savedFolder;
        for (const std::string& computer : m_computers)
            g_Config.RemoveComputer(corvel::AnsiToWide(computer).c_str());
        g_Config.SetCurrentComputer(nullptr);
    }

    // A fresh name, removed again after the test.
    std::string NewName()
    {
        // The name is noted before anything is installed, so a test that stops at a failed
        // assertion still has its service removed.
        m_names.push_back(testbed::UniqueServiceName("inst"));
        return m_names.back();
    }
    void MakeCurrent(const std::string& computer)
    {
        m_computers.push_back(computer);
        g_Config.AddComputer(corvel::AnsiToWide(computer).c_str());
        g_Config.SetCurrentComputer(corvel::AnsiToWide(computer).c_str());
    }
    // The 64-bit wrapper on 64-bit Windows, where the tree builds it.
    static std::string Wrapper()
    {
        // Both conditions are needed: a 64-bit build whose folder has no runwrap64.exe falls back
        // to runwrap.exe, as does a 32-bit build.
        const bool native64 = sizeof(void*) == 8 && testbed::FileExists(testbed::BinFolder() + "runwrap64.exe");
        // Appended piece by piece: GCC 12 misreads the chained form (-Wrestrict).
        std::string path = "\"";
        path += testbed::BinFolder();
        path += native64 ? "runwrap64.exe\"" : "runwrap.exe\"";
        return path;
    }

    // The default wrapper is worked out anew at each call. A failed ASSERT_TRUE leaves only this
    // helper, not the test that called it.
    void ExpectWrapped(const std::string& name, const std::string& wrapper = Wrapper())
    {
        svcprobe::Config config = svcprobe::ReadConfig(name);
        ASSERT_TRUE(config.found) << name;
        EXPECT_EQ(config.path, wrapper);
        EXPECT_EQ(config.display, name);
        EXPECT_EQ(config.type, static_cast<DWORD>(SERVICE_WIN32_OWN_PROCESS));
        EXPECT_EQ(config.start, static_cast<DWORD>(SERVICE_DEMAND_START));
        EXPECT_EQ(config.error, static_cast<DWORD>(SERVICE_ERROR_NORMAL));
        EXPECT_EQ(config.account, "LocalSystem");
    }

private:
    std::wstring m_savedFolder;
    std::vector<std::string> m_names;
    std::vector<std::string> m_computers;
};

SC_HANDLE WINAPI DenyOpenManager(LPCWSTR, LPCWSTR, DWORD)
{
    ::SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
}

} // namespace

TEST_F(InstallService, WritesTheApplicationForTheWrapper)
{
    // 3 + 250 + 2 + 8 gives 263 characters, more than MAX_PATH, so a fixed buffer of that size
    // would cut the path short.
    const std::string longPath = "C:\\" + std::string(250, 'x') + " y\\app.exe";
    // The stored path is normalised: quotes are added where there are spaces, dropped where there
    // are none, and not doubled where they were given. Null and empty arguments come to the same,
    // no AppParameters value at all.
    const struct {
        const char* app;
        const char* args;
        std::string application;
        const char* parameters; // null: no value
    } cases[] = {
        {"C:\\Program Files\\App\\app.exe", "", "\"C:\\Program Files\\App\\app.exe\"", nullptr},
        {"C:\\Tools\\app.exe", "-x \"a b\" /q", "C:\\Tools\\app.exe", "-x \"a b\" /q"},
        {"\"C:\\Program Files\\App\\app.exe\"", "-v", "\"C:\\Program Files\\App\\app.exe\"", "-v"},
        {"\"C:\\Tools\\app.exe\"", nullptr, "C:\\Tools\\app.exe", nullptr},
        {longPath.c_str(), "", "\"" + longPath + "\"", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.app);
        const std::string name = NewName();
        ASSERT_EQ(Install(name.c_str(), c.app, c.args), 0u);
        ExpectWrapped(name);

        const std::string key = svcprobe::ServiceKey(name, "Parameters");
        svcprobe::RegValue application = svcprobe::ReadValue(key, "Application");
        ASSERT_EQ(application.rc, ERROR_SUCCESS);
        EXPECT_EQ(application.type, static_cast<DWORD>(REG_SZ));
        EXPECT_EQ(application.text, c.application);
        // The size in the registry includes the terminator: C:\Tools\app.exe has 16 characters and
        // is stored as 17 bytes in this 8-bit reading.
        EXPECT_EQ(application.size, c.application.size() + 1);

        svcprobe::RegValue parameters = svcprobe::ReadValue(key, "AppParameters");
        if (c.parameters) {
            ASSERT_EQ(parameters.rc, ERROR_SUCCESS);
            EXPECT_EQ(parameters.type, static_cast<DWORD>(REG_SZ));
            EXPECT_EQ(parameters.text, c.parameters);
            EXPECT_EQ(parameters.size, std::string(c.parameters).size() + 1);
        } else {
            EXPECT_EQ(parameters.rc, ERROR_FILE_NOT_FOUND);
        }
        EXPECT_EQ(svcprobe::ReadValue(key, "AppDirectory").rc, ERROR_FILE_NOT_FOUND);
    }
}

TEST_F(InstallService, ExistingNameWritesNothing)
{
    testbed::TestService svc("", "exists");
    ASSERT_TRUE(svc.valid());
    // 0x431 is ERROR_SERVICE_EXISTS. The parameters may be written only after the creation has
    // succeeded, or they would land under a service that belongs to someone else.
    EXPECT_EQ(Install(svc.Name().c_str(), "C:\\Tools\\app.exe", "-a"), 0x80070431u);
    EXPECT_EQ(svcprobe::ReadValue(svcprobe::ServiceKey(svc.Name(), "Parameters"), "Application").rc,
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(svcprobe::ReadConfig(svc.Name()).path, "\"" + testbed::ProgramPath("testsvc") + "\"");
}

TEST_F(InstallService, InvalidNamesAreRefused)
{
    // 0x7B is ERROR_INVALID_NAME. A backslash separates registry keys, so it cannot be part of a
    // service name.
    for (const char* name : {"", "corveltest_a\\b"})
        EXPECT_EQ(Install(name, "C:\\Tools\\app.exe", ""), 0x8007007Bu) << name;
    EXPECT_EQ(Install(nullptr, "C:\\Tools\\app.exe", ""), 0x8007007Bu);
}

TEST_F(InstallService, WrapperPathFollowsTheModuleFolder)
{
    // This folder has no trailing backslash and the one further down has, yet both must give
    // exactly one before the file name. The folder need not exist: with no runwrap64.exe in it,
    // runwrap.exe is named.
    g_strModuleFolder = L"C:\\Plug ins";
    const std::string name = NewName();
    ASSERT_EQ(Install(name.c_str(), "C:\\Tools\\app.exe", ""), 0u);
    ExpectWrapped(name, "\"C:\\Plug ins\\runwrap.exe\"");

    // Unknown: nothing is created rather than a service that names some
    // other program.
    g_strModuleFolder = L"";
    const std::string bad = NewName();
    // 0xA1 is ERROR_BAD_PATHNAME.
    EXPECT_EQ(Install(bad.c_str(), "C:\\Tools\\app.exe", ""), 0x800700A1u);
    EXPECT_EQ(svcprobe::OpenError(bad), static_cast<DWORD>(ERROR_SERVICE_DOES_NOT_EXIST));

    // A folder outside the ANSI code page is named exactly.
    g_strModuleFolder = L"C:\\\x4E2D\x6587\\";
    const std::string cjk = NewName();
    ASSERT_EQ(Install(cjk.c_str(), "C:\\Tools\\app.exe", ""), 0u);
    // The path is read back as wide text through CServiceInfo, because the probe's 8-bit strings
    // could not hold these characters.
    CServiceInfo record(corvel::AnsiToWide(cjk).c_str());
    corvel::UniqueScHandle manager = svcprobe::OpenManager();
    ASSERT_TRUE(record.QueryConfig(manager.get()));
    EXPECT_EQ(record.m_strBinaryPath, L"\"C:\\\x4E2D\x6587\\runwrap.exe\"");
}

TEST_F(InstallService, ParametersGoToTheServicesComputer)
{
    char computer[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD size = sizeof(computer);
    ASSERT_TRUE(::GetComputerNameA(computer, &size));
    // The computer given, not the current one (which cannot be reached).
    MakeCurrent("CORVEL-NOHOST");
    const std::string name = NewName();
    ASSERT_EQ(Install(name.c_str(), "C:\\Tools\\app.exe", "-a", computer), 0u);
    EXPECT_EQ(svcprobe::ReadValue(svcprobe::ServiceKey(name, "Parameters"), "Application").text, "C:\\Tools\\app.exe");

    // Wine's manager opens the local one for any computer name, but its
    // registry cannot be reached: neither that computer's bitness nor its
    // wrapper can be known, and nothing is created.
    const std::string unreachable = NewName();
    EXPECT_EQ(Install(unreachable.c_str(), "C:\\Tools\\app.exe", "-a", "CORVEL-NOHOST", "C:\\Tools"), 0x80070035u);
    EXPECT_EQ(svcprobe::OpenError(unreachable), static_cast<DWORD>(ERROR_SERVICE_DOES_NOT_EXIST));
}

TEST_F(InstallService, RefusedManagerReachesTheCaller)
{
    const std::string name = NewName();
    {
        // The inner scope ends the patch before the final check, which needs the manager to open
        // normally again.
        testbed::ImportPatch patch(::GetModuleHandleA(nullptr), "advapi32.dll", "OpenSCManagerW",
                                   reinterpret_cast<const void*>(&DenyOpenManager));
        ASSERT_TRUE(patch.active());
        EXPECT_EQ(Install(name.c_str(), "C:\\Tools\\app.exe", ""), 0x80070005u);
    }
    EXPECT_EQ(svcprobe::OpenError(name), static_cast<DWORD>(ERROR_SERVICE_DOES_NOT_EXIST));
}

namespace {

// Another computer as Wine cannot give one: its registry (a key of this
// user's that stands for its HKLM) and its administrative share C$ (a
// folder of this computer). The service manager is Wine's local one, which
// it opens for any name.
constexpr wchar_t kRemote[] = L"CORVEL-SERVER1";
constexpr char kRemoteKey[] = "Software\\CorvelTest\\RemoteMachine";

struct RemoteComputer {
    testbed::TempFolder drive;
    std::wstring root = corvel::AnsiToWide(drive.Path());
};
RemoteComputer* g_pRemote = nullptr;

// The system's own: a replacement calling through the patched import would
// call itself.
decltype(&::GetFileAttributesW) RealAttributes()
{
    return reinterpret_cast<decltype(&::GetFileAttributesW)>(
        ::GetProcAddress(::GetModuleHandleA("kernel32.dll"), "GetFileAttributesW"));
}

LONG WINAPI ConnectToRemote(LPCWSTR computer, HKEY, PHKEY result)
{
    if (!computer || ::lstrcmpiW(computer, kRemote) != 0)
        return ERROR_BAD_NETPATH;
    return ::RegCreateKeyExA(HKEY_CURRENT_USER, kRemoteKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, result, nullptr);
}

DWORD WINAPI AttributesOnShare(LPCWSTR path)
{
    const std::wstring share = std::wstring(L"\\\\") + kRemote + L"\\C$\\";
    std::wstring name = path ? path : L"";
    if (name.size() >= share.size() && ::CompareStringW(LOCALE_INVARIANT, NORM_IGNORECASE, name.c_str(),
                                                        static_cast<int>(share.size()), share.c_str(),
                                                        static_cast<int>(share.size())) == CSTR_EQUAL)
        return RealAttributes()((g_pRemote->root + name.substr(share.size())).c_str());
    if (name.rfind(L"\\\\", 0) == 0) {
        ::SetLastError(ERROR_BAD_NETPATH);
        return INVALID_FILE_ATTRIBUTES;
    }
    return RealAttributes()(path);
}

class RemoteInstall : public InstallService {
protected:
    void SetUp() override
    {
        InstallService::SetUp();
        g_pRemote = &m_remote;
        ::SHDeleteKeyA(HKEY_CURRENT_USER, kRemoteKey);
        ASSERT_TRUE(m_connect.active());
        ASSERT_TRUE(m_attributes.active());
    }
    void TearDown() override
    {
        ::SHDeleteKeyA(HKEY_CURRENT_USER, kRemoteKey);
        g_pRemote = nullptr;
        InstallService::TearDown();
    }

    void SetArchitecture(const char* architecture)
    {
        HKEY key = nullptr;
        ASSERT_EQ(::RegCreateKeyExA(HKEY_CURRENT_USER,
                                    (std::string(kRemoteKey) +
                                     "\\SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment")
                                        .c_str(),
                                    0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        ::RegSetValueExA(key, "PROCESSOR_ARCHITECTURE", 0, REG_SZ, reinterpret_cast<const BYTE*>(architecture),
                         static_cast<DWORD>(strlen(architecture) + 1));
        ::RegCloseKey(key);
    }
    // What the remote computer holds in C:\Tools.
    void Holds(std::initializer_list<const char*> files)
    {
        ::CreateDirectoryA((m_remote.drive.Path() + "Tools").c_str(), nullptr);
        for (const char* file : {"runwrap.exe", "runwrap64.exe"})
            ::DeleteFileA((m_remote.drive.Path() + "Tools\\" + file).c_str());
        for (const char* file : files)
            ASSERT_TRUE(testbed::WriteFileBytes(m_remote.drive.Path() + "Tools\\" + file, "MZ"));
    }
    // The Application value as the remote computer's registry holds it.
    std::string RemoteApplication(const std::string& name)
    {
        char text[512] = {};
        DWORD size = sizeof(text) - 1;
        const std::string key = std::string(kRemoteKey) + "\\SYSTEM\\CurrentControlSet\\Services\\" + name +
                                "\\Parameters";
        HKEY hKey = nullptr;
        if (::RegOpenKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, KEY_QUERY_VALUE, &hKey))
            return {};
        LONG rc = ::RegQueryValueExA(hKey, "Application", nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size);
        ::RegCloseKey(hKey);
        return rc ? std::string() : std::string(text);
    }

    RemoteComputer m_remote;
    testbed::ImportPatch m_connect{::GetModuleHandleA(nullptr), "advapi32.dll", "RegConnectRegistryW",
                                   reinterpret_cast<const void*>(&ConnectToRemote)};
    testbed::ImportPatch m_attributes{::GetModuleHandleA(nullptr), "kernel32.dll", "GetFileAttributesW",
                                      reinterpret_cast<const void*>(&AttributesOnShare)};
};

} // namespace

TEST_F(RemoteInstall, RegistersTheWrapperForThatComputersBitnessWhereItHoldsIt)
{
    const struct {
        const char* architecture;
        std::initializer_list<const char*> files;
        const char* wrapper; // null: refused
    } cases[] = {
        {"AMD64", {"runwrap.exe", "runwrap64.exe"}, "\"C:\\Tools\\runwrap64.exe\""},
        {"AMD64", {"runwrap.exe"}, "\"C:\\Tools\\runwrap.exe\""},
        {"x86", {"runwrap.exe", "runwrap64.exe"}, "\"C:\\Tools\\runwrap.exe\""},
        // The wrapper absent there, or only one that computer cannot run.
        {"AMD64", {}, nullptr},
        {"x86", {"runwrap64.exe"}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.architecture) + " " + std::to_string(c.files.size()));
        SetArchitecture(c.architecture);
        Holds(c.files);
        const std::string name = NewName();
        const DWORD rc = Install(name.c_str(), "C:\\Tools\\app.exe", "-a", "CORVEL-SERVER1", "C:\\Tools");
        if (!c.wrapper) {
            EXPECT_EQ(rc, 0x80070002u);
            EXPECT_EQ(svcprobe::OpenError(name), static_cast<DWORD>(ERROR_SERVICE_DOES_NOT_EXIST));
            EXPECT_EQ(RemoteApplication(name), "");
            continue;
        }
        ASSERT_EQ(rc, 0u);
        // This module's folder is named nowhere: the path is the remote one.
        EXPECT_EQ(svcprobe::ReadConfig(name).path, c.wrapper);
        EXPECT_EQ(RemoteApplication(name), "C:\\Tools\\app.exe");
        EXPECT_EQ(svcprobe::ReadValue(svcprobe::ServiceKey(name, "Parameters"), "Application").rc,
                  ERROR_FILE_NOT_FOUND);
    }
}

TEST_F(RemoteInstall, WhatCannotBeCheckedIsRefusedWithItsReason)
{
    SetArchitecture("AMD64");
    Holds({"runwrap.exe", "runwrap64.exe"});
    const struct {
        const char* folder;
        DWORD error;
    } cases[] = {
        {nullptr, 0x800700A1u},             // no folder named for that computer
        {"", 0x800700A1u},
        {"\\\\other\\tools", 0x800700A1u}, // not on a drive: no administrative share reaches it
        {"Tools", 0x800700A1u},             // relative
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder ? c.folder : "(null)");
        const std::string name = NewName();
        EXPECT_EQ(Install(name.c_str(), "C:\\Tools\\app.exe", "", "CORVEL-SERVER1", c.folder), c.error);
        EXPECT_EQ(svcprobe::OpenError(name), static_cast<DWORD>(ERROR_SERVICE_DOES_NOT_EXIST));
    }
    // A bitness that cannot be read is no guess either.
    SetArchitecture("MIPS");
    const std::string name = NewName();
    EXPECT_EQ(Install(name.c_str(), "C:\\Tools\\app.exe", "", "CORVEL-SERVER1", "C:\\Tools"), 0x8007000Du);
    EXPECT_EQ(svcprobe::OpenError(name), static_cast<DWORD>(ERROR_SERVICE_DOES_NOT_EXIST));
}
