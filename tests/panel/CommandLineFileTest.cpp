// The size and times of a listed service are those of the file the service
// manager would run for its command line, however the line is written:
// quoted or not, with blanks in the path and before it, without extension,
// with the kernel's prefix. Real services and files; each case has its own
// files, of sizes that tell them apart.
#include "PanelHarness.h"

#include "support/TestService.h"

#include <gtest/gtest.h>

#include <memory>

using namespace panel;

namespace {

struct Case {
    const char* label;
    std::string line;                // the command line; {} stands for the case's folder
    std::vector<std::string> files;  // created in the case's folder, in this order
    size_t runs;                     // index in `files` of the file run; files.size(): none
};

std::string Expand(std::string text, const std::string& folder)
{
    for (size_t at; (at = text.find("{}")) != std::string::npos;)
        text.replace(at, 2, folder);
    return text;
}

} // namespace

TEST(PanelCommandLineFile, EntryShowsTheFileTheCommandLineRuns)
{
    const Case kCases[] = {
        {"quoted, blanks and arguments", "\"{}Program Files\\App\\app.exe\" -k netsvcs", {"Program Files\\App\\app.exe"}, 0},
        {"unquoted, blanks and arguments", "{}Program Files\\App\\app.exe -k netsvcs", {"Program Files\\App\\app.exe"}, 0},
        {"unquoted, a file at an earlier blank runs", "{}Program Files\\App\\app.exe -k",
         {"Program Files\\App\\app.exe", "Program.exe"}, 1},
        {"blanks before the opening quote", "   \"{}Program Files\\App\\app.exe\" -k", {"Program Files\\App\\app.exe"}, 0},
        {"without extension", "{}Program Files\\App\\app -k", {"Program Files\\App\\app.exe"}, 0},
        {"never the file without extension", "{}Tools\\tool -k", {"Tools\\tool"}, 1},
        {"kernel prefix", "\\??\\{}Tools\\tool.exe", {"Tools\\tool.exe"}, 0},
        {"a folder is no file", "{}Tools\\dir.exe -x", {"Tools\\dir.exe\\inner"}, 1},
        {"missing", "\"{}Program Files\\App\\none.exe\"", {"Program Files\\App\\app.exe"}, 1},
    };
    std::vector<std::unique_ptr<testbed::TempFolder>> folders;
    std::vector<std::unique_ptr<testbed::TestService>> services;
    std::vector<DWORD> sizes;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        folders.push_back(std::make_unique<testbed::TempFolder>());
        const std::string& folder = folders.back()->Path();
        for (size_t i = 0; i < c.files.size(); ++i) {
            const std::string path = folder + c.files[i];
            for (size_t at = path.find('\\', folder.size()); at != std::string::npos; at = path.find('\\', at + 1))
                ::CreateDirectoryA(path.substr(0, at).c_str(), nullptr);
            ASSERT_TRUE(testbed::WriteFileBytes(path, std::string(1000 + 100 * (sizes.size() + 1) + i, 'f')));
        }
        sizes.push_back(c.runs < c.files.size() ? DWORD(1000 + 100 * (sizes.size() + 1) + c.runs) : 0);
        services.push_back(std::make_unique<testbed::TestService>("", "line"));
        ASSERT_TRUE(services.back()->valid());
        SetBinaryPath(services.back()->Name(), Expand(c.line, folder));
    }

    PluginCopy plugin;
    Listing listing = plugin.List("\\");
    ASSERT_TRUE(listing.Listed()) << listing.error;
    for (size_t i = 0; i < services.size(); ++i) {
        SCOPED_TRACE(kCases[i].label);
        const WIN32_FIND_DATAA* fd = listing.Find(EntryName(services[i]->DisplayName(), SERVICE_STOPPED, false));
        ASSERT_NE(fd, nullptr);
        if (sizes[i] == 0)
            ExpectClearedFields(*fd);
        else
            EXPECT_EQ(fd->nFileSizeLow, sizes[i]) << Expand(kCases[i].line, folders[i]->Path());
    }
}
