// F7 in the plugin's panel: the Select computer dialog, and what it adds.
#include "hostbed/HostBed.h"
#include "res/resource.h"
#include "support/ImportPatch.h"
#include "support/Ui.h"
#include "support/WideText.h"

#include <gtest/gtest.h>

#include <atomic>

using hostbed::HostBed;

namespace {

constexpr char kDialogCaption[] = "Select computer";

std::string LocalComputerName()
{
    char szName[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD cch = sizeof(szName);
    return ::GetComputerNameA(szName, &cch) ? std::string(szName, cch) : std::string();
}

// The folders of the right panel: the computers the plugin lists.
std::vector<std::string> Folders(HostBed& bed)
{
    std::vector<std::string> folders;
    bed.OnUi([&] {
        for (const PanelEntry& entry : bed.Frame().Right().m_Entries) {
            if (entry.IsFolder() && !entry.IsParent())
                folders.emplace_back(testbed::A(entry.fd.cFileName));
        }
    });
    return folders;
}

// Types F7 with the modifiers, fills the dialog with `name` and presses OK
// (or Cancel when `name` is null); false when no dialog came.
bool AddThroughDialog(HostBed& bed, BYTE modifiers, const char* name)
{
    bed.Type(VK_F7, modifiers);
    HWND hDlg = testbed::WaitForWindow(testbed::kDialogClass, kDialogCaption, bed.ThreadId());
    if (!hDlg)
        return false;
    if (name) {
        ::SetDlgItemTextA(hDlg, IDC_SELCOMP_NAME, name);
        testbed::PressButton(hDlg, IDOK);
    } else {
        testbed::PressButton(hDlg, IDCANCEL);
    }
    return testbed::WaitForWindowGone(hDlg, 15000);
}

} // namespace

TEST(AddComputer, F7WithAnyModifiersOpensTheDialog)
{
    HostBed bed;
    ASSERT_TRUE(bed.Ready());
    bed.FocusPanel(bed.Frame().Right());
    for (BYTE modifiers : {BYTE(0), BYTE(hostbed::kShift), BYTE(hostbed::kCtrl), BYTE(hostbed::kAlt)}) {
        SCOPED_TRACE(testing::Message() << "modifiers " << int(modifiers));
        bed.ClearSeen();
        EXPECT_TRUE(AddThroughDialog(bed, modifiers, nullptr)) << "no Select computer dialog";
        ASSERT_TRUE(bed.Settle());
        EXPECT_EQ(bed.Rereads(), 1) << "the panel is reread after a cancel too";
        for (const hostbed::SeenKey& key : bed.HostKeys())
            EXPECT_NE(key.vk, static_cast<WPARAM>(VK_F7)) << "half of F7 reached the host";
    }
    EXPECT_TRUE(Folders(bed).empty());
}

TEST(AddComputer, AcceptedNames)
{
    const std::string local = LocalComputerName();
    struct Case {
        const char* typed;
        std::vector<std::string> folders;
    } cases[] = {
        // With a remote computer listed, the folder of every computer's
        // services beside it.
        {"LOCALHOST", {local, "#All computers"}},
        {"", {}}, // the local computer, listed already: no nameless folder
        {"SERVER9", {"SERVER9", "#All computers"}},
        {"\\\\SERVER8", {"SERVER8", "#All computers"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("typed \"") + c.typed + "\"");
        HostBed bed;
        ASSERT_TRUE(bed.Ready());
        bed.FocusPanel(bed.Frame().Right());
        ASSERT_TRUE(AddThroughDialog(bed, 0, c.typed));
        ASSERT_TRUE(bed.Settle());
        EXPECT_EQ(Folders(bed), c.folders);
    }
}

namespace {

std::atomic<int> g_nRemoteOpens{0};
testbed::ImportPatch* g_pOpenPatch = nullptr;

// A remote computer that does not answer (Wine opens the local manager for
// any name); the local one still does.
SC_HANDLE WINAPI RemoteUnreachable(LPCWSTR pszMachine, LPCWSTR pszDatabase, DWORD dwAccess)
{
    if (pszMachine && *pszMachine) {
        ++g_nRemoteOpens;
        ::SetLastError(ERROR_BAD_NETPATH);
        return nullptr;
    }
    return g_pOpenPatch->original<decltype(&::OpenSCManagerW)>()(pszMachine, pszDatabase, dwAccess);
}

} // namespace

TEST(AddComputer, UnreachableComputerShowsTheErrorOnceKeepsTheDialogAndAddsNothing)
{
    HostBed bed;
    ASSERT_TRUE(bed.Ready());
    testbed::ImportPatch open(bed.Module(), "advapi32.dll", "OpenSCManagerW",
                              reinterpret_cast<const void*>(RemoteUnreachable));
    g_pOpenPatch = &open;
    ASSERT_TRUE(open.active());
    g_nRemoteOpens = 0;
    bed.FocusPanel(bed.Frame().Right());
    hostbed::BoxAnswerer boxes(bed.ThreadId());
    bed.Type(VK_F7);
    HWND hDlg = testbed::WaitForWindow(testbed::kDialogClass, kDialogCaption, bed.ThreadId());
    ASSERT_NE(hDlg, nullptr);
    ::SetDlgItemTextA(hDlg, IDC_SELCOMP_NAME, "GONE");
    testbed::PressButton(hDlg, IDOK);
    ASSERT_TRUE(testbed::WaitUntil([&] { return boxes.Texts().size() == 1; }, 15000)) << "no error box";
    // The dialog is still there with the name, for another try.
    ASSERT_TRUE(testbed::WaitUntil([&] { return testbed::IsControlEnabled(hDlg, IDOK); }));
    EXPECT_EQ(testbed::ControlText(hDlg, IDC_SELCOMP_NAME), "GONE");
    testbed::PressButton(hDlg, IDCANCEL);
    ASSERT_TRUE(testbed::WaitForWindowGone(hDlg, 15000));
    ASSERT_TRUE(bed.Settle());
    EXPECT_EQ(boxes.Texts().size(), 1u);
    EXPECT_EQ(g_nRemoteOpens, 1);
    EXPECT_TRUE(Folders(bed).empty());
}

// The dialog offers the computer of the panel F7 was typed in, not the one
// another panel listed last.
TEST(AddComputer, F7PresetsThePanelsOwnComputer)
{
    hostbed::TwoComputerBed bed("SERVER1");
    ASSERT_TRUE(bed.Ready());
    struct Case {
        bool left;
        const char* preset;
    } cases[] = {{false, ""}, {true, "SERVER1"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.left ? "left panel (SERVER1)" : "right panel (local)");
        bed.FocusPanel(c.left ? bed.Frame().Left() : bed.Frame().Right());
        bed.Type(VK_F7);
        HWND hDlg = testbed::WaitForWindow(testbed::kDialogClass, kDialogCaption, bed.ThreadId());
        ASSERT_NE(hDlg, nullptr);
        EXPECT_EQ(testbed::ControlText(hDlg, IDC_SELCOMP_NAME), c.preset);
        testbed::PressButton(hDlg, IDCANCEL);
        ASSERT_TRUE(testbed::WaitForWindowGone(hDlg, 15000));
        ASSERT_TRUE(bed.Settle());
    }
}
