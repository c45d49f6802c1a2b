// The panel's columns through the module's content exports: every field of
// services in the states a panel shows, compared with the service manager;
// names that designate no listed service; the field list and default view.
#include "ColumnsBed.h"
#include "StateServices.h"

#include "platform/Handles.h"
#include "platform/Text.h"
#include "plugin/ContentApi.h"
#include "plugin/ContentFields.h"
#include "support/DependencyLayer.h"
#include "support/ImportPatch.h"

#include <gtest/gtest.h>

using namespace columns;
using panel::EntryName;
using panel::PanelWithServices;

namespace {

// Names and labels are 8-bit strings in these tests, while the wide export and the expected texts
// need UTF-16.
std::wstring W(const std::string& s) { return corvel::AnsiToWide(s); }

// The path of an entry in a folder ("" for the root).
std::string InFolder(const std::string& folder, const std::string& entry)
{
    // The folder comes without a closing backslash: "" and "x" give "\x", "\SERVER1" and "x" give
    // "\SERVER1\x".
    std::string path = folder;
    path += '\\';
    path += entry;
    return path;
}

// A manager or service that could not be opened shows up as a failure of the change itself. The
// assertion leaves only this helper, so the calling test runs on with the failure recorded.
void SetDescription(const std::string& name, const std::wstring& text)
{
    corvel::UniqueScHandle manager(::OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT));
    corvel::UniqueScHandle service(::OpenServiceA(manager.get(), name.c_str(), SERVICE_CHANGE_CONFIG));
    SERVICE_DESCRIPTIONW description{const_cast<wchar_t*>(text.c_str())};
    ASSERT_TRUE(::ChangeServiceConfig2W(service.get(), SERVICE_CONFIG_DESCRIPTION, &description));
}

// The texts are written out here and not taken from the plugin, so a changed wording fails the
// test. An unforeseen state gives "?", which matches no status.
const wchar_t* StatusText(DWORD state)
{
    switch (state) {
    case SERVICE_RUNNING: return L"Running";
    case SERVICE_STOPPED: return L"Stopped";
    case SERVICE_PAUSED: return L"Paused";
    case SERVICE_START_PENDING: return L"Starting";
    default: return L"?";
    }
}

// Windows' answer to the delayed-start level, for the services whose display
// name ends in "(delayed)"; Wine keeps no delay and refuses the level.
BOOL WINAPI DelayedByName(SC_HANDLE service, DWORD level, BYTE* buffer, DWORD size, DWORD* needed)
{
    // The other levels, the description among them, get the real answer.
    if (level != 3)
        return ::QueryServiceConfig2W(service, level, buffer, size, needed);
    BYTE config[8192];
    DWORD configNeeded = 0;
    BOOL delayed = FALSE;
    if (::QueryServiceConfigW(service, reinterpret_cast<QUERY_SERVICE_CONFIGW*>(config), sizeof(config),
                              &configNeeded)) {
        std::wstring display = reinterpret_cast<QUERY_SERVICE_CONFIGW*>(config)->lpDisplayName;
        // The suffix has 9 characters and something must stand before it: "ab (delayed)" has 12,
        // is compared from position 3 and counts, while "(delayed)" alone does not. If the
        // configuration cannot be read, the answer stays FALSE.
        delayed = display.size() > 9 && display.compare(display.size() - 9, 9, L"(delayed)") == 0;
    }
    *needed = sizeof(BOOL);
    // The needed size is stored before this test, so a caller that first asks with no buffer
    // learns the size and can come back with enough room.
    if (size < sizeof(BOOL)) {
        ::SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    *reinterpret_cast<BOOL*>(buffer) = delayed;
    return TRUE;
}

} // namespace

// Sets the descriptions before the plugin lists the folder, then checks each service's cells
// through both the wide and the 8-bit export. The description mixes Greek, Cyrillic and German
// letters, which a code page such as 1252 cannot hold together, so the 8-bit comparison leaves
// that field out.
TEST_F(PanelWithServices, EveryFieldOfServicesInEachState)
{
    for (const panel::SettledService& s : Services())
        SetDescription(s.service->Name(), L"Described as " + W(s.label) + L": Ω и ß");
    ColumnsPlugin plugin;
    ASSERT_TRUE(plugin.HasContent());
    ASSERT_TRUE(plugin.List("\\").Listed());

    for (const panel::SettledService& s : Services()) {
        SCOPED_TRACE(s.label);
        // The entry's name is built from the display name and the state, so the path finds the
        // service only if the panel lists it in the state it settled in.
        const std::string entry = InFolder("", EntryName(s.service->DisplayName(), s.state, false));
        const std::wstring path = W(entry);
        const ManagerView view = ViewOf(s.service->Name());
        // If the service had left its state since, every expectation below would describe the
        // wrong one, so the test stops here.
        ASSERT_EQ(view.state, s.state);
        struct Expected {
            int field;
            std::wstring text; // empty: the field is empty
        };
        // Only the executable path is taken from the service manager; the rest follows from how
        // the test services were set up. An empty text stands for the type ft_fieldempty, not for
        // a string of length 0.
        const Expected expected[] = {
            {kFieldStatus, StatusText(s.state)},
            {kFieldStartupType, L"Manual"},
            {kFieldLogOnAs, L"Local System"},
            {kFieldDescription, L"Described as " + W(s.label) + L": Ω и ß"},
            {kFieldServiceName, W(s.service->Name())},
            {kFieldExecutablePath, view.binaryPath},
            {kFieldServiceType, L"Own process"},
            {kFieldErrorControl, L"Normal"},
            // Wine keeps no dependencies.
            {kFieldDependencies, L""},
        };
        for (const Expected& e : expected) {
            SCOPED_TRACE(e.field);
            Cell cell = plugin.CellW(path, e.field);
            if (e.text.empty()) {
                EXPECT_EQ(cell.type, ft_fieldempty);
            } else {
                EXPECT_EQ(cell.type, ft_stringw);
                EXPECT_EQ(cell.text, e.text);
            }
            // The 8-bit function gives the same text in the code page, for
            // what the code page holds.
            if (e.field != kFieldDescription) {
                Cell narrow = plugin.CellA(entry, e.field);
                EXPECT_EQ(narrow.type, e.text.empty() ? ft_fieldempty : ft_string);
                EXPECT_EQ(narrow.text, e.text);
            }
        }
        // Checked apart from the table because it is a number. A stopped service has no process,
        // and its cell must be empty, not 0.
        Cell pid = plugin.CellW(path, kFieldProcessId);
        if (s.state == SERVICE_STOPPED) {
            EXPECT_EQ(pid.type, ft_fieldempty);
        } else {
            EXPECT_EQ(pid.type, ft_numeric_32);
            EXPECT_EQ(static_cast<DWORD>(pid.number), view.processId);
            // Equality alone would also hold if both sides were 0, for instance when the process
            // could not be read.
            EXPECT_NE(pid.number, 0);
        }
    }
}

TEST(ColumnsPanel, NamesOfNoListedServiceGiveEmptyCells)
{
    testbed::TestService service;
    ASSERT_TRUE(service.valid());
    ColumnsPlugin plugin({.computers = {"SERVER1"}});
    ASSERT_TRUE(plugin.HasContent());
    ASSERT_TRUE(plugin.List("\\").Listed());
    const std::string entry = EntryName(service.DisplayName(), SERVICE_STOPPED, false);
    ASSERT_EQ(plugin.CellW(W(InFolder("", entry)), kFieldServiceName).text, W(service.Name()));

    const std::string paths[] = {
        "\\No such service. ",
        // The same entry in a folder that was not listed: another computer's.
        InFolder("\\SERVER1", entry),
        "\\#Remote computer. ",
        "\\SERVER1",
        "\\",
        "",
    };
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        for (int field = 0; field < kContentFieldCount; ++field) {
            EXPECT_EQ(plugin.CellW(W(path), field).type, ft_fieldempty) << "field " << field;
            EXPECT_EQ(plugin.CellA(path, field).type, ft_fieldempty) << "field " << field;
        }
    }
    EXPECT_EQ(plugin.CellW(W(InFolder("", entry)), kContentFieldCount).type, ft_nosuchfield);
    EXPECT_EQ(plugin.CellW(W(InFolder("", entry)), -1).type, ft_nosuchfield);

    // Listing the computer's folder gives its entries their cells, and the
    // root's, listed before (the other panel), keep theirs.
    ASSERT_TRUE(plugin.List("\\SERVER1").Listed());
    EXPECT_EQ(plugin.CellW(W(InFolder("\\SERVER1", entry)), kFieldServiceName).text, W(service.Name()));
    EXPECT_EQ(plugin.CellW(W(InFolder("", entry)), kFieldServiceName).text, W(service.Name()));

    // A command typed in the other panel, on the local computer, leaves
    // both; removing SERVER1 ends its folder's cells, the root's stay.
    std::vector<std::string> boxes;
    ASSERT_TRUE(plugin.Command("\\", "type manual " + service.Name(), boxes));
    EXPECT_EQ(plugin.CellW(W(InFolder("\\SERVER1", entry)), kFieldServiceName).text, W(service.Name()));
    EXPECT_EQ(plugin.CellW(W(InFolder("", entry)), kFieldServiceName).text, W(service.Name()));
    ASSERT_TRUE(plugin.Command("\\SERVER1", "remove SERVER1", boxes));
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(plugin.CellW(W(InFolder("\\SERVER1", entry)), kFieldServiceName).type, ft_fieldempty);
    EXPECT_EQ(plugin.CellW(W(InFolder("", entry)), kFieldServiceName).text, W(service.Name()));
}

TEST(ColumnsPanel, DelayedStartSharedProcessAndDependencies)
{
    // Both services start automatically, so the delay alone can make their startup texts differ.
    testbed::TestService delayed("", "delayed", SERVICE_AUTO_START);
    testbed::TestService plain("", "auto", SERVICE_AUTO_START);
    ASSERT_TRUE(delayed.valid() && plain.valid());
    // The ending is what DelayedByName looks for, so this name is what makes the service count as
    // delayed.
    const std::string delayedDisplay = delayed.Name() + " (delayed)";
    {
        corvel::UniqueScHandle manager(::OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT));
        corvel::UniqueScHandle service(::OpenServiceA(manager.get(), delayed.Name().c_str(), SERVICE_CHANGE_CONFIG));
        // Changes the type and the display name only; SERVICE_NO_CHANGE and the null arguments
        // leave the other settings as they are.
        ASSERT_TRUE(::ChangeServiceConfigA(service.get(), SERVICE_WIN32_SHARE_PROCESS, SERVICE_NO_CHANGE,
                                           SERVICE_NO_CHANGE, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                           delayedDisplay.c_str()));
    }
    // The delayed one depends on the other and on a group.
    ASSERT_EQ(testbed::SetDependencies(delayed.Name(), {plain.Name(), "+CorvelGroup"}), 0u);
    ColumnsPlugin plugin;
    ASSERT_TRUE(plugin.HasContent());
    // Needs the module loaded, so it comes after the plugin, and it must be in place before the
    // cells are read. Being declared later, the patch and the layer are also destroyed before the
    // plugin object.
    testbed::ProcAddressPatch patch(plugin.Module(), "QueryServiceConfig2W",
                                    reinterpret_cast<const void*>(&DelayedByName));
    ASSERT_TRUE(patch.active());
    // Wine keeps dependencies but reports none; the layer reports them.
    testbed::DependencyLayer layer(plugin.Module());
    ASSERT_TRUE(layer.active());
    ASSERT_TRUE(plugin.List("\\").Listed());
    // Uses the new display name, under which the service manager now lists the service.
    const std::wstring delayedPath = W(InFolder("", EntryName(delayedDisplay, SERVICE_STOPPED, false)));
    const std::wstring plainPath = W(InFolder("", EntryName(plain.DisplayName(), SERVICE_STOPPED, false)));
    EXPECT_EQ(plugin.CellW(delayedPath, kFieldStartupType).text, L"Automatic (delayed start)");
    EXPECT_EQ(plugin.CellW(plainPath, kFieldStartupType).text, L"Automatic");
    EXPECT_EQ(plugin.CellW(delayedPath, kFieldServiceType).text, L"Shared process");
    EXPECT_EQ(plugin.CellW(plainPath, kFieldServiceType).text, L"Own process");
    // The names keep their order and are joined by a comma and a blank; the plus sign that marks a
    // group stays in the text.
    EXPECT_EQ(plugin.CellW(delayedPath, kFieldDependencies).text, W(plain.Name()) + L", +CorvelGroup");
    EXPECT_EQ(plugin.CellW(plainPath, kFieldDependencies).type, ft_fieldempty);
}

TEST(ColumnsPanel, FieldsAndDefaultViewAsTheHostReadsThem)
{
    ColumnsPlugin plugin;
    ASSERT_TRUE(plugin.HasContent());
    const char* const names[] = {"Status", "Startup type", "Log on as", "Description", "Service name",
                                 "Process ID", "Path to executable", "Service type", "Error control",
                                 "Dependencies", "Risk", "Computer"};
    for (int i = 0; i < kContentFieldCount; ++i) {
        std::string name;
        EXPECT_EQ(plugin.Field(i, name), i == kFieldProcessId ? ft_numeric_32 : ft_string) << i;
        EXPECT_EQ(name, names[i]);
    }
    std::string name;
    EXPECT_EQ(plugin.Field(kContentFieldCount, name), ft_nomorefields);

    std::string contents, headers, widths, options;
    ASSERT_TRUE(plugin.DefaultView(contents, headers, widths, options));
    EXPECT_EQ(contents, "[=<fs>.Status]\\n[=<fs>.Startup type]\\n[=<fs>.Log on as]\\n[=<fs>.Description]");
    EXPECT_EQ(headers, "Status\\nStartup type\\nLog on as\\nDescription");
    EXPECT_FALSE(widths.empty());
    EXPECT_EQ(options, "-1|0");
}
