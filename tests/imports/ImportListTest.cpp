// The shipped files load on the oldest Windows they are meant for: every
// function they import statically is on the reviewed list, marked with a
// system no newer than the file's target. The loader of an older system
// refuses a module that imports a function its DLLs lack; Wine's does not,
// so only the import table tells.
#include "support/PeImage.h"
#include "support/Paths.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>

namespace {

// Oldest first.
const char* const kSystems[] = {"NT4", "NT4+IE4", "2000", "XP", "XPx64", "Vista", "7"};

int RankOf(const std::string& system)
{
    auto found = std::find(std::begin(kSystems), std::end(kSystems), system);
    return found == std::end(kSystems) ? -1 : static_cast<int>(found - std::begin(kSystems));
}

struct Reviewed {
    std::string system;
    std::string exceptFile; // the one file allowed to import it above its target
};

std::string Lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string Key(const std::string& dll, const std::string& function) { return Lower(dll) + "!" + function; }

// dll!function SYSTEM [except FILE], one a line; "#" starts a comment.
std::map<std::string, Reviewed> ReadList(const std::string& text, std::vector<std::string>& errors)
{
    std::map<std::string, Reviewed> list;
    std::istringstream lines(text);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        line = line.substr(0, line.find('#'));
        std::istringstream words(line);
        std::string name, system, word, file;
        if (!(words >> name))
            continue;
        words >> system;
        bool except = static_cast<bool>(words >> word);
        if (except && (word != "except" || !(words >> file)))
            errors.push_back("line " + std::to_string(number) + ": expected \"except FILE\"");
        size_t bang = name.find('!');
        if (bang == std::string::npos || RankOf(system) < 0) {
            errors.push_back("line " + std::to_string(number) + ": expected dll!function and one of the systems");
            continue;
        }
        list[Key(name.substr(0, bang), name.substr(bang + 1))] = {system, file};
    }
    return list;
}

struct ShippedFile {
    const char* name;
    const char* target;
    bool is64;
};

// Each tree checks the files it builds.
const ShippedFile kShipped[] = {
    {"Corvel.wfx", "2000", false},
    {"runwrap.exe", "2000", false},
    {"Corvel.wfx64", "XPx64", true},
    {"runwrap64.exe", "XPx64", true},
};

} // namespace

TEST(ShippedImports, EveryImportIsReviewedAndNoNewerThanTheTarget)
{
    std::string text = testbed::ReadFileBytes(testbed::BinFolder() + "reviewed-imports.txt");
    ASSERT_FALSE(text.empty()) << "reviewed-imports.txt is not beside the tests";
    std::vector<std::string> errors;
    std::map<std::string, Reviewed> list = ReadList(text, errors);
    EXPECT_EQ(errors, std::vector<std::string>{});

    size_t checkedFiles = 0;
    for (const ShippedFile& shipped : kShipped) {
        if (shipped.is64 != (sizeof(void*) == 8))
            continue;
        SCOPED_TRACE(shipped.name);
        testbed::PeImage image = testbed::ReadPeImage(testbed::BinFolder() + shipped.name);
        ASSERT_TRUE(image.valid);
        ASSERT_FALSE(image.imports.empty());
        ++checkedFiles;
        std::vector<std::string> unreviewed, tooNew, staleExceptions;
        std::vector<std::string> imported;
        for (const testbed::PeImport& import : image.imports) {
            std::string key = Key(import.dll, import.function);
            imported.push_back(key);
            auto found = list.find(key);
            if (found == list.end())
                unreviewed.push_back(key);
            else if (RankOf(found->second.system) > RankOf(shipped.target) && found->second.exceptFile != shipped.name)
                tooNew.push_back(key + " (" + found->second.system + ")");
        }
        for (const auto& [key, reviewed] : list) {
            bool stillImported = std::find(imported.begin(), imported.end(), key) != imported.end();
            if (reviewed.exceptFile == shipped.name && !stillImported)
                staleExceptions.push_back(key);
        }
        EXPECT_EQ(unreviewed, std::vector<std::string>{}) << "imports missing from reviewed-imports.txt";
        EXPECT_EQ(tooNew, std::vector<std::string>{}) << "imports newer than Windows " << shipped.target
                                                      << ": look them up at run time";
        EXPECT_EQ(staleExceptions, std::vector<std::string>{})
            << "exceptions no longer imported: remove them from the list";
    }
    EXPECT_GT(checkedFiles, 0u);
}
