// The Risk field and the trigger start through the module's content
// exports: services given known descriptors (answered by the settings store,
// as Wine keeps none), paths and program access lists (answered at the
// module's file-security import, as Wine keeps none), read as the host reads
// a cell.
#include "ColumnsBed.h"

#include "platform/Handles.h"
#include "platform/Text.h"
#include "plugin/ContentApi.h"
#include "plugin/ContentFields.h"
#include "support/FileSecurityLayer.h"
#include "support/Paths.h"
#include "support/ServiceSettingsStore.h"
#include "support/TestService.h"

#include <gtest/gtest.h>

using namespace columns;
using panel::EntryName;

namespace {

std::wstring W(const std::string& s) { return corvel::AnsiToWide(s); }

std::wstring PathOf(const testbed::TestService& service)
{
    std::string path = "\\";
    path += EntryName(service.DisplayName(), SERVICE_STOPPED, false);
    return W(path);
}

void SetBinaryPath(const testbed::TestService& service, const std::wstring& path)
{
    corvel::UniqueScHandle manager(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
    corvel::UniqueScHandle handle(::OpenServiceW(manager.get(), service.WName().c_str(), SERVICE_CHANGE_CONFIG));
    ASSERT_TRUE(::ChangeServiceConfigW(handle.get(), SERVICE_NO_CHANGE, SERVICE_NO_CHANGE, SERVICE_NO_CHANGE,
                                       path.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
}

// The system's text for an error, as the plugin shows it (no line end).
std::wstring SystemText(DWORD error)
{
    wchar_t text[512] = {};
    ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text, 512,
                     nullptr);
    std::wstring result = text;
    while (!result.empty() && (result.back() == L'\n' || result.back() == L'\r' || result.back() == L' '))
        result.pop_back();
    return result;
}

constexpr wchar_t kDefault[] = L"O:SYD:(A;;CCLCSWRPWPDTLOCRRC;;;SY)(A;;CCDCLCSWRPWPDTLOCRSDRCWDWO;;;BA)"
                               L"(A;;CCLCSWLOCRRC;;;IU)(A;;CCLCSWLOCRRC;;;SU)";

TEST(RiskColumn, EachRiskIsNamedAndAnUnreadDescriptorSaysWhy)
{
    testbed::TestService plain("", "riskplain");
    testbed::TestService weak("", "riskweak");
    testbed::TestService unquoted("", "riskunq");
    testbed::TestService unquotedFine("", "riskunqok");
    testbed::TestService writable("", "riskwrite");
    testbed::TestService folder("", "riskfolder");
    testbed::TestService unread("", "riskunread");
    for (auto* s : {&plain, &weak, &unquoted, &unquotedFine, &writable, &folder, &unread})
        ASSERT_TRUE(s->valid());
    // The program of this build's test service, unquoted: no blank in it
    // before its name (the build's folders hold none), arguments after it.
    const std::wstring program = W(testbed::ProgramPath("testsvc"));
    ASSERT_EQ(program.find(L' '), std::wstring::npos);
    SetBinaryPath(unquotedFine, program + L" --start-pending 0");
    SetBinaryPath(unquoted, L"C:\\Program Files\\Corvel Risk\\risk svc.exe -k");
    // A program in a folder of its own, so that the folder's list is its.
    const std::wstring own = L"C:\\windows\\temp\\corvel-risk-folder\\svc.exe";
    SetBinaryPath(folder, L"\"" + own + L"\"");

    ColumnsPlugin plugin;
    ASSERT_TRUE(plugin.HasContent());
    testbed::ServiceSettingsStore store(true, plugin.Module());
    ASSERT_TRUE(store.active());
    testbed::FileSecurityLayer files(plugin.Module());
    ASSERT_TRUE(files.active());
    for (auto* s : {&plain, &unquoted, &unquotedFine, &writable, &folder, &unread}) {
        testbed::StoredSettings st;
        st.security = kDefault;
        store.Set(s->Name(), st);
    }
    testbed::StoredSettings loose;
    loose.security = std::wstring(kDefault) + L"(A;;CCLCSWRPWPDTLOCRRCDC;;;AU)";
    store.Set(weak.Name(), loose);
    // No READ_CONTROL for the plugin on this one.
    store.Grant(unread.Name(), SERVICE_QUERY_CONFIG | SERVICE_QUERY_STATUS | SERVICE_ENUMERATE_DEPENDENTS);
    files.Set(program, L"O:BAD:(A;;FA;;;BA)(A;;FA;;;SY)(A;;FRFX;;;BU)");
    // The writable one runs the same program: its own descriptor is read
    // through a copy of the path under another case.
    std::wstring upper = program;
    for (wchar_t& c : upper)
        c = static_cast<wchar_t>(::towupper(c));
    SetBinaryPath(writable, L"\"" + upper + L"x\"");
    ASSERT_TRUE(::CopyFileW(program.c_str(), (program + L"x").c_str(), FALSE));
    files.Set(program + L"x", L"O:BAD:(A;;FA;;;BA)(A;;0x1301bf;;;BU)");
    ASSERT_TRUE(::CreateDirectoryW(L"C:\\windows\\temp\\corvel-risk-folder", nullptr) ||
                ::GetLastError() == ERROR_ALREADY_EXISTS);
    ASSERT_TRUE(::CopyFileW(program.c_str(), own.c_str(), FALSE));
    files.Set(own, L"O:BAD:(A;;FA;;;BA)(A;;FRFX;;;BU)");
    files.Set(L"C:\\windows\\temp\\corvel-risk-folder", L"O:BAD:(A;;FA;;;BA)(A;OICI;0x2;;;BU)");

    ASSERT_TRUE(plugin.List("\\").Listed());
    struct Case {
        const testbed::TestService* service;
        std::wstring risk;
    } cases[] = {
        {&plain, L""},
        {&weak, L"weak permissions"},
        {&unquoted, L"unquoted path"},
        {&unquotedFine, L""},
        {&writable, L"writable program"},
        {&folder, L"writable program"},
        {&unread, L"permissions not read: " + SystemText(ERROR_ACCESS_DENIED)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.service->Name());
        Cell cell = plugin.CellW(PathOf(*c.service), kFieldRisk);
        EXPECT_EQ(cell.text, c.risk);
        EXPECT_EQ(cell.type, c.risk.empty() ? ft_fieldempty : ft_stringw);
    }
    // The report ends with the same words, and has no Risk line where there
    // are none.
    for (const Case& c : {cases[1], cases[0]}) {
        SCOPED_TRACE(c.service->Name());
        wchar_t local[MAX_PATH] = L"C:\\windows\\temp\\corvel-risk-report";
        ::DeleteFileW(L"C:\\windows\\temp\\corvel-risk-report.txt");
        plugin.GetFileW(PathOf(*c.service), local);
        std::string bytes;
        {
            corvel::UniqueFile file(::CreateFileW(local, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                                                  nullptr));
            ASSERT_TRUE(file);
            char block[4096];
            DWORD read = 0;
            ASSERT_TRUE(::ReadFile(file.get(), block, sizeof(block), &read, nullptr));
            bytes.assign(block, read);
        }
        ::DeleteFileW(local);
        const std::string line = "\nRisk            : ";
        if (c.risk.empty())
            EXPECT_EQ(bytes.find(line), std::string::npos) << bytes;
        else
            EXPECT_EQ(bytes.substr(bytes.size() - line.size() - c.risk.size() - 1),
                      line + corvel::WideToUtf8(c.risk) + "\n");
    }
    ::DeleteFileW(own.c_str());
    ::RemoveDirectoryW(L"C:\\windows\\temp\\corvel-risk-folder");
    ::DeleteFileW((program + L"x").c_str());
}

TEST(RiskColumn, AServiceWithAStartTriggerStartsByTrigger)
{
    testbed::TestService manual("", "trigman");
    testbed::TestService automatic("", "trigauto", SERVICE_AUTO_START);
    testbed::TestService stopOnly("", "trigstop");
    ASSERT_TRUE(manual.valid() && automatic.valid() && stopOnly.valid());
    ColumnsPlugin plugin;
    ASSERT_TRUE(plugin.HasContent());
    testbed::ServiceSettingsStore store(true, plugin.Module());
    ASSERT_TRUE(store.active());
    testbed::StoredTrigger start;
    start.type = 2; // the first IP address
    start.action = 1;
    start.subtype = {0x4f27f2de, 0x14e2, 0x430b, {0xa5, 0x49, 0x7c, 0xd4, 0x8c, 0xbc, 0x82, 0x45}};
    testbed::StoredTrigger stop = start;
    stop.action = 2;
    testbed::StoredSettings st;
    st.triggers = {start};
    store.Set(manual.Name(), st);
    store.Set(automatic.Name(), st);
    st.triggers = {stop};
    store.Set(stopOnly.Name(), st);
    ASSERT_TRUE(plugin.List("\\").Listed());
    EXPECT_EQ(plugin.CellW(PathOf(manual), kFieldStartupType).text, L"Manual (trigger start)");
    EXPECT_EQ(plugin.CellW(PathOf(automatic), kFieldStartupType).text, L"Automatic (trigger start)");
    EXPECT_EQ(plugin.CellW(PathOf(stopOnly), kFieldStartupType).text, L"Manual");
}

} // namespace
