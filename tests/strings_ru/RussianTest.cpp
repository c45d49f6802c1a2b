// Under a Russian locale the platform's lookup gives the Russian table, and
// the windows show it in that locale's ANSI code page too.
#include "res/StringIds.h"
#include "strings/BoxWatch.h"
#include "strings/DialogTemplate.h"
#include "strings/StringTable.h"
#include "ui/Strings.h"

#include <gtest/gtest.h>

namespace {

using namespace stringtest;

// Expected texts have to be bytes here, since the window texts they are compared with are read
// through the ANSI functions.
std::string Cp1251(const wchar_t* psz) { return InCodePage(psz, 1251); }

TEST(StringsRussian, EveryIdGivesTheRussianTextInCodePage1251)
{
    // The test needs a process that runs under a Russian system locale. Otherwise each comparison
    // below would fail for a reason unrelated to the strings.
    ASSERT_EQ(::GetACP(), 1251u);
    for (const auto& entry : kStringTable) {
        std::wstring strText;
        EXPECT_TRUE(LoadResString(entry.uId, strText)) << entry.uId;
        EXPECT_EQ(strText, entry.pszRussian) << entry.uId;
    }
    // A failed load must clear the old content, under this locale as well.
    std::wstring strText = L"stale";
    EXPECT_FALSE(LoadResString(100, strText));
    EXPECT_EQ(strText, L"");
}

TEST(StringsRussian, FormattedTextsAndDialogsAreRussian)
{
    EXPECT_EQ(FormatResString(IDS_PROPERTIES_CAPTION, L"Spooler", L"HOST"), L"Свойства Spooler (HOST)");

    DialogTemplate tmpl;
    tmpl.Add(kButton, IDS_START, L"Start");
    // No string has this id, so the template's text must survive.
    tmpl.Add(kStatic, 4050, L"www.example.org");
    tmpl.Add(kStatic, IDS_DEPENDS_ON, L"%s");
    corvel::UniqueWindow dlg = tmpl.Create();
    ASSERT_TRUE(dlg);
    // This has to come before the formatting. It puts the raw pattern, %s included, on the control
    // with the id IDS_DEPENDS_ON; in the other order it would overwrite the finished text.
    LocalizeDialog(dlg.get());
    SetDlgItemFormat(dlg.get(), IDS_DEPENDS_ON, L"Spooler");
    const std::vector<std::string> expected = {Cp1251(L"Ст&арт"), "www.example.org", Cp1251(L"Spooler &зависит от:")};
    EXPECT_EQ(ControlTexts(dlg.get()), expected);
}

TEST(StringsRussian, BoxesShowRussianTexts)
{
    int nAnswer = 0;
    // Captured by reference and set once the modal box has been answered with Yes.
    SeenBox question = WatchBox([&] { nAnswer = AskYesNo(IDS_ASK_REMOVE_COMPUTER); }, IDYES);
    ASSERT_TRUE(question.bFound);
    EXPECT_EQ(nAnswer, IDYES);
    EXPECT_EQ(question.strCaption, "Corvel 2.4");
    EXPECT_EQ(question.strText, Cp1251(L"Удаленная машина недоступна.\nХотите удалить ее из списка?"));

    SeenBox error = WatchBox([] { ShowErrorBox(5); }, IDOK);
    ASSERT_TRUE(error.bFound);
    // The system's own Russian wording, without its line end.
    std::wstring strSystem = FormatErrorText(5);
    // Compared as wide text, so no code page conversion can hide a difference.
    EXPECT_EQ(error.wstrText, strSystem);
    EXPECT_NE(strSystem, L"");
    EXPECT_NE(strSystem.back(), L'\n');
}

} // namespace
