// The log files of captured output, in the test program itself: rotation on
// line ends, old files kept, and output that the disk refuses dropped and
// counted without ever blocking the writer.
#include "AppFiles.h"
#include "runwrap/ErrorText.h"
#include "runwrap/LogFile.h"
#include "runwrap/OutputCapture.h"
#include "support/ImportPatch.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <atomic>

namespace wraptest {
namespace {

using corvel::runwrap::LogFile;

std::string Rotated(const std::string& path, DWORD n) { return U8(LogFile::RotatedName(W(path), n)); }

struct RotationCase {
    const char* pszName;
    DWORD dwBytes;
    DWORD dwFiles;
    std::vector<std::string> writes;
    std::vector<std::string> files; // the log, then name.1, name.2, ...
};

TEST(RunwrapLogFile, RotatesOnLineEndsAndKeepsItsFiles)
{
    std::string tenLines;
    for (int i = 0; i < 100; ++i)
        tenLines.append("line ").append(1, static_cast<char>('0' + i % 10)).append("...\n"); // 10 bytes each
    const RotationCase cases[] = {
        {"CutAtTheLastLineEnd", 10, 5, {"aaaa\nbbbb\ncc\n"}, {"cc\n", "aaaa\nbbbb\n"}},
        {"CutAtTheSizeWithoutLineEnd", 10, 5, {"abcdefghijklmno"}, {"klmno", "abcdefghij"}},
        {"FileEndingALineMovesTheWholeWrite", 10, 5, {"abcdef\n", "ghijklmn"}, {"ghijklmn", "abcdef\n"}},
        {"ExactSizeStaysUntilTheNextWrite", 4, 5, {"1\n2\n"}, {"1\n2\n"}},
        {"BinaryWithoutLineEnds", 8, 5, {std::string("\0\xff\r\0\xfe\x01\x02\x03\x04\r", 10)},
         {std::string("\x04\r", 2), std::string("\0\xff\r\0\xfe\x01\x02\x03", 8)}},
        {"OldestDeleted", 4, 2, {"1\n2\n", "3\n4\n", "5\n6\n", "7\n"}, {"7\n", "5\n6\n", "3\n4\n"}},
        {"ManyFilesFromOneWrite",
         100,
         20,
         {tenLines},
         {tenLines.substr(900), tenLines.substr(800, 100), tenLines.substr(700, 100), tenLines.substr(600, 100),
          tenLines.substr(500, 100), tenLines.substr(400, 100), tenLines.substr(300, 100), tenLines.substr(200, 100),
          tenLines.substr(100, 100), tenLines.substr(0, 100)}},
    };
    for (const RotationCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        testbed::TempFolder folder;
        std::string path = folder.File("app.log");
        {
            LogFile log(W(path), {c.dwBytes, c.dwFiles});
            ASSERT_EQ(log.Open(), 0u);
            for (const std::string& write : c.writes)
                log.Write(write.data(), write.size());
        }
        for (size_t n = 0; n < c.files.size(); ++n) {
            std::string name = n == 0 ? path : Rotated(path, static_cast<DWORD>(n));
            EXPECT_EQ(testbed::ReadFileBytes(name), c.files[n]) << name;
        }
        EXPECT_FALSE(testbed::FileExists(Rotated(path, static_cast<DWORD>(c.files.size()))));
    }
}

// A viewer that reads without sharing deletion: a rename of its file fails.
corvel::UniqueFile OpenAsViewer(const std::string& path)
{
    return corvel::UniqueFile(::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                            OPEN_EXISTING, 0, nullptr));
}

// Writes `line` (and adds it to `written`) until `done`, for at most 10 s:
// a refused rotation is tried again a second later.
template <class Done> bool KeepWriting(LogFile& log, std::string& written, const std::string& line, Done done)
{
    for (DWORD start = ::GetTickCount(); ::GetTickCount() - start < 10000; ::Sleep(50)) {
        log.Write(line.data(), line.size());
        written += line;
        if (done())
            return true;
    }
    return false;
}

// A viewer that holds the log without sharing deletion refuses the rename:
// the log grows on, nothing is lost, the old files stay, and the rotation
// happens once the viewer has let go.
TEST(RunwrapLogFile, RotationWaitsForAViewerThatRefusesIt)
{
    testbed::TempFolder folder;
    std::string path = folder.File("app.log");
    LogFile log(W(path), {10, 5});
    ASSERT_EQ(log.Open(), 0u);
    log.Write("old line\n", 9);
    log.Write("first\n", 6);
    ASSERT_EQ(ReadSharedFile(Rotated(path, 1)), "old line\n");
    corvel::UniqueFile viewer = OpenAsViewer(path);
    ASSERT_TRUE(viewer) << ::GetLastError();
    log.Write("second\n", 7);
    if (testbed::FileExists(Rotated(path, 2)))
        GTEST_SKIP() << "this system renames a file that is open without delete sharing";
    EXPECT_EQ(ReadSharedFile(path), "first\nsecond\n");
    EXPECT_EQ(ReadSharedFile(Rotated(path, 1)), "old line\n");
    viewer.reset();
    std::string written = "first\nsecond\n";
    ASSERT_TRUE(KeepWriting(log, written, "more\n", [&] { return testbed::FileExists(Rotated(path, 2)); }))
        << "never rotated";
    EXPECT_EQ(ReadSharedFile(Rotated(path, 2)), "old line\n");
    EXPECT_EQ(ReadSharedFile(Rotated(path, 1)) + ReadSharedFile(path), written);
}

// A viewer holding an old file without sharing deletion: the rotations
// while it looks lose nothing and overwrite nothing.
TEST(RunwrapLogFile, AViewerOfAnOldFileCostsNoBytes)
{
    testbed::TempFolder folder;
    std::string path = folder.File("app.log");
    LogFile log(W(path), {4, 5});
    ASSERT_EQ(log.Open(), 0u);
    log.Write("1\n2\n", 4);
    log.Write("3\n4\n", 4); // app.1.log: 1 2
    std::string written = "1\n2\n3\n4\n";
    {
        corvel::UniqueFile viewer = OpenAsViewer(Rotated(path, 1));
        ASSERT_TRUE(viewer) << ::GetLastError();
        for (const char* more : {"5\n6\n", "7\n8\n", "9\n0\n"}) {
            log.Write(more, 4);
            written += more;
        }
    }
    EXPECT_TRUE(KeepWriting(log, written, "x\n", [&] {
        return !testbed::FileExists(path + ".rotating") && testbed::FileExists(Rotated(path, 3));
    }));
    std::string all;
    for (DWORD n = 5; n >= 1; --n)
        all += ReadSharedFile(Rotated(path, n));
    all += ReadSharedFile(path);
    EXPECT_FALSE(testbed::FileExists(path + ".rotating"));
    EXPECT_EQ(all, written);
}

// AppRotateSeconds: a file past its age ends at a line end; output without
// one never splits a line for age, and an old empty file is not rotated.
TEST(RunwrapLogFile, RotatesByAgeOnLineEndsOnly)
{
    testbed::TempFolder folder;
    std::string path = folder.File("app.log");
    LogFile log(W(path), {0, 5, 1});
    ASSERT_EQ(log.Open(), 0u);
    const DWORD opened = ::GetTickCount();
    log.Write("first\nhalf", 10);
    // Past its age, output without a line end goes on in the same file.
    std::string written = "first\nhalf";
    for (DWORD start = ::GetTickCount(); ::GetTickCount() - opened < 1300; ::Sleep(50)) {
        log.Write("-", 1);
        written += "-";
        ASSERT_LT(::GetTickCount() - start, 10000u);
    }
    EXPECT_FALSE(testbed::FileExists(Rotated(path, 1))) << "a line was split for age";
    // Cut at the last line end of the output that comes.
    log.Write(" end\nnext", 9);
    ASSERT_TRUE(testbed::FileExists(Rotated(path, 1)));
    EXPECT_EQ(ReadSharedFile(Rotated(path, 1)), written + " end\n");
    EXPECT_EQ(ReadSharedFile(path), "next");

    // The fresh file has its own age: written at once, it stays.
    log.Write(" more\n", 6);
    EXPECT_EQ(ReadSharedFile(path), "next more\n");
    EXPECT_FALSE(testbed::FileExists(Rotated(path, 2)));
}

TEST(RunwrapLogFile, CreatesAMissingFolderOnlyWhenItsParentExists)
{
    testbed::TempFolder folder;
    LogFile inNew(W(folder.File("new\\app.log")), {});
    EXPECT_EQ(inNew.Open(), 0u);
    EXPECT_TRUE(testbed::FileExists(folder.File("new\\app.log")));
    LogFile inNewer(W(folder.File("missing\\new\\app.log")), {});
    EXPECT_EQ(inNewer.Open(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    EXPECT_FALSE(testbed::FileExists(folder.File("missing")));
}

// A full disk, for the log files only: pipes and everything else write.
std::atomic<bool> g_diskFull{false};
std::atomic<unsigned long long> g_refused{0}; // output bytes refused so far
testbed::ImportPatch* g_pWritePatch = nullptr;

BOOL WINAPI WriteToFullDisk(HANDLE file, LPCVOID data, DWORD size, LPDWORD written, LPOVERLAPPED overlapped)
{
    if (g_diskFull && ::GetFileType(file) == FILE_TYPE_DISK) {
        // The application's bytes, not the wrapper's notes.
        if (size > 0 && static_cast<const char*>(data)[0] == 'x')
            g_refused += size;
        if (written)
            *written = 0;
        ::SetLastError(ERROR_DISK_FULL);
        return FALSE;
    }
    return g_pWritePatch->original<decltype(&::WriteFile)>()(file, data, size, written, overlapped);
}

class RunwrapFullDisk : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_diskFull = false;
        g_refused = 0;
        g_pWritePatch = &m_patch;
        ASSERT_TRUE(m_patch.active());
    }
    void TearDown() override
    {
        g_diskFull = false;
        g_pWritePatch = nullptr;
    }

    std::string LostNote(unsigned long long bytes) const
    {
        std::string note(" runwrap: ");
        note.append(std::to_string(bytes)).append(" bytes of output were lost: ");
        return note.append(U8(corvel::runwrap::ErrorText(ERROR_DISK_FULL))).append("\r\n");
    }

    testbed::ImportPatch m_patch{::GetModuleHandleA(nullptr), "kernel32.dll", "WriteFile",
                                 reinterpret_cast<const void*>(&WriteToFullDisk)};
    testbed::TempFolder m_folder;
};

TEST_F(RunwrapFullDisk, DropsCountsAndWritesTheCountOnceWritingWorks)
{
    std::string path = m_folder.File("app.log");
    {
        LogFile log(W(path), {});
        ASSERT_EQ(log.Open(), 0u);
        log.Write("before\n", 7);
        g_diskFull = true;
        std::string lost(1000, 'x');
        log.Write(lost.data(), lost.size());
        log.Write(lost.data(), 500);
        g_diskFull = false;
        log.Write("after\n", 6);
    }
    std::string text = testbed::ReadFileBytes(path);
    std::string note = LostNote(1500) + "after\n";
    ASSERT_GT(text.size(), 7 + note.size());
    EXPECT_EQ(text.substr(0, 7), "before\n");
    EXPECT_EQ(text.substr(text.size() - note.size()), note) << text;
    // The time of the note, "YYYY-MM-DD HH:MM:SS".
    EXPECT_EQ(text.size(), 7 + 19 + note.size()) << text;
}

// The application's writes go on while nothing reaches the disk: the reader
// drains the pipe and counts what it drops.
TEST_F(RunwrapFullDisk, NeverBlocksTheApplicationsWrites)
{
    std::string path = m_folder.File("app.log");
    constexpr size_t kChunk = 64 * 1024;
    constexpr int kChunks = 32;
    const std::string chunk(kChunk, 'x');
    {
        LogFile log(W(path), {});
        ASSERT_EQ(log.Open(), 0u);
        corvel::runwrap::OutputCapture capture;
        ASSERT_EQ(capture.Start(&log, &log, false), 0u);
        auto write = [&](const std::string& bytes) {
            DWORD written = 0;
            return ::WriteFile(capture.StdOut(), bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                               nullptr) &&
                   written == bytes.size();
        };
        g_diskFull = true;
        for (int i = 0; i < kChunks; ++i)
            ASSERT_TRUE(write(chunk)) << ::GetLastError();
        // Twice what the pipe holds: the writes only returned because the
        // reader drained and dropped them (or the pipe took them all, as
        // Wine's may: then the reader is waited for).
        for (DWORD start = ::GetTickCount(); g_refused < kChunk * kChunks && ::GetTickCount() - start < 60000;)
            ::Sleep(10);
        g_diskFull = false;
        ASSERT_TRUE(write("after\n"));
        ASSERT_TRUE(capture.WaitDrained(60000));
    }
    std::string text = testbed::ReadFileBytes(path);
    size_t at = text.find(" runwrap: ");
    ASSERT_NE(at, std::string::npos) << "no count of the lost output";
    unsigned long long lost = std::stoull(text.substr(at + 10));
    size_t kept = 0;
    for (char c : text)
        kept += c == 'x';
    EXPECT_GT(lost, 0u);
    EXPECT_EQ(lost + kept, kChunk * kChunks) << "every byte is either written or counted";
    EXPECT_EQ(text.substr(text.size() - 6), "after\n");
}

} // namespace
} // namespace wraptest
