// The report's text form: every text comes back exactly, the lines keep
// their order and their plain form where they can, and what is no
// definition is named by its line.
#include "plugin/DefinitionText.h"
#include "service/WrapperValues.h"

#include <gtest/gtest.h>

using corvel::ServiceDefinition;
using corvel::WrapperValue;

namespace {

ServiceDefinition Full()
{
    ServiceDefinition d;
    d.name = L"svc";
    d.displayName = L"Service";
    d.binaryPath = L"\"C:\\Program Files\\A\\a.exe\" -k net";
    d.description = L"Does things";
    d.serviceType = SERVICE_WIN32_SHARE_PROCESS | SERVICE_INTERACTIVE_PROCESS;
    d.startType = SERVICE_AUTO_START;
    d.delayedStart = true;
    d.errorControl = SERVICE_ERROR_SEVERE;
    d.account = L".\\builder";
    d.loadOrderGroup = L"Network";
    d.dependencies = {L"Tcpip", L"+NetworkProvider"};
    d.recovery.dwResetPeriod = 86400;
    d.recovery.actions = {{SC_ACTION_RESTART, 60000}, {SC_ACTION_RUN_COMMAND, 1000}, {SC_ACTION_REBOOT, 0}};
    d.recovery.strCommand = L"C:\\fix.cmd %1%";
    d.recovery.strRebootMessage = L"Going down";
    d.recovery.bHasNonCrashFlag = true;
    d.recovery.bActionsOnNonCrash = true;
    d.preshutdownMs = 30000;
    d.extended.privileges = {L"SeChangeNotifyPrivilege", L"SeImpersonatePrivilege"};
    d.extended.dwSidType = 3;
    corvel::ServiceTrigger ip;
    ip.dwType = corvel::kTriggerIpAddressAvailability;
    ip.bHasSubtype = true;
    ip.subtype = {0x4F27F2DE, 0x14E2, 0x430B, {0xA5, 0x49, 0x7C, 0xD4, 0x8C, 0xBC, 0x82, 0x45}};
    corvel::ServiceTrigger custom;
    custom.dwType = corvel::kTriggerCustom;
    custom.dwAction = corvel::kTriggerActionStop;
    custom.dataItems = {{corvel::kTriggerDataString, {'A', 0, ',', 0, 0, 0, 0, 0}}, {corvel::kTriggerDataLevel, {4}}};
    d.extended.triggers = {ip, custom};
    d.extended.dwLaunchProtected = corvel::kLaunchProtectedAntimalwareLight;
    d.state = SERVICE_RUNNING;
    d.processId = 1234;
    return d;
}

void ExpectSame(const ServiceDefinition& a, const ServiceDefinition& b)
{
    EXPECT_EQ(a.name, b.name);
    EXPECT_EQ(a.displayName, b.displayName);
    EXPECT_EQ(a.binaryPath, b.binaryPath);
    EXPECT_EQ(a.description, b.description);
    EXPECT_EQ(a.serviceType, b.serviceType);
    EXPECT_EQ(a.startType, b.startType);
    EXPECT_EQ(a.delayedStart, b.delayedStart);
    EXPECT_EQ(a.errorControl, b.errorControl);
    EXPECT_EQ(a.account, b.account);
    EXPECT_EQ(a.loadOrderGroup, b.loadOrderGroup);
    EXPECT_EQ(a.dependencies, b.dependencies);
    EXPECT_EQ(a.recovery.dwResetPeriod, b.recovery.dwResetPeriod);
    EXPECT_TRUE(corvel::SameActions(a.recovery.actions, b.recovery.actions));
    EXPECT_EQ(a.recovery.strCommand, b.recovery.strCommand);
    EXPECT_EQ(a.recovery.strRebootMessage, b.recovery.strRebootMessage);
    EXPECT_EQ(a.recovery.bActionsOnNonCrash, b.recovery.bActionsOnNonCrash);
    EXPECT_EQ(a.preshutdownMs, b.preshutdownMs);
    EXPECT_EQ(a.extended.privileges, b.extended.privileges);
    EXPECT_EQ(a.extended.dwSidType, b.extended.dwSidType);
    EXPECT_TRUE(a.extended.triggers == b.extended.triggers);
    EXPECT_EQ(a.extended.dwLaunchProtected, b.extended.dwLaunchProtected);
    EXPECT_EQ(a.wrapped, b.wrapped);
    ASSERT_EQ(a.wrapperValues.size(), b.wrapperValues.size());
    for (size_t i = 0; i < a.wrapperValues.size(); ++i) {
        EXPECT_EQ(a.wrapperValues[i].name, b.wrapperValues[i].name);
        EXPECT_TRUE(corvel::SameWrapperValue(a.wrapperValues[i], b.wrapperValues[i])) << i;
    }
}

ServiceDefinition RoundTrip(const ServiceDefinition& d)
{
    ServiceDefinition back;
    size_t bad = 99;
    EXPECT_TRUE(ParseDefinition(DefinitionReport(d), back, bad)) << bad;
    return back;
}

} // namespace

TEST(DefinitionText, ExistingLinesComeFirstAsTheyWereThenEverySettingInItsOrder)
{
    const std::wstring report = DefinitionReport(Full());
    const std::wstring head = L"Name            : svc\n"
                              L"Display name    : Service\n"
                              L"Executable path : \"C:\\Program Files\\A\\a.exe\" -k net\n"
                              L"\n"
                              L"State           : Running\n"
                              L"\n"
                              L"Description     : Does things\n"
                              L"\n";
    ASSERT_EQ(report.substr(0, head.size()), head);
    EXPECT_EQ(report.substr(head.size()),
              L"Process ID      : 1234\n"
              L"Service type    : share process, interactive\n"
              L"Startup type    : automatic (delayed start)\n"
              L"Error control   : severe\n"
              L"Account         : .\\builder\n"
              L"Load order group: Network\n"
              L"Dependencies    : Tcpip, +NetworkProvider\n"
              L"Reset period    : 86400\n"
              L"Failure actions : restart 60000, run 1000, reboot 0\n"
              L"Failure program : C:\\fix.cmd %1%\n"
              L"Reboot message  : Going down\n"
              L"Actions on error: yes\n"
              L"Preshutdown time: 30000\n"
              L"Privileges      : SeChangeNotifyPrivilege, SeImpersonatePrivilege\n"
              L"SID type        : restricted\n"
              L"Triggers        : start ip {4F27F2DE-14E2-430B-A549-7CD48CBC8245}, "
              L"stop custom - string:41002C0000000000 level:04\n"
              L"Launch protected: antimalware light\n");
    ExpectSame(RoundTrip(Full()), Full());
}

TEST(DefinitionText, AnyTextComesBackExactly)
{
    const std::wstring hostile[] = {
        L"",
        L" leading",
        L"trailing ",
        L"  ",
        L"two\nlines",
        L"crlf\r\nend\r\n",
        L"tab\there",
        L"Label : value: with: colons",
        L"%41 is not A, 100%",
        L"a, b, c",
        L":% looks escaped",
        L"\x4E2D\x6587 \xD83D\xDE00",
        std::wstring(L"lone \xD800 surrogate \xDC00"),
        std::wstring(L"nul\0inside", 10),
        L"\x7F del",
    };
    for (const std::wstring& text : hostile) {
        SCOPED_TRACE(testing::PrintToString(text));
        ServiceDefinition d = Full();
        d.displayName = text;
        d.description = text;
        d.account = text;
        d.loadOrderGroup = text;
        d.recovery.strCommand = text;
        d.recovery.strRebootMessage = text;
        if (!text.empty())
            d.dependencies = {text, L"plain", text};
        d.binaryPath = L"\"C:\\Tools\\runwrap.exe\"";
        d.wrapped = true;
        WrapperValue application{L"Application", REG_SZ, L"C:\\app.exe", 0, {}};
        WrapperValue parameters{L"AppParameters", REG_SZ, text, 0, {}};
        WrapperValue rotate{L"AppRotateBytes", REG_DWORD, L"", 4096, {}};
        WrapperValue extra{L"AppEnvironmentExtra", REG_MULTI_SZ, L"", 0, {L"A=1", L"B=" + text + L"x"}};
        WrapperValue log{L"AppStdout", REG_EXPAND_SZ, L"%ProgramData%\\x.log", 0, {}};
        d.wrapperValues = {application, parameters, log, rotate, extra};
        if (text.find(L'%') != std::wstring::npos)
            d.wrapperValues[1].type = REG_EXPAND_SZ; // a text holding % is stored expandable, as runwrap set does
        const std::wstring report = DefinitionReport(d);
        // One line per setting whatever the texts hold.
        size_t lines = 0;
        for (wchar_t c : report)
            lines += c == L'\n';
        EXPECT_EQ(lines, DefinitionLines(d).size() + (d.description.empty() ? 2u : 3u));
        ExpectSame(RoundTrip(d), d);
    }
}

TEST(DefinitionText, SameConfigurationDiffersOnlyInNameAndVolatileLines)
{
    ServiceDefinition a = Full(), b = Full();
    b.name = L"other";
    b.state = SERVICE_STOPPED;
    b.processId = 0;
    std::vector<ReportLine> la = DefinitionLines(a), lb = DefinitionLines(b);
    ASSERT_EQ(la.size(), lb.size());
    for (size_t i = 0; i < la.size(); ++i) {
        EXPECT_EQ(la[i].label, lb[i].label);
        if (la[i].value != lb[i].value) {
            EXPECT_TRUE(la[i].bName || la[i].bVolatile) << testing::PrintToString(la[i].label);
        }
    }
}

TEST(DefinitionText, WhatIsNoDefinitionIsRefusedWithItsLine)
{
    const std::wstring good = DefinitionReport(Full());
    const struct {
        std::wstring text;
        size_t line;
    } cases[] = {
        {L"", 0},
        {L"just some notes\nabout a service\n", 1},
        {L"Name            : x\n", 0}, // no settings: a report of an older version, or a fragment
        {good + L"a line without its colon\n", 26},
        {good.substr(0, good.find(L"Startup type")) + L"Startup type    : sometimes\n", 11},
        {good.substr(0, good.find(L"Description")) + L"Description     :% bad %G1 escape\n", 7},
        {good + L"Account         : twice\n", 26},
        {good.substr(0, good.find(L"Failure actions")) + L"Failure actions : restart soon\n", 17},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        ServiceDefinition d;
        size_t bad = 99;
        EXPECT_FALSE(ParseDefinition(c.text, d, bad));
        EXPECT_EQ(bad, c.line);
    }
    // An editor's line ends, and a value line whose trailing blank it cut,
    // are still the definition.
    std::wstring edited;
    for (wchar_t c : good)
        edited += c == L'\n' ? std::wstring(L"\r\n") : std::wstring(1, c);
    const size_t group = edited.find(L"Load order group: ");
    edited.replace(group, edited.find(L'\r', group) - group, L"Load order group:");
    ServiceDefinition expected = Full();
    expected.loadOrderGroup.clear();
    ServiceDefinition back;
    size_t bad = 0;
    ASSERT_TRUE(ParseDefinition(edited, back, bad)) << bad;
    ExpectSame(back, expected);
}

TEST(DefinitionText, FileBytesAreUtf8WithItsMarkAndReadBackInEitherEncoding)
{
    const std::wstring text = L"Name            : \x4E2D\n";
    std::string bytes = ReportFileBytes(text);
    EXPECT_EQ(bytes.substr(0, 3), "\xEF\xBB\xBF");
    std::wstring back;
    ASSERT_TRUE(ReportFileText(bytes, back));
    EXPECT_EQ(back, text);
    ASSERT_TRUE(ReportFileText(bytes.substr(3), back));
    EXPECT_EQ(back, text);
    std::string utf16 = "\xFF\xFE";
    utf16.append(reinterpret_cast<const char*>(text.data()), text.size() * 2);
    ASSERT_TRUE(ReportFileText(utf16, back));
    EXPECT_EQ(back, text);
    // A program, an image: not text at all.
    EXPECT_FALSE(ReportFileText(std::string("MZ\x90\0\x03\0", 6), back));
    EXPECT_FALSE(ReportFileText("\xC3\x28 invalid", back));
}
