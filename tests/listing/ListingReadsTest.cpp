// A listing's reads, given its command lines: every entry gets the fields of
// the file its line runs, whatever threads it gets; and a computer whose
// shares never answer, or fail, costs one probe and a bounded wait, not a
// network timeout per entry. The shares' answers are injected at the test
// program's own imports (the listing's code is linked into it); the files of
// this computer are real.
#include "platform/ChangeSignal.h"
#include "plugin/ListingReads.h"
#include "support/ImportPatch.h"
#include "support/SlowShares.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// Command lines as the service manager would give them; each index is
// asked for once.
class Lines : public corvel::ListedConfigs {
public:
    explicit Lines(std::vector<std::wstring> lines) : m_lines(std::move(lines)), m_asked(m_lines.size()) {}
    bool Query(LONG index, corvel::HeapBuffer&, std::wstring& commandLine) noexcept override
    {
        ::InterlockedIncrement(&m_asked[static_cast<size_t>(index)]);
        commandLine = m_lines[static_cast<size_t>(index)];
        return !commandLine.empty();
    }
    bool EachAskedOnce() const
    {
        for (LONG n : m_asked) {
            if (n != 1)
                return false;
        }
        return true;
    }

private:
    std::vector<std::wstring> m_lines;
    std::vector<LONG> m_asked;
};

bool Cleared(const ExecutableFields& f)
{
    return f.nFileSizeLow == 0 && f.nFileSizeHigh == 0 && f.ftCreationTime.dwLowDateTime == 0xFFFFFFFF &&
           f.ftCreationTime.dwHighDateTime == 0xFFFFFFFF && f.ftLastWriteTime.dwLowDateTime == 0xFFFFFFFF &&
           f.ftLastAccessTime.dwLowDateTime == 0 && f.ftLastAccessTime.dwHighDateTime == 0;
}

// The remote computer's registry cannot be reached (Wine connects to none).
LONG WINAPI NoRemoteRegistry(LPCWSTR, HKEY, PHKEY) { return ERROR_BAD_NETPATH; }

// The remote computer's lines: each names a file on its drive C:.
std::vector<std::wstring> RemoteLines(int count)
{
    std::vector<std::wstring> lines;
    for (int i = 0; i < count; ++i)
        lines.push_back(L"\"C:\\Program Files\\App " + std::to_wstring(i) + L"\\app.exe\" -service");
    return lines;
}

// A remote computer's share that serves the files of a local folder, each
// lookup after a delay, so that the other entries meet the probe under way.
std::wstring g_shareFolder;
constexpr wchar_t kShare[] = L"\\\\SERVER1\\C$\\";
int g_shareCalls = 0;

BOOL WINAPI ServingShare(LPCWSTR name, GET_FILEEX_INFO_LEVELS level, LPVOID data)
{
    std::wstring local = name;
    if (local.compare(0, wcslen(kShare), kShare) == 0) {
        ::InterlockedIncrement(reinterpret_cast<volatile LONG*>(&g_shareCalls));
        ::Sleep(20);
        local = g_shareFolder + local.substr(wcslen(kShare));
    }
    // The system's function: the test program's own import is the patched one.
    static const auto real = reinterpret_cast<decltype(&::GetFileAttributesExW)>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "GetFileAttributesExW")));
    return real(local.c_str(), level, data);
}

} // namespace

TEST(ListingReads, EveryEntryHasItsOwnFileWhateverThreadsItGets)
{
    testbed::TempFolder folder;
    ASSERT_TRUE(folder.valid());
    // Files of different sizes, some named with blanks and no quotes; some
    // lines name nothing that exists or cannot be read at all.
    std::vector<std::wstring> lines;
    std::vector<DWORD> sizes;
    for (int i = 0; i < 60; ++i) {
        const std::string name = folder.File("prog " + std::to_string(i) + ".exe");
        if (i % 5 == 4) {
            lines.push_back(Wide(name) + L" --missing");
            sizes.push_back(0);
        } else if (i % 7 == 6) {
            lines.push_back(L"");
            sizes.push_back(0);
        } else {
            ASSERT_TRUE(testbed::WriteFileBytes(name, std::string(100 + i, 'x')));
            lines.push_back((i % 2 ? L"\"" + Wide(name) + L"\"" : Wide(name)) + L" -arg");
            sizes.push_back(100 + i);
        }
    }
    for (LONG extra : {0, 1, 3, 15}) {
        SCOPED_TRACE("extra threads: " + std::to_string(extra));
        Lines configs(lines);
        std::vector<ExecutableFields> fields;
        corvel::ReadListing(nullptr, static_cast<LONG>(lines.size()), configs, {extra}, fields);
        EXPECT_TRUE(configs.EachAskedOnce());
        ASSERT_EQ(fields.size(), lines.size());
        for (size_t i = 0; i < lines.size(); ++i) {
            if (sizes[i] == 0) {
                EXPECT_TRUE(Cleared(fields[i])) << i;
            } else {
                EXPECT_EQ(fields[i].nFileSizeLow, sizes[i]) << i;
                EXPECT_NE(fields[i].ftLastWriteTime.dwLowDateTime, 0xFFFFFFFFu) << i;
            }
        }
    }
}

TEST(ListingReads, ASharesFirstAnswerLetsEveryEntryRead)
{
    testbed::TempFolder folder;
    ASSERT_TRUE(folder.valid());
    g_shareFolder = Wide(folder.Path());
    const std::vector<std::wstring> lines = RemoteLines(120);
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string app = folder.Path() + "Program Files";
        ::CreateDirectoryA(app.c_str(), nullptr);
        const std::string dir = app + "\\App " + std::to_string(i);
        ::CreateDirectoryA(dir.c_str(), nullptr);
        ASSERT_TRUE(testbed::WriteFileBytes(dir + "\\app.exe", std::string(1000 + i, 'r')));
    }
    testbed::ImportPatch registry(::GetModuleHandleW(nullptr), "advapi32.dll", "RegConnectRegistryW",
                                  reinterpret_cast<const void*>(&NoRemoteRegistry));
    testbed::ImportPatch share(::GetModuleHandleW(nullptr), "kernel32.dll", "GetFileAttributesExW",
                               reinterpret_cast<const void*>(&ServingShare));
    ASSERT_TRUE(registry.active() && share.active());
    g_shareCalls = 0;
    Lines configs(lines);
    std::vector<ExecutableFields> fields;
    corvel::ReadListing(L"SERVER1", static_cast<LONG>(lines.size()), configs, {7}, fields);
    EXPECT_TRUE(configs.EachAskedOnce());
    ASSERT_EQ(fields.size(), lines.size());
    for (size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(fields[i].nFileSizeLow, 1000 + i) << i;
    // One lookup per entry: the entries that met the probe waited for it,
    // then each made its own.
    EXPECT_EQ(g_shareCalls, static_cast<int>(lines.size()));
}

TEST(ListingReads, SharesThatFailOrNeverAnswerCostOneProbe)
{
    testbed::ImportPatch registry(::GetModuleHandleW(nullptr), "advapi32.dll", "RegConnectRegistryW",
                                  reinterpret_cast<const void*>(&NoRemoteRegistry));
    ASSERT_TRUE(registry.active());
    const struct {
        const char* label;
        DWORD delayMs;
        DWORD error;
        int calls; // share lookups expected
    } kCases[] = {
        {"never answers", 600000, ERROR_BAD_NETPATH, 1},
        {"no such host, at once", 0, ERROR_BAD_NETPATH, 1},
        {"the share is not there", 0, ERROR_BAD_NET_NAME, 1},
        {"timed out, at once", 0, ERROR_SEM_TIMEOUT, 1},
        // Missing files are answers of the share: each entry looks.
        {"every file missing", 0, ERROR_FILE_NOT_FOUND, 200},
        {"every file denied", 0, ERROR_ACCESS_DENIED, 200},
    };
    const std::vector<std::wstring> lines = RemoteLines(200);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.label);
        testbed::SlowShares shares(::GetModuleHandleW(nullptr), {c.delayMs, c.error, L"\\\\SERVER1\\"});
        ASSERT_TRUE(shares.Active());
        Lines configs(lines);
        std::vector<ExecutableFields> fields;
        const DWORD start = ::GetTickCount();
        corvel::ReadListing(L"SERVER1", static_cast<LONG>(lines.size()), configs, {15}, fields);
        const DWORD elapsed = ::GetTickCount() - start;
        EXPECT_TRUE(configs.EachAskedOnce());
        ASSERT_EQ(fields.size(), lines.size());
        for (size_t i = 0; i < fields.size(); ++i)
            EXPECT_TRUE(Cleared(fields[i])) << i;
        EXPECT_EQ(shares.Calls(), c.calls);
        // Not the share's timeout: the listing gave up on it long before.
        EXPECT_LT(elapsed, c.delayMs ? c.delayMs / 10 : 60000u);
    }
}

// The listing's threads wait for changes with and without a bound: a wait
// that ran out is no longer counted, so that a later wake leaves nothing
// behind that would end the next wait at once; a wake reaches every wait
// under way.
TEST(ListingReads, AWaitThatRanOutIsNotWokenLater)
{
    corvel::ChangeSignal signal;
    signal.Enter();
    signal.Wait(20);
    EXPECT_EQ(signal.Waiting(), 0u);
    signal.WakeAll();
    const DWORD start = ::GetTickCount();
    signal.Wait(300);
    EXPECT_GE(::GetTickCount() - start, 250u) << "the wake of a wait that had run out ended this one";
    signal.Leave();

    struct Waiter {
        corvel::ChangeSignal* signal;
        volatile LONG woken = 0;
        static DWORD WINAPI Run(void* self)
        {
            auto* w = static_cast<Waiter*>(self);
            corvel::SignalLock lock(*w->signal);
            w->signal->Wait(INFINITE);
            ::InterlockedIncrement(&w->woken);
            return 0;
        }
    } waiter{&signal};
    HANDLE threads[2];
    for (HANDLE& thread : threads)
        thread = ::CreateThread(nullptr, 0, Waiter::Run, &waiter, 0, nullptr);
    size_t waiting = 0;
    for (const DWORD start = ::GetTickCount(); waiting < 2 && ::GetTickCount() - start < 30000; ::Sleep(5)) {
        corvel::SignalLock lock(signal);
        waiting = signal.Waiting();
    }
    {
        // Woken whatever was seen: no thread is left waiting on a signal
        // that goes with this test.
        corvel::SignalLock lock(signal);
        signal.WakeAll();
    }
    EXPECT_EQ(waiting, 2u);
    ASSERT_EQ(::WaitForMultipleObjects(2, threads, TRUE, 30000), WAIT_OBJECT_0);
    EXPECT_EQ(waiter.woken, 2);
    for (HANDLE thread : threads)
        ::CloseHandle(thread);
}
