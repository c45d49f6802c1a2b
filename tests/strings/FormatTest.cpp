// Formatting texts by id: printf-style for the pages, the system's inserts
// for account names.
#include "res/StringIds.h"
#include "strings/DialogTemplate.h"
#include "ui/Strings.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(StringsFormat, FormatsArgumentsIntoTheTextOfTheId)
{
    struct Case {
        UINT uId;
        const char* pszFirst;
        const char* pszSecond;
        const char* pszExpected;
    };
    const Case cases[] = {
        {IDS_PROPERTIES_CAPTION, "Spooler", "HOST", "Spooler properties (HOST)"},
        {IDS_STARTING, "Print Spooler", nullptr, "Starting Print Spooler"},
        {IDS_NO_DEPENDENCIES, "unused", nullptr, "No dependencies found"},
        {100, "absent", nullptr, ""},
        {0xFFFFFFFFu, "absent", nullptr, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatResString(c.uId, c.pszFirst, c.pszSecond), c.pszExpected) << c.uId;
}

TEST(StringsFormat, LongArgumentsAreKeptUpToTheBoundAndCutBeyond)
{
    struct Case {
        size_t cchArgument;
        size_t cchExpected;
    };
    // "Starting " is nine characters; the bound is 32767.
    for (const Case& c : {Case{5000, 5009}, Case{32758, 32767}, Case{40000, 32767}}) {
        std::string strArgument(c.cchArgument, 'x');
        std::string strText = FormatResString(IDS_STARTING, strArgument.c_str());
        EXPECT_EQ(strText.size(), c.cchExpected) << c.cchArgument;
        EXPECT_EQ(strText, ("Starting " + strArgument).substr(0, c.cchExpected)) << c.cchArgument;
    }
}

TEST(StringsFormat, SetDlgItemFormatUsesTheControlIdAsStringId)
{
    stringtest::DialogTemplate tmpl;
    tmpl.Add(stringtest::kStatic, IDS_DEPENDS_ON, L"1013");
    tmpl.Add(stringtest::kStatic, IDS_NEEDED_BY, L"1016");
    tmpl.Add(stringtest::kStatic, 1012, L"no string");
    corvel::UniqueWindow dlg = tmpl.Create();
    ASSERT_TRUE(dlg);

    SetDlgItemFormat(dlg.get(), IDS_DEPENDS_ON, "Spooler");
    SetDlgItemFormat(dlg.get(), IDS_NEEDED_BY, "Spooler");
    SetDlgItemFormat(dlg.get(), 1012, "Spooler");
    const std::vector<std::string> expected = {
        "Spooler &depends on following services:", "Spooler is &needed by:", ""};
    EXPECT_EQ(stringtest::ControlTexts(dlg.get()), expected);
}

TEST(StringsFormat, FormatInsertsFillsNumberedInsertsAndCutsToTheField)
{
    struct Case {
        const char* pszPattern;
        DWORD cchOut;
        const char* pszExpected;
    };
    const Case cases[] = {
        {"%1\\%2", 64, "DOMAIN\\user"},
        {"%2 at %1", 64, "user at DOMAIN"},
        {"%1\\%2", 8, "DOMAIN\\"},
        {"%1\\%2", 1, ""},
        {MAKEINTRESOURCEA(IDS_NO_DEPENDENCIES), 64, "No dependencies found"},
        {MAKEINTRESOURCEA(IDS_NO_DEPENDENCIES), 5, "No d"},
        {MAKEINTRESOURCEA(100), 64, ""},
        {"", 64, ""},
    };
    for (const auto& c : cases) {
        char szOut[80];
        std::memset(szOut, '#', sizeof(szOut));
        FormatInserts(szOut, c.cchOut, c.pszPattern, "DOMAIN", "user");
        EXPECT_STREQ(szOut, c.pszExpected) << c.cchOut;
        EXPECT_EQ(szOut[c.cchOut], '#') << "written beyond the field of " << c.cchOut;
    }
}

} // namespace
