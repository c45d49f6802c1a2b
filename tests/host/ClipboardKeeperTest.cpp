// The clipboard kept around the names the host copies for a hot key: what
// the user had comes back whole, nothing is rendered on its owner's behalf,
// and a hung owner does not hang the host. Another thread of this process
// stands for the other program that owns the clipboard.
#include "host/ClipboardKeeper.h"
#include "support/ImportPatch.h"
#include "support/Paths.h"
#include "support/TempFolder.h"
#include "support/Ui.h"

#include <ole2.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

using corvel::CClipboardKeeper;

namespace {

// A window of this thread that opens the clipboard, as the host's does.
class ClipboardWindow {
public:
    ClipboardWindow()
        : m_hWnd(::CreateWindowW(L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr))
    {
    }
    ~ClipboardWindow() { ::DestroyWindow(m_hWnd); }
    HWND get() const noexcept { return m_hWnd; }

private:
    HWND m_hWnd;
};

bool Open(HWND hWnd)
{
    return testbed::WaitUntil([&] { return ::OpenClipboard(hWnd) != FALSE; });
}

HGLOBAL GlobalOf(const void* data, size_t cb)
{
    HGLOBAL h = ::GlobalAlloc(GMEM_MOVEABLE, cb);
    if (h && cb) {
        std::memcpy(::GlobalLock(h), data, cb);
        ::GlobalUnlock(h);
    }
    return h;
}

std::string BytesOf(UINT uFormat, bool* pPresent = nullptr)
{
    std::string bytes;
    bool present = false;
    if (HANDLE h = ::GetClipboardData(uFormat)) {
        present = true;
        if (SIZE_T cb = ::GlobalSize(h)) {
            if (const char* p = static_cast<const char*>(::GlobalLock(h))) {
                bytes.assign(p, cb);
                ::GlobalUnlock(h);
            }
        }
    }
    if (pPresent)
        *pPresent = present;
    return bytes;
}

// The host's copy of the names: the clipboard emptied and the names put on it.
void HostCopiesNames(HWND hWnd)
{
    ASSERT_TRUE(Open(hWnd));
    ::EmptyClipboard();
    const wchar_t names[] = L"Service A\r\nService B";
    ::SetClipboardData(CF_UNICODETEXT, GlobalOf(names, sizeof(names)));
    ::CloseClipboard();
}

// A thread that runs `start`, then takes its messages until it is told to
// stop (or, hung, takes none).
class OwnerThread {
public:
    OwnerThread(std::function<void()> start, bool hung = false)
        : m_start(std::move(start)), m_bHung(hung), m_hStop(::CreateEventW(nullptr, TRUE, FALSE, nullptr)),
          m_hReady(::CreateEventW(nullptr, TRUE, FALSE, nullptr)),
          m_hThread(::CreateThread(nullptr, 0, Main, this, 0, nullptr))
    {
        ::WaitForSingleObject(m_hReady, 10000);
    }
    ~OwnerThread()
    {
        ::SetEvent(m_hStop);
        ::WaitForSingleObject(m_hThread, 10000);
        ::CloseHandle(m_hThread);
        ::CloseHandle(m_hReady);
        ::CloseHandle(m_hStop);
    }
    std::function<void()> m_stop;

private:
    static DWORD WINAPI Main(void* p)
    {
        auto* self = static_cast<OwnerThread*>(p);
        self->m_start();
        ::SetEvent(self->m_hReady);
        if (self->m_bHung) {
            ::WaitForSingleObject(self->m_hStop, INFINITE);
        } else {
            while (::MsgWaitForMultipleObjects(1, &self->m_hStop, FALSE, INFINITE, QS_ALLINPUT) != WAIT_OBJECT_0) {
                MSG msg;
                while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
                    ::DispatchMessageW(&msg);
            }
        }
        if (self->m_stop)
            self->m_stop();
        return 0;
    }
    std::function<void()> m_start;
    bool m_bHung;
    HANDLE m_hStop, m_hReady, m_hThread;
};

const char kPrivateBytes[] = "\x01\x02private\x00\x03";

LONG g_nRenders = 0;
LRESULT CALLBACK DelayedOwnerProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
    if (m == WM_RENDERFORMAT || m == WM_RENDERALLFORMATS)
        ::InterlockedIncrement(&g_nRenders);
    return ::DefWindowProcW(h, m, w, l);
}

struct KeeperRun {
    HWND hWnd;
    bool bSaved = true;
};
DWORD WINAPI KeepOnce(void* p)
{
    auto* r = static_cast<KeeperRun*>(p);
    CClipboardKeeper keeper(r->hWnd);
    r->bSaved = keeper.Saved();
    return 0;
}

} // namespace

// Wine keeps no block of no bytes (it hands out none): Windows' answer for
// such a format is given at the keeper's import.
UINT g_uEmpty = 0;
HGLOBAL g_hNoBytes = nullptr;
testbed::ImportPatch* g_pGetData = nullptr;
HANDLE WINAPI GetDataWithEmptyBlock(UINT uFormat)
{
    HANDLE h = g_pGetData->original<decltype(&::GetClipboardData)>()(uFormat);
    return !h && uFormat == g_uEmpty && ::IsClipboardFormatAvailable(uFormat) ? g_hNoBytes : h;
}
// And it keeps none that is put back: what the keeper hands over is noted.
testbed::ImportPatch* g_pSetData = nullptr;
long g_nEmptyPutBack = -1;
HANDLE WINAPI NoteSetData(UINT uFormat, HANDLE hData)
{
    if (uFormat == g_uEmpty && hData)
        g_nEmptyPutBack = static_cast<long>(::GlobalSize(hData));
    return g_pSetData->original<decltype(&::SetClipboardData)>()(uFormat, hData);
}

// Every kind of data a program leaves there comes back: a block of no bytes
// and a registered format's handle that is no memory block are no reason to
// give up the rest.
TEST(ClipboardKeeper, EveryCopyableFormatComesBackAndAnUncopyableOneCostsOnlyItself)
{
    ClipboardWindow window;
    g_hNoBytes = ::GlobalAlloc(GMEM_MOVEABLE, 0);
    ASSERT_NE(g_hNoBytes, nullptr);
    ASSERT_EQ(::GlobalSize(g_hNoBytes), 0u);
    const UINT uEmpty = g_uEmpty = ::RegisterClipboardFormatW(L"Corvel test empty format");
    const UINT uPrivate = ::RegisterClipboardFormatW(L"Corvel test private format");
    const UINT uPen = ::RegisterClipboardFormatW(L"Corvel test pen handle");
    const wchar_t text[] = L"the user's own text \x263A";
    HDC hdc = ::CreateEnhMetaFileW(nullptr, nullptr, nullptr, nullptr);
    ::Rectangle(hdc, 0, 0, 20, 10);
    HENHMETAFILE hEmf = ::CloseEnhMetaFile(hdc);
    HDC hmf = ::CreateMetaFileW(nullptr);
    ::Rectangle(hmf, 0, 0, 30, 30);
    METAFILEPICT picture{MM_ANISOTROPIC, 300, 300, ::CloseMetaFile(hmf)};
    const UINT emfBytes = ::GetEnhMetaFileBits(hEmf, 0, nullptr);
    const UINT mfBytes = ::GetMetaFileBitsEx(picture.hMF, 0, nullptr);
    HPEN hPen = ::CreatePen(PS_SOLID, 1, 0);

    ASSERT_TRUE(Open(window.get()));
    ::EmptyClipboard();
    ::SetClipboardData(CF_UNICODETEXT, GlobalOf(text, sizeof(text)));
    // Listed, and handed out as a block of no bytes at the keeper's import.
    ::SetClipboardData(uEmpty, nullptr);
    ::SetClipboardData(uPrivate, GlobalOf(kPrivateBytes, sizeof(kPrivateBytes)));
    ::SetClipboardData(uPen, hPen);
    ::SetClipboardData(CF_ENHMETAFILE, hEmf);
    ::SetClipboardData(CF_METAFILEPICT, GlobalOf(&picture, sizeof(picture)));
    ::CloseClipboard();
    {
        testbed::ImportPatch patch(::GetModuleHandleW(nullptr), "user32.dll", "GetClipboardData",
                                   reinterpret_cast<const void*>(&GetDataWithEmptyBlock));
        ASSERT_TRUE(patch.active());
        g_pGetData = &patch;
        testbed::ImportPatch setPatch(::GetModuleHandleW(nullptr), "user32.dll", "SetClipboardData",
                                      reinterpret_cast<const void*>(&NoteSetData));
        ASSERT_TRUE(setPatch.active());
        g_pSetData = &setPatch;
        CClipboardKeeper keeper(window.get());
        ASSERT_TRUE(keeper.Saved());
        HostCopiesNames(window.get());
    }
    EXPECT_EQ(g_nEmptyPutBack, 0) << "the block of no bytes";
    ASSERT_TRUE(Open(window.get()));
    std::string back = BytesOf(CF_UNICODETEXT);
    EXPECT_STREQ(reinterpret_cast<const wchar_t*>(back.c_str()), text);
    EXPECT_EQ(BytesOf(uPrivate), std::string(kPrivateBytes, sizeof(kPrivateBytes)));
    auto hEmfBack = static_cast<HENHMETAFILE>(::GetClipboardData(CF_ENHMETAFILE));
    ASSERT_NE(hEmfBack, nullptr);
    EXPECT_EQ(::GetEnhMetaFileBits(hEmfBack, 0, nullptr), emfBytes);
    HANDLE hPict = ::GetClipboardData(CF_METAFILEPICT);
    ASSERT_NE(hPict, nullptr) << "the old metafile";
    const auto* pictureBack = static_cast<const METAFILEPICT*>(::GlobalLock(hPict));
    ASSERT_NE(pictureBack, nullptr);
    EXPECT_EQ(pictureBack->mm, MM_ANISOTROPIC);
    EXPECT_EQ(pictureBack->xExt, 300);
    EXPECT_EQ(::GetMetaFileBitsEx(pictureBack->hMF, 0, nullptr), mfBytes);
    ::GlobalUnlock(hPict);
    ::EmptyClipboard();
    ::CloseClipboard();
    ::DeleteObject(hPen);
    ::GlobalFree(g_hNoBytes);
}

// An owner that rendered nothing yet and no longer answers: the keeper asks
// it for nothing (asking would wait as long as the owner hangs) and leaves
// the clipboard alone.
TEST(ClipboardKeeper, AHungOwnersDelayedFormatIsNotAskedFor)
{
    const UINT uDelayed = ::RegisterClipboardFormatW(L"Corvel test delayed format");
    g_nRenders = 0;
    HWND hOwner = nullptr;
    WNDCLASSW wc{};
    wc.lpfnWndProc = DelayedOwnerProc;
    wc.lpszClassName = L"CorvelDelayedOwner";
    ::RegisterClassW(&wc);
    OwnerThread owner(
        [&] {
            hOwner = ::CreateWindowW(wc.lpszClassName, L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
            if (Open(hOwner)) {
                ::EmptyClipboard();
                ::SetClipboardData(uDelayed, nullptr);
                ::CloseClipboard();
            }
        },
        true);
    owner.m_stop = [&] { ::DestroyWindow(hOwner); };
    ASSERT_NE(hOwner, nullptr);
    ClipboardWindow window;
    // On a thread of its own, so that a keeper that hangs fails the test
    // rather than ending it.
    KeeperRun run{window.get()};
    HANDLE hKeeper = ::CreateThread(nullptr, 0, KeepOnce, &run, 0, nullptr);
    ASSERT_NE(hKeeper, nullptr);
    const DWORD waited = ::WaitForSingleObject(hKeeper, 20000);
    EXPECT_EQ(waited, WAIT_OBJECT_0) << "the keeper waited on the hung owner";
    EXPECT_EQ(g_nRenders, 0);
    EXPECT_FALSE(run.bSaved);
    if (waited != WAIT_OBJECT_0) {
        // The owner lets go; the keeper gets its answer and ends.
        owner.m_stop = nullptr;
    }
    ::CloseHandle(hKeeper);
}

// Another program that offered its data as an OLE data object (OLE's
// clipboard is one per process: the owner must be a process of its own): the
// object goes back, and nothing of it is made before someone pastes.
TEST(ClipboardKeeper, AnOfferedDataObjectGoesBackUnrendered)
{
    testbed::TempFolder folder;
    ASSERT_TRUE(folder.valid());
    const std::string log = folder.File("getdata.log");
    const std::string stop = "CorvelOleOwnerStop" + std::to_string(::GetCurrentProcessId());
    HANDLE hStop = ::CreateEventA(nullptr, TRUE, FALSE, stop.c_str());
    std::string command = "\"" + testbed::ProgramPath("oleowner") + "\" " + stop + " \"" + log + "\"";
    STARTUPINFOA si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(::CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    const UINT uOffered = ::RegisterClipboardFormatW(L"Corvel test offered format");
    ASSERT_TRUE(testbed::WaitUntil([&] { return ::IsClipboardFormatAvailable(uOffered) != FALSE; }, 20000))
        << "the owner offered nothing";

    ClipboardWindow window;
    {
        CClipboardKeeper keeper(window.get());
        EXPECT_TRUE(keeper.Saved());
        HostCopiesNames(window.get());
    }
    EXPECT_EQ(testbed::ReadFileBytes(log), "") << "the owner was made to render while the names were copied";
    EXPECT_TRUE(::IsClipboardFormatAvailable(uOffered));
    // A program that pastes through OLE, as most do, gets the owner's data.
    IDataObject* pasted = nullptr;
    ASSERT_EQ(::OleGetClipboard(&pasted), S_OK);
    FORMATETC format = {static_cast<CLIPFORMAT>(uOffered), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium{};
    ASSERT_EQ(pasted->GetData(&format, &medium), S_OK);
    std::string bytes(static_cast<const char*>(::GlobalLock(medium.hGlobal)), ::GlobalSize(medium.hGlobal));
    ::GlobalUnlock(medium.hGlobal);
    ::ReleaseStgMedium(&medium);
    pasted->Release();
    EXPECT_EQ(bytes, std::string(kPrivateBytes, sizeof(kPrivateBytes)));
    EXPECT_NE(testbed::ReadFileBytes(log), "") << "the paste did not reach the owner's object";

    ::SetEvent(hStop);
    EXPECT_EQ(::WaitForSingleObject(pi.hProcess, 20000), WAIT_OBJECT_0);
    ::CloseHandle(pi.hThread);
    ::CloseHandle(pi.hProcess);
    ::CloseHandle(hStop);
    if (Open(window.get())) {
        ::EmptyClipboard();
        ::CloseClipboard();
    }
}

// The names the host copied are marked as nothing for the clipboard's
// history and its cloud copy, and stay as they are.
TEST(ClipboardKeeper, TheNamesAreKeptOutOfTheClipboardHistory)
{
    ClipboardWindow window;
    HostCopiesNames(window.get());
    corvel::KeepOutOfClipboardHistory(window.get());
    ASSERT_TRUE(Open(window.get()));
    const std::string names = BytesOf(CF_UNICODETEXT);
    EXPECT_STREQ(reinterpret_cast<const wchar_t*>(names.c_str()), L"Service A\r\nService B");
    for (const wchar_t* name :
         {L"ExcludeClipboardContentFromMonitorProcessing", L"CanIncludeInClipboardHistory", L"CanUploadToCloudClipboard"}) {
        bool present = false;
        std::string value = BytesOf(::RegisterClipboardFormatW(name), &present);
        EXPECT_TRUE(present);
        EXPECT_EQ(value, std::string(4, '\0'));
    }
    ::EmptyClipboard();
    ::CloseClipboard();
}
