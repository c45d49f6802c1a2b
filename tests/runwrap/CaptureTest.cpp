// Captured output through the real service manager: both streams of the
// application and of its child, whole and in order; rotation while the
// application prints at full speed; a log deleted under a reader.
#include "RunwrapFixture.h"
#include "runwrap/LogFile.h"

#include <cstdio>
#include <map>
#include <sstream>

namespace wraptest {
namespace {

using corvel::runwrap::LogFile;

std::string Rotated(const std::string& path, DWORD n) { return U8(LogFile::RotatedName(W(path), n)); }

// Rotation by an age no test reaches: the output goes through the wrapper's
// pipe, where without rotation the application writes into the files.
ParamValue ThroughThePipe() { return DwordValue("AppRotateSeconds", 3600); }

constexpr DWORD kRunBoundMs = 60000;

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

bool IsWrapperLine(const std::string& line) { return line.find(" runwrap: ") == 19; }

// What testapp --bytes N writes.
std::string ExpectedBytes(size_t size)
{
    std::string bytes;
    for (unsigned long long line = 0; bytes.size() < size; ++line) {
        char text[101];
        std::snprintf(text, sizeof(text), "%08llu %.90s\n", line,
                      "abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyzabcdefghijkl");
        bytes.append(text);
    }
    bytes.resize(size);
    return bytes;
}

class RunwrapCapture : public Runwrap, public ::testing::WithParamInterface<std::tuple<bool, bool>> {};

// testapp --print writes "out TAG i" and "err TAG i" in turn; the child
// prints all of its lines before the application starts on its own. Into
// the files directly, and through the pipe.
TEST_P(RunwrapCapture, KeepsBothStreamsOfTheApplicationAndItsChild)
{
    const auto [oneFile, piped] = GetParam();
    constexpr int kLines = 3000;
    std::string out = m_folder.File("out.log");
    std::string err = oneFile ? out : m_folder.File("err.log");
    std::vector<ParamValue> values = AppValues("--child --print " + std::to_string(kLines) + " --exit 0");
    values.push_back({"AppStdout", REG_SZ, out});
    values.push_back({"AppStderr", REG_SZ, err});
    if (piped)
        values.push_back(ThroughThePipe());
    WrappedService service(values);
    ASSERT_NO_FATAL_FAILURE(StartAndWaitForApp(service, true));
    ASSERT_TRUE(service.WaitForState(SERVICE_STOPPED, kRunBoundMs));
    EXPECT_EQ(service.Status().dwWin32ExitCode, static_cast<DWORD>(NO_ERROR));

    std::map<std::string, int> next; // "out app" -> the next number expected
    std::vector<std::string> appOrder;
    for (const std::string& file : oneFile ? std::vector<std::string>{out} : std::vector<std::string>{out, err}) {
        for (const std::string& line : Lines(testbed::ReadFileBytes(file))) {
            if (IsWrapperLine(line))
                continue;
            size_t blank = line.rfind(' ');
            ASSERT_NE(blank, std::string::npos) << line;
            std::string stream = line.substr(0, blank);
            ASSERT_TRUE(stream == "out app" || stream == "err app" || stream == "out child" || stream == "err child")
                << file << ": " << line;
            if (!oneFile) {
                ASSERT_EQ(file == err, stream.rfind("err", 0) == 0) << file << ": " << line;
            }
            ASSERT_EQ(std::to_string(next[stream]++), line.substr(blank + 1)) << file << ": " << stream;
            if (oneFile && stream.find("app") != std::string::npos)
                appOrder.push_back(stream);
        }
    }
    for (const char* stream : {"out app", "err app", "out child", "err child"})
        EXPECT_EQ(next[stream], kLines) << stream;
    // One file: the application's two streams interleave as it wrote them.
    for (size_t i = 0; i < appOrder.size(); ++i)
        ASSERT_EQ(appOrder[i], i % 2 ? "err app" : "out app") << "line " << i;
}

INSTANTIATE_TEST_SUITE_P(Files, RunwrapCapture, ::testing::Combine(::testing::Bool(), ::testing::Bool()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param) ? "OneForBoth" : "OnePerStream") +
                                    (std::get<1>(info.param) ? "Piped" : "Direct");
                         });

struct RotateCase {
    const char* pszName;
    DWORD dwFiles;
    size_t nBytes;
};
void PrintTo(const RotateCase& c, std::ostream* os) { *os << c.pszName; }

class RunwrapRotate : public Runwrap, public ::testing::WithParamInterface<RotateCase> {};

TEST_P(RunwrapRotate, RotatesWhileTheApplicationPrintsAtFullSpeed)
{
    const RotateCase& c = GetParam();
    constexpr DWORD kLimit = 256 * 1024;
    std::string log = m_folder.File("app.log");
    std::vector<ParamValue> values = AppValues("--bytes " + std::to_string(c.nBytes) + " --exit 0");
    values.push_back({"AppStdout", REG_SZ, log});
    values.push_back(DwordValue("AppRotateBytes", kLimit));
    values.push_back(DwordValue("AppRotateFiles", c.dwFiles));
    WrappedService service(values);
    ASSERT_NO_FATAL_FAILURE(StartAndWaitForApp(service, false));
    ASSERT_TRUE(service.WaitForState(SERVICE_STOPPED, kRunBoundMs));

    std::string all;
    DWORD files = 0;
    for (DWORD n = c.dwFiles; n >= 1; --n) {
        std::string name = Rotated(log, n);
        if (!testbed::FileExists(name))
            continue;
        std::string bytes = testbed::ReadFileBytes(name);
        EXPECT_LE(bytes.size(), kLimit) << name;
        EXPECT_GT(bytes.size(), kLimit - 64 * 1024) << name;
        EXPECT_EQ(bytes.back(), '\n') << name << " is cut on a line end";
        all += bytes;
        ++files;
    }
    all += testbed::ReadFileBytes(log);
    EXPECT_FALSE(testbed::FileExists(Rotated(log, c.dwFiles + 1)));
    const std::string expected = ExpectedBytes(c.nBytes);
    if (c.nBytes / kLimit < c.dwFiles) {
        EXPECT_EQ(all.size(), expected.size()) << "bytes lost or added";
        EXPECT_TRUE(all == expected) << "the files do not hold the output in order";
    } else {
        EXPECT_EQ(files, c.dwFiles) << "old files kept";
        ASSERT_LT(all.size(), expected.size());
        EXPECT_TRUE(all == expected.substr(expected.size() - all.size())) << "the newest output is not kept whole";
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, RunwrapRotate,
                         ::testing::Values(RotateCase{"EveryByteKept", 20, 3000000},
                                           RotateCase{"OldestDeleted", 3, 2000000}),
                         [](const auto& info) { return info.param.pszName; });

// A reader that shares deletion holds the log; the user deletes it. The
// service keeps running and the log starts afresh once the reader lets go
// (the wrapper writes the log itself only with rotation on).
TEST_F(Runwrap, StartsALogDeletedUnderAReaderAfresh)
{
    std::string log = m_folder.File("app.log");
    std::vector<ParamValue> values = AppValues("--trickle 20");
    values.push_back({"AppStdout", REG_SZ, log});
    values.push_back(ThroughThePipe());
    WrappedService service(values);
    ASSERT_NO_FATAL_FAILURE(StartAndWaitForApp(service, false));
    auto waitFor = [&](auto condition) {
        for (DWORD start = ::GetTickCount(); ::GetTickCount() - start < kStartBoundMs; ::Sleep(20)) {
            if (condition())
                return true;
        }
        return false;
    };
    ASSERT_TRUE(waitFor([&] { return ReadSharedFile(log).find("line 3\n") != std::string::npos; }));
    corvel::UniqueFile reader(::CreateFileA(log.c_str(), GENERIC_READ,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                            OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(reader) << ::GetLastError();
    ASSERT_TRUE(::DeleteFileA(log.c_str())) << ::GetLastError();
    reader.reset();
    std::string fresh;
    ASSERT_TRUE(waitFor([&] {
        fresh = ReadSharedFile(log);
        return fresh.find("line 0\n") == std::string::npos && Lines(fresh).size() >= 3;
    })) << "no new log: " << fresh.substr(0, 200);
    EXPECT_EQ(service.Status().dwCurrentState, static_cast<DWORD>(SERVICE_RUNNING));
}

} // namespace
} // namespace wraptest
