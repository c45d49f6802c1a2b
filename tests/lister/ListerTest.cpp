// The lister that scripts/run.sh runs: the plugin's default columns beside
// each entry, a failed listing's reason and code with a non-zero exit, and
// computers added from its command line. Run on a copy of the module, whose
// settings it may change.
#include "support/Paths.h"
#include "support/TempFolder.h"
#include "support/TestService.h"

#include <gtest/gtest.h>

#include <sstream>

using testbed::TestService;

namespace {

// Shared for writing too: the console host Wine starts for the lister's new
// console may still hold the inherited handles when the lister has ended.
std::string ReadShared(const std::string& path)
{
    HANDLE file = ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return "(cannot open " + path + ": " + std::to_string(::GetLastError()) + ")";
    std::string bytes;
    char chunk[4096];
    DWORD read = 0;
    while (::ReadFile(file, chunk, sizeof(chunk), &read, nullptr) && read > 0)
        bytes.append(chunk, read);
    ::CloseHandle(file);
    return bytes;
}

struct ListerRun {
    DWORD dwExit = 0;
    std::string out;
    std::string err;
};

ListerRun RunLister(const testbed::TempFolder& folder, const std::string& arguments)
{
    ListerRun run;
    std::string outPath = folder.File("out.txt"), errPath = folder.File("err.txt");
    SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
    HANDLE out = ::CreateFileA(outPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                               CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    HANDLE err = ::CreateFileA(errPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                               CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(out, INVALID_HANDLE_VALUE);
    EXPECT_NE(err, INVALID_HANDLE_VALUE);
    STARTUPINFOA si{};
    si.cb = sizeof(si);
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = out;
    si.hStdError = err;
    PROCESS_INFORMATION pi{};
    const std::string module = folder.File(testbed::ModulePath().substr(testbed::ModulePath().find_last_of('\\') + 1));
    std::string line = "\"";
    line += testbed::BinFolder();
    line += "lister.exe\" ";
    line += arguments;
    line += " \"";
    line += module;
    line += "\"";
    std::vector<char> text(line.begin(), line.end());
    text.push_back('\0');
    const BOOL started =
        ::CreateProcessA(nullptr, text.data(), nullptr, nullptr, TRUE, CREATE_NEW_CONSOLE, nullptr, nullptr, &si, &pi);
    ::CloseHandle(out);
    ::CloseHandle(err);
    EXPECT_TRUE(started) << ::GetLastError();
    if (!started)
        return run;
    EXPECT_EQ(::WaitForSingleObject(pi.hProcess, 60000), WAIT_OBJECT_0) << "the lister did not end";
    ::GetExitCodeProcess(pi.hProcess, &run.dwExit);
    ::CloseHandle(pi.hThread);
    ::CloseHandle(pi.hProcess);
    run.out = ReadShared(outPath);
    run.err = ReadShared(errPath);
    return run;
}

// A module of its own, with no computer in its list.
struct ListerBed {
    testbed::TempFolder folder;
    ListerBed()
    {
        const std::string source = testbed::ModulePath();
        EXPECT_TRUE(::CopyFileA(source.c_str(), folder.File(source.substr(source.find_last_of('\\') + 1)).c_str(),
                                FALSE));
    }
};

std::string LineWith(const std::string& text, const std::string& part)
{
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.find(part) != std::string::npos)
            return line;
    }
    return {};
}

} // namespace

TEST(Lister, PrintsThePluginsDefaultColumnsForEachService)
{
    TestService service("", "lstcol");
    ASSERT_TRUE(service.valid());
    ListerBed bed;
    const ListerRun run = RunLister(bed.folder, "\\");
    EXPECT_EQ(run.dwExit, 0u) << run.err;
    const std::string header = LineWith(run.out, "Name");
    // In the order of the plugin's default view.
    size_t at = 0;
    for (const char* title : {"Name", "Status", "Startup type", "Log on as", "Description"}) {
        const size_t next = header.find(title, at);
        ASSERT_NE(next, std::string::npos) << title << " in " << run.out << run.err << " exit " << run.dwExit;
        at = next;
    }
    const std::string row = LineWith(run.out, service.DisplayName());
    ASSERT_FALSE(row.empty()) << run.out;
    // The cells line up under their headers.
    const size_t status = header.find("Status"), startup = header.find("Startup type"), account = header.find("Log on as");
    EXPECT_EQ(row.compare(status, 7, "Stopped"), 0) << row;
    EXPECT_EQ(row.compare(startup, 6, "Manual"), 0) << row;
    EXPECT_EQ(row.compare(account, 12, "Local System"), 0) << row;
}

TEST(Lister, AFailedListingPrintsTheSystemsTextAndCodeAndExitsNonZero)
{
    ListerBed bed;
    const ListerRun run = RunLister(bed.folder, "\\NOTLISTED");
    EXPECT_NE(run.dwExit, 0u) << run.out;
    EXPECT_NE(run.err.find("cannot list \\NOTLISTED: "), std::string::npos) << run.err;
    // The system's own words for the code the listing set, not what the
    // unload may have left.
    char szText[256] = {};
    ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, ERROR_PATH_NOT_FOUND, 0, szText,
                     sizeof(szText), nullptr);
    std::string text = szText;
    text.erase(text.find_last_not_of("\r\n. ") + 1);
    EXPECT_NE(run.err.find(text + " (error 3)"), std::string::npos) << run.err;
}

TEST(Lister, AComputerAddedOnTheCommandLineIsListedAndKept)
{
    TestService service("", "lstadd");
    ASSERT_TRUE(service.valid());
    ListerBed bed;
    ListerRun run = RunLister(bed.folder, "--add SERVER1 \\SERVER1");
    EXPECT_EQ(run.dwExit, 0u) << run.err;
    EXPECT_NE(run.out.find("added computer SERVER1"), std::string::npos) << run.out;
    EXPECT_NE(LineWith(run.out, service.DisplayName()).find("Stopped"), std::string::npos) << run.out;
    // Kept in the module's settings: the next run lists it without --add.
    run = RunLister(bed.folder, "\\SERVER1");
    EXPECT_EQ(run.dwExit, 0u) << run.err;
    EXPECT_NE(LineWith(run.out, service.DisplayName()), "");
    // A name the plugin refuses is reported and not added.
    run = RunLister(bed.folder, "--add \"\\\\\" \\");
    EXPECT_NE(run.dwExit, 0u);
    EXPECT_NE(run.err.find("cannot add computer"), std::string::npos) << "[" << run.err << "] [" << run.out << "]";
}
