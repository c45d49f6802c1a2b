// The host program's own behaviour: its panels, columns, selection, keys
// and commands, with the plugin loaded as the file manager loads it.
#include "host/HostCommands.h"
#include "hostbed/HostBed.h"
#include "support/Paths.h"
#include "support/PeImage.h"
#include "support/TestService.h"
#include "support/Ui.h"
#include "support/WideText.h"

#include <commctrl.h>

#include <gtest/gtest.h>

using hostbed::HostBed;
using hostbed::HostSettings;
using testbed::TestService;

namespace {

// The names are copied on the host's thread, which owns the entries and may replace them in a
// reread. The test then works on its own copy, whose indexes match the panel's only until the next
// reread.
std::vector<std::string> Names(HostBed& bed, CPanel& panel)
{
    std::vector<std::string> names;
    bed.OnUi([&] {
        for (const PanelEntry& entry : panel.m_Entries)
            names.emplace_back(testbed::A(entry.fd.cFileName));
    });
    return names;
}

// Gives an empty string when the clipboard cannot be opened or holds no text. The memory belongs
// to the clipboard, so it is unlocked but not freed.
std::string ClipboardText()
{
    std::string text;
    if (!::OpenClipboard(nullptr))
        return text;
    if (HANDLE h = ::GetClipboardData(CF_TEXT)) {
        if (const char* p = static_cast<const char*>(::GlobalLock(h))) {
            text = p;
            ::GlobalUnlock(h);
        }
    }
    ::CloseClipboard();
    return text;
}

// Hot keys away from the keys the host program itself uses.
HostSettings QuietHotKeys()
{
    HostSettings settings;
    // The low byte is the key and the high byte its modifiers.
    settings.hkStart = MAKEWORD('S', hostbed::kCtrl | hostbed::kAlt);
    settings.hkStop = MAKEWORD('T', hostbed::kCtrl | hostbed::kAlt);
    settings.hkRestart = MAKEWORD('R', hostbed::kCtrl | hostbed::kAlt);
    return settings;
}

} // namespace

TEST(HostApp, PanelsShowColumnsCaptionsAndTheirFolders)
{
    TestService service("", "appcol");
    ASSERT_TRUE(service.valid());
    HostBed bed;
    ASSERT_TRUE(bed.Ready());
    CPanel& right = bed.Frame().Right();
    CPanel& left = bed.Frame().Left();

    // The local panel has the file columns; the plugin's has the plugin's
    // default view after the name, as the file manager shows it.
    for (CPanel* panel : {&left, &right}) {
        const int nColumns = static_cast<int>(::SendMessageA(panel->m_hHeader, HDM_GETITEMCOUNT, 0, 0));
        ASSERT_EQ(nColumns, panel == &left ? 3 : 5);
        std::vector<std::string> titles;
        for (int i = 0; i < nColumns; ++i) {
            char szText[32] = {};
            HDITEMA item{};
            item.mask = HDI_TEXT;
            item.pszText = szText;
            item.cchTextMax = sizeof(szText);
            ::SendMessageA(panel->m_hHeader, HDM_GETITEMA, i, reinterpret_cast<LPARAM>(&item));
            titles.emplace_back(szText);
        }
        const std::vector<std::string> expected =
            panel == &left ? std::vector<std::string>{"Name", "Size", "Date"}
                           : std::vector<std::string>{"Name", "Status", "Startup type", "Log on as", "Description"};
        EXPECT_EQ(titles, expected);
    }
    EXPECT_EQ(testbed::WindowText(right.m_hCaption), "\\\\\\Corvel\\*.*");
    EXPECT_EQ(testbed::WindowText(left.m_hCaption), bed.Folder().Path() + "*.*");

    std::vector<std::string> names = Names(bed, right);
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.front(), "#Remote computer. ");
    EXPECT_NE(std::find(names.begin(), names.end(), service.DisplayName() + " . "), names.end());
    bool bIcons = true;
    bed.OnUi([&] {
        for (const PanelEntry& entry : right.m_Entries)
            bIcons = bIcons && entry.hIcon != nullptr;
    });
    EXPECT_TRUE(bIcons) << "every plugin entry has the plugin's small icon";

    // The local panel: ".." on top, then the bed's files with their sizes.
    names = Names(bed, left);
    ASSERT_GE(names.size(), 3u);
    EXPECT_EQ(names.front(), "..");
    std::string settings = testbed::ReadFileBytes(bed.Folder().File("corvel.cfg"));
    bool bSize = false;
    bed.OnUi([&] {
        for (const PanelEntry& entry : left.m_Entries)
            bSize = bSize || (std::wstring(entry.fd.cFileName) == L"corvel.cfg" && entry.fd.nFileSizeLow == settings.size());
    });
    EXPECT_TRUE(bSize);
}

TEST(HostApp, InsertAndSpaceMarkEntriesAndTheCopyCommandHandsOverTheirNames)
{
    TestService a("", "appsela"), b("", "appselb");
    ASSERT_TRUE(a.valid() && b.valid());
    HostBed bed(QuietHotKeys());
    ASSERT_TRUE(bed.Ready());
    CPanel& right = bed.Frame().Right();
    std::vector<std::string> names = Names(bed, right);
    // A missing name gives names.size(), the index past the end, which the ASSERT_LT checks below
    // turn into a failure before it is used.
    auto index = [&](const std::string& display) {
        return static_cast<int>(std::find(names.begin(), names.end(), display + " . ") - names.begin());
    };
    int ia = index(a.DisplayName()), ib = index(b.DisplayName());
    ASSERT_LT(ia, static_cast<int>(names.size()));
    ASSERT_LT(ib, static_cast<int>(names.size()));

    // Injected keys go to the window that has the focus, so the panel needs it before anything is
    // typed.
    bed.FocusPanel(right);
    bed.OnUi([&] { right.SetCursor(ia); });
    bed.Type(VK_INSERT); // marks a, the cursor moves on
    bed.OnUi([&] { right.SetCursor(ib); });
    bed.Type(VK_SPACE); // marks b, the cursor stays
    bed.Type(VK_SPACE); // and unmarks it
    // The third press leaves b marked again, so the copy below should find both entries.
    bed.Type(VK_SPACE);
    ASSERT_TRUE(bed.Settle());
    int nCursor = -1;
    bed.OnUi([&] { nCursor = right.CursorIndex(); });
    EXPECT_EQ(nCursor, ib);

    // The services may be listed in either order. With ia = 5 and ib = 3 the smaller index is not
    // ia, so `first` is names[3] and `second` is names[5].
    std::string first = std::min(ia, ib) == ia ? names[ia] : names[ib];
    std::string second = std::min(ia, ib) == ia ? names[ib] : names[ia];
    ::SendMessageA(bed.Frame().m_hWnd, kHostCommandMessage, kHostCopyNames, 0);
    // The command was sent, not posted, so the clipboard can be read as soon as the call returns.
    EXPECT_EQ(ClipboardText(), first + "\r\n" + second) << "panel order, CR LF between";

    // Nothing marked: the entry under the cursor.
    bed.OnUi([&] {
        // The marks are cleared directly in the entries, without keys, so that only the cursor
        // tells the command what to copy.
        for (PanelEntry& entry : right.m_Entries)
            entry.bSelected = false;
        right.SetCursor(ia);
    });
    ::SendMessageA(bed.Frame().m_hWnd, kHostCommandMessage, kHostCopyNames, 0);
    EXPECT_EQ(ClipboardText(), names[ia]);
}

TEST(HostApp, EnterOpensAFolderBackspaceAndTabMoveAround)
{
    HostSettings settings = QuietHotKeys();
    settings.computers = {"FARPC"};
    HostBed bed(settings);
    ASSERT_TRUE(bed.Ready());
    CPanel& right = bed.Frame().Right();
    std::vector<std::string> names = Names(bed, right);
    int nFolder = static_cast<int>(std::find(names.begin(), names.end(), "FARPC") - names.begin());
    ASSERT_LT(nFolder, static_cast<int>(names.size()));

    bed.FocusPanel(right);
    bed.OnUi([&] { right.SetCursor(nFolder); });
    bed.Type(VK_RETURN);
    ASSERT_TRUE(bed.Settle());
    EXPECT_EQ(testbed::WindowText(right.m_hCaption), "\\\\\\Corvel\\FARPC\\*.*");
    names = Names(bed, right);
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.front(), "..");

    bed.Type(VK_BACK);
    ASSERT_TRUE(bed.Settle());
    EXPECT_EQ(testbed::WindowText(right.m_hCaption), "\\\\\\Corvel\\*.*");
    int nCursor = -1;
    bed.OnUi([&] { nCursor = right.CursorIndex(); });
    EXPECT_EQ(nCursor, nFolder) << "back on the folder it came from";

    bed.Type(VK_TAB);
    ASSERT_TRUE(testbed::WaitUntil([&] {
        GUITHREADINFO info{};
        info.cbSize = sizeof(info);
        return ::GetGUIThreadInfo(bed.ThreadId(), &info) && info.hwndFocus == bed.Frame().Left().m_hList;
    }));
}

TEST(HostApp, F5CopiesAServiceOutIntoTheOtherPanelsFolder)
{
    TestService service("", "appcopy");
    ASSERT_TRUE(service.valid());
    HostBed bed(QuietHotKeys());
    ASSERT_TRUE(bed.Ready());
    CPanel& right = bed.Frame().Right();
    // A service shown as "X" is the entry "X . " in the panel, and its copy is the file "X.txt".
    const std::string entry = service.DisplayName() + " . ";
    std::vector<std::string> names = Names(bed, right);
    int nEntry = static_cast<int>(std::find(names.begin(), names.end(), entry) - names.begin());
    ASSERT_LT(nEntry, static_cast<int>(names.size()));

    bed.FocusPanel(right);
    bed.OnUi([&] { right.SetCursor(nEntry); });
    bed.Type(VK_F5);
    ASSERT_TRUE(bed.Settle());
    // The plugin names the copy: the entry's name without its marks, as text.
    const std::string copy = service.DisplayName() + ".txt";
    std::string report = testbed::ReadFileBytes(bed.Folder().File(copy));
    EXPECT_NE(report.find(service.Name()), std::string::npos) << "the report names the service";
    // The listing is fetched again, as the earlier copy came from the other panel and from before
    // the key.
    names = Names(bed, bed.Frame().Left());
    EXPECT_NE(std::find(names.begin(), names.end(), copy), names.end()) << "the local panel was reread";
}

TEST(HostApp, TheProgramImportsSystemDllsOnly)
{
    testbed::PeImage image = testbed::ReadPeImage(testbed::ProgramPath("corvelhost"));
    ASSERT_TRUE(image.valid) << "corvelhost.exe is not built beside the tests";
    // The host program must have the bitness of the tests: in a 64-bit build a pointer has 8
    // bytes, so is64 has to be true.
    EXPECT_EQ(image.is64, sizeof(void*) == 8);
    // Compared with an empty list rather than tested for emptiness, so that a failure prints the
    // names of the DLLs.
    EXPECT_EQ(testbed::NonSystemImports(image.importDlls), std::vector<std::string>{});
}
