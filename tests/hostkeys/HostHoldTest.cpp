// The plugin's hold on the host: which window it takes, how it lets go of the
// window procedure, and what it leaves of the user's clipboard.
#include "host/HostCommands.h"
#include "hostbed/HostBed.h"
#include "support/InjectedKeys.h"
#include "support/Paths.h"
#include "support/TempFolder.h"
#include "support/TestService.h"
#include "support/Ui.h"
#include "support/WideText.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <cstring>
#include <string>

using hostbed::HostBed;
using hostbed::HostSettings;
using testbed::TestService;

namespace {

// A bed's folder holds the plugin under the file name it was built with, so this name joined to
// Folder() gives the full path of that bed's own copy.
std::string ModuleCopyName()
{
    // For C:\out\x.dll this gives x.dll. A path without a backslash comes back whole, since npos +
    // 1 wraps to 0.
    const std::string source = testbed::ModulePath();
    return source.substr(source.find_last_of('\\') + 1);
}

// A message that DefWindowProc answers: proof that the chain of window
// procedures still reaches the host's own.
bool ChainReachesTheHost(HWND hMain, const char* pszTitle)
{
    ::SendMessageA(hMain, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(pszTitle));
    // Both the setting and the reading go through the window procedure. Titles must fit in 63
    // characters, or the comparison fails on the cut text.
    char szTitle[64] = {};
    ::GetWindowTextA(hMain, szTitle, sizeof(szTitle));
    return std::strcmp(szTitle, pszTitle) == 0;
}

// Another program's subclass of the host window, installed after the
// plugin's: it keeps what it replaced and calls it.
WNDPROC g_pfnSavedByForeign = nullptr;
// Counted on the host's thread and read on the test's. SendMessage returns after the procedure has
// run, so the count is complete when it is read.
LONG g_nForeignCalls = 0;

LRESULT CALLBACK ForeignProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    ::InterlockedIncrement(&g_nForeignCalls);
    // CallWindowProcA rather than a direct call: what SetWindowLongPtrA returned may be a handle
    // that stands for a procedure, not its address.
    return ::CallWindowProcA(g_pfnSavedByForeign, hWnd, uMsg, wParam, lParam);
}

// The service marked in the plugin's panel, which has the focus.
void MarkAndFocus(HostBed& bed, const TestService& service)
{
    // The mark picks the service, not the cursor, which Mark() leaves on the first entry.
    bed.Mark({service.DisplayName()});
    bed.FocusPanel(bed.Frame().Right());
}

} // namespace

// The chain is ForeignProc, the plugin's procedure, the host's. The plugin goes first although it
// sits in the middle, then ForeignProc goes, and after each step a message must still get through
// to the host.
TEST(HostHold, ASubclassInstalledAfterOursSurvivesTheUnloadAndTheHostKeepsRunning)
{
    HostBed bed;
    ASSERT_TRUE(bed.Ready());
    CHostFrame& frame = bed.Frame();
    HWND hMain = frame.m_hWnd;
    // Done on the host's thread, so no message can be dispatched between the exchange and the
    // store, when ForeignProc would call a null pointer.
    bed.OnUi([&] {
        g_pfnSavedByForeign = reinterpret_cast<WNDPROC>(
            ::SetWindowLongPtrA(hMain, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ForeignProc)));
    });
    ASSERT_NE(g_pfnSavedByForeign, nullptr);
    // The right panel's entries came from the plugin, so the panels are emptied while its module
    // is still loaded.
    bed.OnUi([&] {
        frame.Left().ClearEntries();
        frame.Right().ClearEntries();
        frame.m_Plugin.Unload();
    });
    // Asked by full path, as a bare name would also match a module of the same name loaded from
    // another folder.
    EXPECT_EQ(::GetModuleHandleA(bed.Folder().File(ModuleCopyName()).c_str()), nullptr) << "the module stayed";
    EXPECT_EQ(::GetWindowLongPtrA(hMain, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(ForeignProc))
        << "the unload dropped a subclass installed after the plugin's";

    // From zero, so that the count covers only messages that came after the unload.
    g_nForeignCalls = 0;
    EXPECT_TRUE(ChainReachesTheHost(hMain, "through the foreign subclass"));
    EXPECT_GT(g_nForeignCalls, 0);
    // The other program lets go in its turn and puts back what it saved: the
    // plugin's procedure, which must still forward with the module gone.
    bed.OnUi([&] { ::SetWindowLongPtrA(hMain, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_pfnSavedByForeign)); });
    EXPECT_TRUE(ChainReachesTheHost(hMain, "after the foreign subclass went"));
    // A real keystroke passes through the host's queue and keyboard hooks as well, which the sent
    // messages above do not.
    bed.FocusPanel(frame.Left());
    bed.Type(VK_DOWN);
    EXPECT_TRUE(bed.Settle()) << "the host stopped taking keys";
}

namespace {

// A subclass under the plugin's that unloads the plugin while handling a
// message: the plugin's procedure is on the stack below it at that moment.
constexpr UINT kUnloadNow = WM_APP + 77;
// The host's own procedure: the test installs UnloadingProc between two loads of the plugin, when
// no subclass of the plugin's is on the window.
WNDPROC g_pfnBelowSaved = nullptr;
// A window procedure gets no context argument, so the frame comes by this global. It is set before
// UnloadingProc is installed and cleared after it is removed.
CHostFrame* g_pFrame = nullptr;

LRESULT CALLBACK UnloadingProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (uMsg == kUnloadNow) {
        g_pFrame->Left().ClearEntries();
        g_pFrame->Right().ClearEntries();
        // The return from this handler leads back into the plugin's procedure, which called it,
        // after Unload() has already run.
        g_pFrame->m_Plugin.Unload();
        // DefWindowProc would answer 0 to such a message, so a 1 at the sender shows that this
        // branch ran and that the plugin's procedure handed the result back unchanged.
        return 1;
    }
    return ::CallWindowProcA(g_pfnBelowSaved, hWnd, uMsg, wParam, lParam);
}

} // namespace

// The bed starts with the plugin loaded, so it is unloaded, UnloadingProc is put in, and the
// plugin is loaded again on top. The chain is then the plugin's procedure, UnloadingProc, the
// host's.
TEST(HostHold, AnUnloadWhileThePluginsProcedureIsOnTheStackReturnsSafely)
{
    HostBed bed;
    ASSERT_TRUE(bed.Ready());
    CHostFrame& frame = bed.Frame();
    HWND hMain = frame.m_hWnd;
    g_pFrame = &frame;
    const std::string module = bed.Folder().File(ModuleCopyName());
    bool bLoaded = false;
    bed.OnUi([&] {
        frame.Left().ClearEntries();
        frame.Right().ClearEntries();
        frame.m_Plugin.Unload();
        g_pfnBelowSaved = reinterpret_cast<WNDPROC>(
            ::SetWindowLongPtrA(hMain, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(UnloadingProc)));
        bLoaded = frame.m_Plugin.Load(testbed::W(module).c_str());
    });
    // Carried out of the lambda in a flag, because an ASSERT inside would leave only the lambda
    // and the test would run on.
    ASSERT_TRUE(bLoaded);
    // Without the plugin's procedure on top, the message below would reach UnloadingProc directly
    // and the case would not be tested.
    ASSERT_NE(::GetWindowLongPtrA(hMain, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(UnloadingProc))
        << "the plugin did not subclass the host";

    // Sent from the test's thread, this returns only when the host's thread has come back through
    // every procedure on its stack, so the checks below see the finished unload.
    EXPECT_EQ(::SendMessageA(hMain, kUnloadNow, 0, 0), 1);
    EXPECT_EQ(::GetModuleHandleA(module.c_str()), nullptr);
    EXPECT_EQ(::GetWindowLongPtrA(hMain, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(UnloadingProc))
        << "the plugin's procedure was on top: the one below it goes back";
    EXPECT_TRUE(ChainReachesTheHost(hMain, "after an unload from inside"));
    bed.OnUi([&] { ::SetWindowLongPtrA(hMain, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_pfnBelowSaved)); });
    g_pFrame = nullptr;
}

namespace {

// Another instance of the host program, in a process of its own, its window
// above every other so that the first window of the class is its.
class OtherHostProcess {
public:
    OtherHostProcess()
    {
        std::string module = m_Folder.File(ModuleCopyName());
        EXPECT_TRUE(::CopyFileA(testbed::ModulePath().c_str(), module.c_str(), FALSE));
        // The paths are quoted for the sake of spaces. The lone backslash, the plugin path, is
        // not: before a closing quote it would escape it.
        std::string command =
            "\"" + testbed::ProgramPath("corvelhost") + "\" \"" + module + "\" \\ \"" + m_Folder.Path() + "\"";
        STARTUPINFOA si{};
        si.cb = sizeof(si);
        // On failure m_Process stays all zero and m_hWnd null. The destructor then has nothing to
        // end, and the test sees the missing window.
        if (!::CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, m_Folder.Path().c_str(),
                              &si, &m_Process))
            return;
        // The window appears some time after the process starts, so it is polled for; the lambda
        // keeps the handle it finds.
        testbed::WaitUntil([&] { return (m_hWnd = FindWindowOf(m_Process.dwProcessId)) != nullptr; }, 30000);
        // Window searches go from top to bottom. Topmost keeps this window ahead of the bed's,
        // which is created later, and without activation it does not take the focus.
        if (m_hWnd)
            ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
    ~OtherHostProcess()
    {
        if (!m_Process.hProcess)
            return;
        if (m_hWnd)
            ::PostMessageA(m_hWnd, WM_CLOSE, 0, 0);
        // Asked to close first, ended by force after 20 seconds. The process must be gone before
        // m_Folder is destroyed, as it runs the module copy there and has the folder as its
        // current directory.
        if (::WaitForSingleObject(m_Process.hProcess, 20000) != WAIT_OBJECT_0)
            ::TerminateProcess(m_Process.hProcess, 1);
        ::WaitForSingleObject(m_Process.hProcess, 10000);
        ::CloseHandle(m_Process.hThread);
        ::CloseHandle(m_Process.hProcess);
    }
    HWND Window() const noexcept { return m_hWnd; }

private:
    testbed::TempFolder m_Folder;
    PROCESS_INFORMATION m_Process{};
    HWND m_hWnd = nullptr;

    static HWND FindWindowOf(DWORD dwProcess)
    {
        // Each search goes on after the last window found, because the class alone does not tell
        // one host process from another.
        for (HWND h = ::FindWindowExW(nullptr, nullptr, kHostMainClass, nullptr); h;
             h = ::FindWindowExW(nullptr, h, kHostMainClass, nullptr)) {
            DWORD dwOwner = 0;
            ::GetWindowThreadProcessId(h, &dwOwner);
            if (dwOwner == dwProcess && ::IsWindowVisible(h))
                return h;
        }
        return nullptr;
    }
};

} // namespace

TEST(HostHold, TheHostWindowOfAnotherProcessGetsNothing)
{
    OtherHostProcess other;
    ASSERT_NE(other.Window(), nullptr) << "the other host did not start";
    ASSERT_EQ(::FindWindowW(kHostMainClass, nullptr), other.Window()) << "the other host's window is not the first";

    TestService service("", "hhother");
    ASSERT_TRUE(service.valid());
    HostBed bed;
    ASSERT_TRUE(bed.Ready());
    MarkAndFocus(bed, service);
    bed.ClearSeen();
    bed.Type(VK_F5);
    ASSERT_TRUE(bed.Settle());
    // The names came from this host's panel, and the reread went to it.
    EXPECT_EQ(service.State(), static_cast<DWORD>(SERVICE_RUNNING));
    // The key's own reread, and at most one of the live panel's when a
    // state settled after it (the panel then showed a pending one).
    EXPECT_GE(bed.Rereads(), 1);
    EXPECT_LE(bed.Rereads(), 2);
}

namespace {

// The last character has no place in common 8-bit code pages, so text saved and put back through
// them would come out changed.
const wchar_t kUserText[] = L"the user's own text \x263A";
const char kPrivateFormat[] = "Corvel test private format";
// Twelve bytes with the closing null. The null inside would end a copy made as a string after
// nine.
const char kPrivateBytes[] = "\x01\x02private\x00\x03";

// The caller must have the clipboard open. After a successful SetClipboardData the system owns the
// memory, so it is not freed here.
bool PutOnClipboard(UINT uFormat, const void* pData, size_t cb)
{
    HGLOBAL h = ::GlobalAlloc(GMEM_MOVEABLE, cb);
    void* p = h ? ::GlobalLock(h) : nullptr;
    if (!p)
        return false;
    std::memcpy(p, pData, cb);
    ::GlobalUnlock(h);
    return ::SetClipboardData(uFormat, h) != nullptr;
}

std::string ClipboardBytes(UINT uFormat)
{
    std::string bytes;
    // Another program may have the clipboard open for a moment, so opening is retried. Failure
    // gives an empty string.
    if (!testbed::WaitUntil([] { return ::OpenClipboard(nullptr) != FALSE; }))
        return bytes;
    if (HANDLE h = ::GetClipboardData(uFormat)) {
        if (const char* p = static_cast<const char*>(::GlobalLock(h))) {
            // GlobalSize may be more than was asked for, so callers cut off the tail themselves.
            bytes.assign(p, ::GlobalSize(h));
            ::GlobalUnlock(h);
        }
    }
    ::CloseClipboard();
    return bytes;
}

} // namespace

TEST(HostHold, TheClipboardsContentsSurviveAHotKey)
{
    TestService service("", "hhclip");
    ASSERT_TRUE(service.valid());
    HostBed bed;
    ASSERT_TRUE(bed.Ready());
    const UINT uPrivate = ::RegisterClipboardFormatA(kPrivateFormat);
    ASSERT_TRUE(testbed::WaitUntil([] { return ::OpenClipboard(nullptr) != FALSE; }));
    ::EmptyClipboard();
    bool bPut = PutOnClipboard(CF_UNICODETEXT, kUserText, sizeof(kUserText)) &&
                PutOnClipboard(uPrivate, kPrivateBytes, sizeof(kPrivateBytes));
    ::CloseClipboard();
    // Checked only after the clipboard is closed, since leaving the test with it open would lock
    // others out.
    ASSERT_TRUE(bPut);

    MarkAndFocus(bed, service);
    bed.Type(VK_F5);
    ASSERT_TRUE(bed.Settle());
    // The key must have worked; otherwise the clipboard could be intact merely because nothing had
    // touched it.
    ASSERT_EQ(service.State(), static_cast<DWORD>(SERVICE_RUNNING)) << "the names did not reach the plugin";

    std::string text = ClipboardBytes(CF_UNICODETEXT);
    // Going through c_str() ends the text at its first null, which drops the terminator and what
    // follows it in the block.
    EXPECT_EQ(std::wstring(reinterpret_cast<const wchar_t*>(text.data()), text.size() / sizeof(wchar_t)).c_str(),
              std::wstring(kUserText));
    EXPECT_EQ(ClipboardBytes(uPrivate).substr(0, sizeof(kPrivateBytes)), std::string(kPrivateBytes, sizeof(kPrivateBytes)));
}

TEST(HostHold, HotKeysCompareTheKeyAndTheModifiersAsTheKeystrokeHadThem)
{
    struct Case {
        const char* what;
        WORD hotKey;
        // Sent in one batch, as scripts send keys: by the time the host's
        // thread handles the key, the modifier is up again.
        std::vector<std::pair<WORD, bool>> keys;
        bool bActs;
    } cases[] = {
        {"an extended key (the hot-key field's flag kept in the setting)", MAKEWORD(VK_INSERT, HOTKEYF_EXT),
         {{VK_INSERT, false}, {VK_INSERT, true}},
         true},
        {"Ctrl and an extended key", MAKEWORD(VK_DELETE, HOTKEYF_EXT | HOTKEYF_CONTROL),
         {{VK_CONTROL, false}, {VK_DELETE, false}, {VK_DELETE, true}, {VK_CONTROL, true}},
         true},
        {"Ctrl+F5 in one batch", MAKEWORD(VK_F5, HOTKEYF_CONTROL),
         {{VK_CONTROL, false}, {VK_F5, false}, {VK_F5, true}, {VK_CONTROL, true}},
         true},
        {"Ctrl+F5 in one batch is not F5", MAKEWORD(VK_F5, 0),
         {{VK_CONTROL, false}, {VK_F5, false}, {VK_F5, true}, {VK_CONTROL, true}},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestService service("", "hhkey");
        ASSERT_TRUE(service.valid());
        HostSettings settings;
        settings.hkStart = c.hotKey;
        settings.hkStop = 0;
        settings.hkRestart = 0;
        HostBed bed(settings);
        ASSERT_TRUE(bed.Ready());
        MarkAndFocus(bed, service);
        bed.ClearSeen();
        testbed::InjectKeys(c.keys);
        ASSERT_TRUE(bed.Settle());
        // When the key acts: its own reread, and at most one of the live
        // panel's when the state settled after it.
        EXPECT_GE(bed.Rereads(), c.bActs ? 1 : 0);
        EXPECT_LE(bed.Rereads(), c.bActs ? 2 : 0);
        if (c.bActs)
            EXPECT_TRUE(service.WaitForState(SERVICE_RUNNING)) << "the hot key did not fire";
        else
            EXPECT_EQ(service.State(), static_cast<DWORD>(SERVICE_STOPPED));
    }
}

TEST(HostHold, WhileAServiceIsWaitedForTheHostAnswersUnderItsOwnProgressWindow)
{
    // Four seconds of start pending leave time to find the progress window and question the host
    // while it is up.
    TestService service("--start-pending 4000", "hhpaint");
    ASSERT_TRUE(service.valid());
    HostBed bed;
    ASSERT_TRUE(bed.Ready());
    HWND hMain = bed.Frame().m_hWnd;
    MarkAndFocus(bed, service);
    bed.Type(VK_F5);

    HWND hProgress = nullptr;
    ASSERT_TRUE(testbed::WaitUntil([&] { return (hProgress = hostbed::FindProgressWindow()) != nullptr; }, 10000))
        << "no progress window";
    EXPECT_EQ(::GetWindow(hProgress, GW_OWNER), hMain) << "the progress window is not the host's";
    EXPECT_FALSE(::IsWindowEnabled(hMain)) << "the host takes input while its services are waited for";
    // Its thread answers: it repaints and is never taken for hung.
    int nAnswered = 0;
    for (int i = 0; i < 5 && ::IsWindow(hProgress); ++i) {
        DWORD_PTR result = 0;
        ::InvalidateRect(hMain, nullptr, TRUE);
        // Each try waits at most two seconds, and gives up at once on a thread the system takes
        // for hung.
        if (::SendMessageTimeoutA(hMain, WM_NULL, 0, 0, SMTO_ABORTIFHUNG | SMTO_BLOCK, 2000, &result))
            ++nAnswered;
    }
    EXPECT_GT(nAnswered, 0);
    // Had the window gone by now, the answers could have come after the wait and would say nothing
    // about it.
    EXPECT_TRUE(::IsWindow(hProgress)) << "the wait ended before the host was asked";
    ASSERT_TRUE(bed.Settle());
    EXPECT_EQ(service.State(), static_cast<DWORD>(SERVICE_RUNNING));
    EXPECT_TRUE(::IsWindowEnabled(hMain)) << "the host stayed disabled";
}
