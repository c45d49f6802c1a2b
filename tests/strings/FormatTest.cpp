// Formatting texts by id: printf-style for the pages, the system's inserts
// for account names.
#include "res/StringIds.h"
#include "strings/DialogTemplate.h"
#include "ui/Strings.h"

#include <gtest/gtest.h>

#include <cwchar>

namespace {

// Each case passes two arguments, whatever the text takes: one that is not needed is ignored, and
// a null one prints as nothing.
TEST(StringsFormat, FormatsArgumentsIntoTheTextOfTheId)
{
    struct Case {
        UINT uId;
        const wchar_t* pszFirst;
        const wchar_t* pszSecond;
        const wchar_t* pszExpected;
    };
    // The percent signs in "100% %s" must come out unchanged, which shows that an argument is not
    // itself read as a format. Ids without a text give an empty result, not an error.
    const Case cases[] = {
        {IDS_PROPERTIES_CAPTION, L"Spooler", L"HOST", L"Spooler properties (HOST)"},
        {IDS_PROPERTIES_CAPTION, L"\u03A9mega \u670D\U0001F600", L"\u0421\u0435\u0440\u0432\u0435\u0440",
         L"\u03A9mega \u670D\U0001F600 properties (\u0421\u0435\u0440\u0432\u0435\u0440)"},
        {IDS_PROPERTIES_CAPTION, L"100% %s", nullptr, L"100% %s properties ()"},
        {IDS_STARTING, L"Print Spooler", nullptr, L"Starting Print Spooler"},
        {IDS_NO_DEPENDENCIES, L"unused", nullptr, L"No dependencies found"},
        {100, L"absent", nullptr, L""},
        {0xFFFFFFFFu, L"absent", nullptr, L""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatResString(c.uId, c.pszFirst, c.pszSecond), c.pszExpected) << c.uId;
}

TEST(StringsFormat, LongArgumentsAreKeptUpToTheBoundAndCutBeyond)
{
    struct Case {
        // Nine characters of prefix make 5000 into 5009 and 32758 into exactly 32767, the longest
        // result kept whole. With 40000 the sum is 40009, and the tail is lost.
        size_t cchArgument;
        size_t cchExpected;
    };
    // "Starting " is nine characters; the bound is 32767.
    for (const Case& c : {Case{5000, 5009}, Case{32758, 32767}, Case{40000, 32767}}) {
        std::wstring strArgument(c.cchArgument, L'x');
        std::wstring strText = FormatResString(IDS_STARTING, strArgument);
        EXPECT_EQ(strText.size(), c.cchExpected) << c.cchArgument;
        // Size alone would not show which end was cut, so the kept part is compared too.
        EXPECT_EQ(strText, (L"Starting " + strArgument).substr(0, c.cchExpected)) << c.cchArgument;
    }
}

TEST(StringsFormat, SetDlgItemFormatUsesTheControlIdAsStringId)
{
    stringtest::DialogTemplate tmpl;
    // The template texts are bare digits, so a control that was not written to is easy to tell
    // from one that was.
    tmpl.Add(stringtest::kStatic, IDS_DEPENDS_ON, L"1013");
    tmpl.Add(stringtest::kStatic, IDS_NEEDED_BY, L"1016");
    tmpl.Add(stringtest::kStatic, 1012, L"no string");
    corvel::UniqueWindow dlg = tmpl.Create();
    ASSERT_TRUE(dlg);

    SetDlgItemFormat(dlg.get(), IDS_DEPENDS_ON, L"Spooler");
    SetDlgItemFormat(dlg.get(), IDS_NEEDED_BY, L"Spooler");
    // No string has the id 1012, and the control ends up empty. LocalizeDialog differs here: it
    // leaves the template's text in place when there is no string.
    SetDlgItemFormat(dlg.get(), 1012, L"Spooler");
    const std::vector<std::string> expected = {
        "Spooler &depends on following services:", "Spooler is &needed by:", ""};
    EXPECT_EQ(stringtest::ControlTexts(dlg.get()), expected);
}

TEST(StringsFormat, FormatInsertsFillsNumberedInsertsAndCutsToTheField)
{
    struct Case {
        const wchar_t* pszPattern;
        DWORD cchOut;
        const wchar_t* pszExpected;
    };
    // The field size counts the terminating NUL: 8 leaves room for the seven characters of
    // "DOMAIN\", and 1 for the NUL alone. A pattern may also be a string id in pointer form.
    const Case cases[] = {
        {L"%1\\%2", 64, L"DOMAIN\\user"},
        {L"%2 at %1", 64, L"user at DOMAIN"},
        {L"%1\\%2", 8, L"DOMAIN\\"},
        {L"%1\\%2", 1, L""},
        {MAKEINTRESOURCEW(IDS_NO_DEPENDENCIES), 64, L"No dependencies found"},
        {MAKEINTRESOURCEW(IDS_NO_DEPENDENCIES), 5, L"No d"},
        {MAKEINTRESOURCEW(100), 64, L""},
        {L"", 64, L""},
    };
    for (const auto& c : cases) {
        wchar_t szOut[80];
        // The array is longer than the largest field, 64, so the element just past the field
        // exists in each case and still holds the filler if nothing ran over.
        std::wmemset(szOut, L'#', 80);
        FormatInserts(szOut, c.cchOut, c.pszPattern, L"DOMAIN", L"user");
        EXPECT_STREQ(szOut, c.pszExpected) << c.cchOut;
        EXPECT_EQ(szOut[c.cchOut], L'#') << "written beyond the field of " << c.cchOut;
    }
}

} // namespace
