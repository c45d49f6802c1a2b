// The columns' names, types and values in English, and the default view.
#include "plugin/ContentApi.h"
#include "plugin/ContentFields.h"

#include <gtest/gtest.h>

namespace {

// The baseline record for the tests below. Each field that a test reads unchanged has a known
// value here, so editing one can break expectations in several tests. The delay flag is not set,
// and "Automatic" is only the expected startup type while it is false.
ServiceRow RunningRow()
{
    ServiceRow row;
    row.name = L"alpha";
    row.binaryPath = L"\"C:\\Program Files\\Alpha\\alpha.exe\" -service";
    row.startName = L"LocalSystem";
    row.description = L"Keeps the alphas in order.";
    // Already the joined, single-line form that JoinDependencies produces, not the null-separated
    // list the system uses.
    row.dependencies = L"RpcSs, +NetworkProvider";
    row.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    row.dwCurrentState = SERVICE_RUNNING;
    row.dwStartType = SERVICE_AUTO_START;
    row.dwErrorControl = SERVICE_ERROR_NORMAL;
    row.dwProcessId = 1234;
    row.nAccountKind = 0;
    return row;
}

// Works only for fields delivered as text. The type check does not stop the test, so on a mismatch
// the text is still returned and the caller's comparison runs as well.
std::wstring TextOf(const ServiceRow& row, int field)
{
    ContentValue value = ContentValueOf(row, field);
    EXPECT_EQ(value.nType, ft_stringw) << "field " << field;
    return value.text;
}

} // namespace

// A field's index is its place in this list, so inserting or moving a name shifts the ones after
// it. Text fields are declared as ft_string although their values arrive as ft_stringw, which is
// why this test and TextOf expect different types.
TEST(ContentFields, NamesAndTypesInOrder)
{
    const wchar_t* const names[] = {L"Status", L"Startup type", L"Log on as", L"Description",
                                    L"Service name", L"Process ID", L"Path to executable", L"Service type",
                                    L"Error control", L"Dependencies", L"Risk", L"Computer"};
    // Must be fatal: the loop indexes names up to kContentFieldCount and would read past the array
    // if the count were larger.
    ASSERT_EQ(std::size(names), size_t(kContentFieldCount));
    for (int field = 0; field < kContentFieldCount; ++field) {
        SCOPED_TRACE(field);
        EXPECT_EQ(ContentFieldName(field), names[field]);
        EXPECT_EQ(ContentFieldType(field), field == kFieldProcessId ? ft_numeric_32 : ft_string);
    }
    // One past the last field and a negative index are both out of range. Asking for a type then
    // yields the end marker, asking for a name yields an empty string, and asking for a value
    // yields ft_nosuchfield.
    EXPECT_EQ(ContentFieldType(kContentFieldCount), ft_nomorefields);
    EXPECT_EQ(ContentFieldType(-1), ft_nomorefields);
    EXPECT_EQ(ContentFieldName(kContentFieldCount), L"");
    EXPECT_EQ(ContentValueOf(RunningRow(), kContentFieldCount).nType, ft_nosuchfield);
    EXPECT_EQ(ContentValueOf(RunningRow(), -1).nType, ft_nosuchfield);
}

TEST(ContentFields, EveryFieldOfARunningService)
{
    const ServiceRow row = RunningRow();
    EXPECT_EQ(TextOf(row, kFieldStatus), L"Running");
    EXPECT_EQ(TextOf(row, kFieldStartupType), L"Automatic");
    EXPECT_EQ(TextOf(row, kFieldLogOnAs), L"Local System");
    EXPECT_EQ(TextOf(row, kFieldDescription), L"Keeps the alphas in order.");
    EXPECT_EQ(TextOf(row, kFieldServiceName), L"alpha");
    // Compared with the record's own path, so the quotes and the arguments after the program have
    // to survive.
    EXPECT_EQ(TextOf(row, kFieldExecutablePath), row.binaryPath);
    EXPECT_EQ(TextOf(row, kFieldServiceType), L"Own process");
    EXPECT_EQ(TextOf(row, kFieldErrorControl), L"Normal");
    EXPECT_EQ(TextOf(row, kFieldDependencies), L"RpcSs, +NetworkProvider");
    // The process ID is a number, so it is read directly; TextOf would fail its type check.
    ContentValue pid = ContentValueOf(row, kFieldProcessId);
    EXPECT_EQ(pid.nType, ft_numeric_32);
    EXPECT_EQ(pid.nNumber, 1234);
}

// Each case alters the baseline record and reads one field. States 0 and 8 lie just outside the
// valid 1 to 7, and error control 4 just past the last valid 3, so they must give "Unknown".
// Service type 0x110 is own process (0x10) plus the interactive flag (0x100). The network service
// case leaves startName as LocalSystem, showing that the account kind decides the text; with kind
// 3 the name itself is shown.
TEST(ContentFields, ValuesThatDependOnTheRecord)
{
    struct Case {
        const char* label;
        // A plain function pointer, so the lambdas in the table cannot capture anything; they edit
        // the record in place.
        void (*change)(ServiceRow&);
        int field;
        const wchar_t* text; // nullptr: the field is empty
    };
    const Case cases[] = {
        {"stopped", [](ServiceRow& r) { r.dwCurrentState = SERVICE_STOPPED; }, kFieldStatus, L"Stopped"},
        {"start pending", [](ServiceRow& r) { r.dwCurrentState = 2; }, kFieldStatus, L"Starting"},
        {"stop pending", [](ServiceRow& r) { r.dwCurrentState = 3; }, kFieldStatus, L"Stopping"},
        {"continue pending", [](ServiceRow& r) { r.dwCurrentState = 5; }, kFieldStatus, L"Resuming"},
        {"pause pending", [](ServiceRow& r) { r.dwCurrentState = 6; }, kFieldStatus, L"Pausing"},
        {"paused", [](ServiceRow& r) { r.dwCurrentState = 7; }, kFieldStatus, L"Paused"},
        {"state 0", [](ServiceRow& r) { r.dwCurrentState = 0; }, kFieldStatus, L"Unknown"},
        {"state 8", [](ServiceRow& r) { r.dwCurrentState = 8; }, kFieldStatus, L"Unknown"},
        {"delayed", [](ServiceRow& r) { r.bDelayedStart = true; }, kFieldStartupType, L"Automatic (delayed start)"},
        {"delay only counts for automatic start",
         [](ServiceRow& r) { r.bDelayedStart = true; r.dwStartType = SERVICE_DEMAND_START; }, kFieldStartupType,
         L"Manual"},
        {"disabled", [](ServiceRow& r) { r.dwStartType = SERVICE_DISABLED; }, kFieldStartupType, L"Disabled"},
        {"boot", [](ServiceRow& r) { r.dwStartType = SERVICE_BOOT_START; }, kFieldStartupType, L"Boot"},
        {"system", [](ServiceRow& r) { r.dwStartType = SERVICE_SYSTEM_START; }, kFieldStartupType, L"System"},
        {"start type 9", [](ServiceRow& r) { r.dwStartType = 9; }, kFieldStartupType, L"Unknown"},
        {"local service",
         [](ServiceRow& r) { r.nAccountKind = 1; r.startName = L"NT AUTHORITY\\LocalService"; }, kFieldLogOnAs,
         L"Local Service"},
        {"network service", [](ServiceRow& r) { r.nAccountKind = 2; }, kFieldLogOnAs, L"Network Service"},
        {"an account", [](ServiceRow& r) { r.nAccountKind = 3; r.startName = L".\\Пользователь"; },
         kFieldLogOnAs, L".\\Пользователь"},
        {"an empty account", [](ServiceRow& r) { r.nAccountKind = 3; r.startName = L""; }, kFieldLogOnAs, nullptr},
        {"shared process", [](ServiceRow& r) { r.dwServiceType = SERVICE_WIN32_SHARE_PROCESS; }, kFieldServiceType,
         L"Shared process"},
        {"interactive", [](ServiceRow& r) { r.dwServiceType = 0x110; }, kFieldServiceType,
         L"Own process, interactive"},
        {"ignore", [](ServiceRow& r) { r.dwErrorControl = 0; }, kFieldErrorControl, L"Ignore"},
        {"severe", [](ServiceRow& r) { r.dwErrorControl = 2; }, kFieldErrorControl, L"Severe"},
        {"critical", [](ServiceRow& r) { r.dwErrorControl = 3; }, kFieldErrorControl, L"Critical"},
        {"error control 4", [](ServiceRow& r) { r.dwErrorControl = 4; }, kFieldErrorControl, L"Unknown"},
        {"no description", [](ServiceRow& r) { r.description = L""; }, kFieldDescription, nullptr},
        {"no dependencies", [](ServiceRow& r) { r.dependencies = L""; }, kFieldDependencies, nullptr},
        // A stopped service has no process, whatever id is left in the record.
        {"stopped with an id", [](ServiceRow& r) { r.dwCurrentState = SERVICE_STOPPED; }, kFieldProcessId, nullptr},
        {"no process", [](ServiceRow& r) { r.dwProcessId = 0; }, kFieldProcessId, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Built anew for each case, so one case's change cannot leak into the next.
        ServiceRow row = RunningRow();
        c.change(row);
        ContentValue value = ContentValueOf(row, c.field);
        // For an empty field only the type is checked, not whatever the text holds.
        if (!c.text) {
            EXPECT_EQ(value.nType, ft_fieldempty);
        } else {
            EXPECT_EQ(value.nType, ft_stringw);
            EXPECT_EQ(value.text, c.text);
        }
    }
}

// The input is a list of null-terminated strings closed by an extra null. Each literal writes one
// null after its last name and the compiler adds the closing one. The plus sign that marks a group
// is kept.
TEST(ContentFields, DependencyListsAsOneLine)
{
    EXPECT_EQ(JoinDependencies(L"RpcSs\0+Group\0Tcpip\0"), L"RpcSs, +Group, Tcpip");
    EXPECT_EQ(JoinDependencies(L"Only\0"), L"Only");
    // Two nulls in a row: a list with no names, as distinct from the null pointer below. Both give
    // an empty string.
    EXPECT_EQ(JoinDependencies(L"\0"), L"");
    EXPECT_EQ(JoinDependencies(nullptr), L"");
}

// The names in brackets have to match ContentFieldName exactly, and the headers follow the same
// order. Four columns plus name and extension make six widths, hence five commas.
TEST(ContentFields, DefaultViewShowsStateStartupAccountAndDescription)
{
    ContentView view = DefaultContentView();
    // The separator is a backslash followed by the letter n, two characters, not a line break.
    EXPECT_EQ(view.contents, L"[=<fs>.Status]\\n[=<fs>.Startup type]\\n[=<fs>.Log on as]\\n[=<fs>.Description]");
    EXPECT_EQ(view.headers, L"Status\\nStartup type\\nLog on as\\nDescription");
    // The name, the extension, then one width per column.
    EXPECT_EQ(std::count(view.widths.begin(), view.widths.end(), L','), 5);
    EXPECT_EQ(view.options, L"-1|0");
}
