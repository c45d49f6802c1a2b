// A definition copied onto another computer: what is checked there before
// anything is created, what an overwrite changes, and the password asked
// once for a whole copy. Wine opens its one service manager for any
// computer's name and has no shares: the other computer's share and
// registry are this computer's, reached at the module's imports, and a
// refusing computer is injected there too.
#include "ServiceProbe.h"
#include "platform/Text.h"
#include "plugin/FsPluginApi.h"
#include "plugin/ServiceCopy.h"
#include "service/ServiceDefinition.h"
#include "service/WrapperOnComputer.h"
#include "support/ImportPatch.h"
#include "support/Paths.h"
#include "support/TempFolder.h"
#include "support/TestService.h"
#include "support/Ui.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

constexpr wchar_t kTarget[] = L"CORVEL-TARGET";

// The system's own function: a replacement that called through the patched
// import would call itself.
template <class F> F Real(const char* dll, const char* name)
{
    return reinterpret_cast<F>(::GetProcAddress(::GetModuleHandleA(dll), name));
}
constexpr wchar_t kRefusing[] = L"CORVEL-REFUSING";

// The target's administrative shares (C$, Z$, ...) are this computer's
// drives.
DWORD WINAPI AttributesOnShare(LPCWSTR path)
{
    auto real = Real<decltype(&::GetFileAttributesW)>("kernel32.dll", "GetFileAttributesW");
    const std::wstring host = std::wstring(L"\\\\") + kTarget + L"\\";
    std::wstring name = path ? path : L"";
    if (name.size() > host.size() + 3 && ::lstrcmpiW(name.substr(0, host.size()).c_str(), host.c_str()) == 0 &&
        name[host.size() + 1] == L'$' && name[host.size() + 2] == L'\\')
        return real((name.substr(host.size(), 1) + L":" + name.substr(host.size() + 2)).c_str());
    if (name.rfind(L"\\\\", 0) == 0) {
        ::SetLastError(ERROR_BAD_NETPATH);
        return INVALID_FILE_ATTRIBUTES;
    }
    return real(path);
}

LONG WINAPI ConnectRegistry(LPCWSTR computer, HKEY, PHKEY result)
{
    if (!computer || ::lstrcmpiW(computer, kTarget) != 0)
        return ERROR_BAD_NETPATH;
    return Real<decltype(&::RegOpenKeyExW)>("advapi32.dll", "RegOpenKeyExW")(HKEY_LOCAL_MACHINE, nullptr, 0, KEY_ALL_ACCESS, result);
}

SC_HANDLE WINAPI OpenManager(LPCWSTR computer, LPCWSTR database, DWORD access)
{
    if (computer && ::lstrcmpiW(computer, kRefusing) == 0) {
        ::SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    return Real<decltype(&::OpenSCManagerW)>("advapi32.dll", "OpenSCManagerW")(computer, database, access);
}

std::vector<std::wstring> g_passwords;
SC_HANDLE WINAPI RecordingCreate(SC_HANDLE manager, LPCWSTR name, LPCWSTR display, DWORD access, DWORD type,
                                 DWORD start, DWORD error, LPCWSTR path, LPCWSTR group, LPDWORD tag, LPCWSTR deps,
                                 LPCWSTR account, LPCWSTR password)
{
    g_passwords.push_back(password ? password : L"(none)");
    return Real<decltype(&::CreateServiceW)>("advapi32.dll", "CreateServiceW")(manager, name, display, access, type, start, error, path, group, tag, deps, account,
                            password);
}

int g_mainChanges = 0;
BOOL WINAPI CountingChange(SC_HANDLE service, DWORD type, DWORD start, DWORD error, LPCWSTR path, LPCWSTR group,
                           LPDWORD tag, LPCWSTR deps, LPCWSTR account, LPCWSTR password, LPCWSTR display)
{
    ++g_mainChanges;
    return Real<decltype(&::ChangeServiceConfigW)>("advapi32.dll", "ChangeServiceConfigW")(service, type, start, error, path, group, tag, deps, account, password, display);
}

struct Run {
    std::function<int()> copy;
    int result = -1;
};

DWORD WINAPI RunThread(void* p)
{
    auto* r = static_cast<Run*>(p);
    r->result = r->copy();
    return 0;
}

// Runs the copy on a thread of its own; `answer` handles each window of the
// plugin's caption it shows (a message box or the password's dialog) and
// gets its text; false when the copy did not end within the bound.
bool RunCopy(const std::function<int()>& copy, int& result,
             const std::function<void(HWND, const std::string&)>& answer, int& windows)
{
    Run* run = new Run{copy};
    DWORD threadId = 0;
    HANDLE thread = ::CreateThread(nullptr, 0, RunThread, run, 0, &threadId);
    windows = 0;
    const DWORD start = ::GetTickCount();
    while (::WaitForSingleObject(thread, 50) == WAIT_TIMEOUT && ::GetTickCount() - start < 30000) {
        HWND window = testbed::FindTopWindow("#32770", "Corvel 2.4", threadId);
        if (!window || !::IsWindowVisible(window))
            continue;
        ++windows;
        std::string text = testbed::ControlText(window, 0xFFFF);
        if (text.empty())
            text = testbed::ControlText(window, 7401);
        answer(window, text);
        testbed::WaitForWindowGone(window);
        if (windows > 5)
            break;
    }
    bool ended = ::WaitForSingleObject(thread, 15000) == WAIT_OBJECT_0;
    ::CloseHandle(thread);
    result = run->result;
    if (ended)
        delete run;
    return ended;
}

void PressOk(HWND window, const std::string&) { testbed::PressButton(window, IDOK); }

std::string SystemText(DWORD error)
{
    char text[512] = {};
    ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text,
                     sizeof(text), nullptr);
    std::string s = text;
    while (!s.empty() && (s.back() == '\r' || s.back() == '\n' || s.back() == ' '))
        s.pop_back();
    return s;
}

class ServiceCopy : public ::testing::Test {
protected:
    void TearDown() override
    {
        for (const std::string& name : m_names)
            EXPECT_TRUE(testbed::RemoveService(name)) << name;
    }

    corvel::ServiceDefinition NewDefinition()
    {
        m_names.push_back(testbed::UniqueServiceName("copy"));
        corvel::ServiceDefinition d;
        d.name = corvel::AnsiToWide(m_names.back());
        d.displayName = d.name + L" copied";
        d.binaryPath = L'"' + corvel::AnsiToWide(testbed::ProgramPath("testsvc")) + L"\" --refuse-pause";
        d.description = L"line one\nline two";
        d.startType = SERVICE_DISABLED;
        d.errorControl = SERVICE_ERROR_SEVERE;
        d.account = L"LocalSystem";
        return d;
    }

    int Copy(const corvel::ServiceDefinition& d, const wchar_t* computer, bool overwrite, std::string* box = nullptr,
             const std::function<void(HWND, const std::string&)>& answer = PressOk)
    {
        int result = -1, windows = 0;
        EXPECT_TRUE(RunCopy([&] { return CopyDefinitionTo(d, computer, overwrite, nullptr, m_batch); }, result,
                            [&](HWND w, const std::string& text) {
                                if (box)
                                    *box = text;
                                answer(w, text);
                            },
                            windows));
        if (!box) {
            EXPECT_EQ(windows, 0);
        }
        return result;
    }

    std::vector<std::string> m_names;
    CCopyBatch m_batch;
    testbed::ImportPatch m_share{::GetModuleHandleA(nullptr), "kernel32.dll", "GetFileAttributesW",
                                 reinterpret_cast<const void*>(&AttributesOnShare)};
    testbed::ImportPatch m_registry{::GetModuleHandleA(nullptr), "advapi32.dll", "RegConnectRegistryW",
                                    reinterpret_cast<const void*>(&ConnectRegistry)};
    testbed::ImportPatch m_manager{::GetModuleHandleA(nullptr), "advapi32.dll", "OpenSCManagerW",
                                   reinterpret_cast<const void*>(&OpenManager)};
};

} // namespace

TEST_F(ServiceCopy, CreatedThenExistsThenOverwriteChangesOnlyWhatDiffers)
{
    ASSERT_TRUE(m_share.active() && m_registry.active() && m_manager.active());
    corvel::ServiceDefinition d = NewDefinition();
    const std::string name = m_names.back();
    ASSERT_EQ(Copy(d, kTarget, false), FS_FILE_OK);
    svcprobe::Config config = svcprobe::ReadConfig(name);
    ASSERT_TRUE(config.found);
    EXPECT_EQ(config.path, corvel::WideToAnsi(d.binaryPath));
    EXPECT_EQ(config.display, name + " copied");
    EXPECT_EQ(config.start, static_cast<DWORD>(SERVICE_DISABLED));
    EXPECT_EQ(config.error, static_cast<DWORD>(SERVICE_ERROR_SEVERE));

    // There already: the host is told, so that it asks; nothing changes.
    d.startType = SERVICE_DEMAND_START;
    EXPECT_EQ(Copy(d, kTarget, false), FS_FILE_EXISTS);
    EXPECT_EQ(svcprobe::ReadConfig(name).start, static_cast<DWORD>(SERVICE_DISABLED));

    // Overwritten: the one setting that differs is written, the rest left.
    testbed::ImportPatch counting(::GetModuleHandleA(nullptr), "advapi32.dll", "ChangeServiceConfigW",
                                  reinterpret_cast<const void*>(&CountingChange));
    ASSERT_TRUE(counting.active());
    g_mainChanges = 0;
    EXPECT_EQ(Copy(d, kTarget, true), FS_FILE_OK);
    EXPECT_EQ(g_mainChanges, 1);
    config = svcprobe::ReadConfig(name);
    EXPECT_EQ(config.start, static_cast<DWORD>(SERVICE_DEMAND_START));
    EXPECT_EQ(config.error, static_cast<DWORD>(SERVICE_ERROR_SEVERE));
    // The same definition again: nothing to write.
    g_mainChanges = 0;
    EXPECT_EQ(Copy(d, kTarget, true), FS_FILE_OK);
    EXPECT_EQ(g_mainChanges, 0);
}

TEST_F(ServiceCopy, WhatTheTargetLacksOrRefusesCreatesNothing)
{
    ASSERT_TRUE(m_share.active() && m_registry.active() && m_manager.active());
    const struct {
        const char* label;
        std::wstring path;
        const wchar_t* computer;
        std::string said; // a part of the message
    } cases[] = {
        {"missing program", L"C:\\corvel-nowhere\\prog.exe -x", kTarget, "C:\\corvel-nowhere\\prog.exe -x"},
        {"missing wrapper", L"\"C:\\corvel-nowhere\\runwrap.exe\"", kTarget, "C:\\corvel-nowhere\\"},
        {"refusing computer", L"", kRefusing, SystemText(ERROR_ACCESS_DENIED)},
        // Its registry cannot be reached: the program cannot be looked for.
        {"unreachable registry", L"", L"CORVEL-NOREGISTRY", "CORVEL-NOREGISTRY"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        corvel::ServiceDefinition d = NewDefinition();
        if (!c.path.empty())
            d.binaryPath = c.path;
        d.wrapped = corvel::IsWrapperCommand(d.binaryPath);
        std::string box;
        EXPECT_EQ(Copy(d, c.computer, false, &box), FS_FILE_WRITEERROR);
        EXPECT_NE(box.find(c.said), std::string::npos) << box;
        EXPECT_EQ(svcprobe::OpenError(m_names.back()), static_cast<DWORD>(ERROR_SERVICE_DOES_NOT_EXIST));
    }
}

TEST_F(ServiceCopy, WrappedServiceGetsTheWrapperAsTheTargetHoldsIt)
{
    ASSERT_TRUE(m_share.active() && m_registry.active() && m_manager.active());
    corvel::ServiceDefinition d = NewDefinition();
    // The target holds both wrappers in the folder the source names.
    testbed::TempFolder folder;
    for (const char* file : {"runwrap.exe", "runwrap64.exe"})
        ASSERT_TRUE(testbed::WriteFileBytes(folder.File(file), "MZ"));
    const std::wstring bin = corvel::AnsiToWide(folder.Path());
    // Named as the source holds it: the 32-bit wrapper, with an argument.
    d.binaryPath = L"\"" + bin + L"runwrap.exe\" -v";
    d.wrapped = true;
    d.wrapperValues = {{L"Application", REG_SZ, L"C:\\Tools\\app.exe", 0, {}},
                       {L"AppStopMs", REG_DWORD, L"", 9000, {}},
                       {L"AppEnvironmentExtra", REG_MULTI_SZ, L"", 0, {L"A=1", L"B=2"}}};
    ASSERT_EQ(Copy(d, kTarget, false), FS_FILE_OK);
    bool b64 = false;
    ASSERT_EQ(corvel::ComputerIsWindows64(kTarget, b64), 0u);
    EXPECT_EQ(svcprobe::ReadConfig(m_names.back()).path,
              "\"" + folder.Path() + (b64 ? "runwrap64.exe" : "runwrap.exe") + "\" -v");
    const std::string key = svcprobe::ServiceKey(m_names.back(), "Parameters");
    EXPECT_EQ(svcprobe::ReadValue(key, "Application").text, "C:\\Tools\\app.exe");
    svcprobe::RegValue stop = svcprobe::ReadValue(key, "AppStopMs");
    EXPECT_EQ(stop.type, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(svcprobe::ReadValue(key, "AppEnvironmentExtra").type, static_cast<DWORD>(REG_MULTI_SZ));
}

TEST_F(ServiceCopy, PasswordIsAskedOnceForTheWholeCopyAndCancelSkips)
{
    ASSERT_TRUE(m_share.active() && m_registry.active() && m_manager.active());
    testbed::ImportPatch create(::GetModuleHandleA(nullptr), "advapi32.dll", "CreateServiceW",
                                reinterpret_cast<const void*>(&RecordingCreate));
    ASSERT_TRUE(create.active());
    g_passwords.clear();
    auto typeSecret = [](HWND dialog, const std::string&) {
        ::SetDlgItemTextA(dialog, 7402, "s3cret");
        testbed::PressButton(dialog, IDOK);
    };
    m_batch.Begin();
    corvel::ServiceDefinition first = NewDefinition(), second = NewDefinition(), builtIn = NewDefinition();
    first.account = second.account = L".\\corvelcopy";
    builtIn.account = L"NT AUTHORITY\\LocalService";
    std::string prompt;
    EXPECT_EQ(Copy(first, kTarget, false, &prompt, typeSecret), FS_FILE_OK);
    EXPECT_NE(prompt.find(".\\corvelcopy"), std::string::npos) << prompt;
    // The same account again, any case: not asked again.
    second.account = L".\\CORVELCOPY";
    EXPECT_EQ(Copy(second, kTarget, false), FS_FILE_OK);
    EXPECT_EQ(Copy(builtIn, kTarget, false), FS_FILE_OK);
    m_batch.End();
    EXPECT_EQ(g_passwords, (std::vector<std::wstring>{L"s3cret", L"s3cret", L"(none)"}));

    // A new copy asks again; Cancel skips the service, and every other one
    // of that account in the same copy without asking again.
    m_batch.Begin();
    corvel::ServiceDefinition third = NewDefinition(), fourth = NewDefinition();
    third.account = fourth.account = L".\\corvelcopy";
    std::string again;
    EXPECT_EQ(Copy(third, kTarget, false, &again,
                   [](HWND dialog, const std::string&) { testbed::PressButton(dialog, IDCANCEL); }),
              FS_FILE_USERABORT);
    EXPECT_FALSE(again.empty());
    EXPECT_EQ(Copy(fourth, kTarget, false), FS_FILE_USERABORT);
    m_batch.End();
    EXPECT_EQ(svcprobe::OpenError(m_names[3]), static_cast<DWORD>(ERROR_SERVICE_DOES_NOT_EXIST));
    EXPECT_EQ(svcprobe::OpenError(m_names[4]), static_cast<DWORD>(ERROR_SERVICE_DOES_NOT_EXIST));
}
