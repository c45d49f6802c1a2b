// Putting the string table's texts on a dialog's controls.
#include "strings/DialogTemplate.h"
#include "ui/Strings.h"

#include <gtest/gtest.h>

namespace {

using namespace stringtest;

TEST(StringsLocalizeDialog, ControlsWithTextGetTheirStringOthersKeepTheTemplate)
{
    DialogTemplate tmpl;
    tmpl.Add(kButton, 1002, L"&Start");                       // has a string
    tmpl.Add(kEdit, 1011, L"", WS_BORDER);                    // empty: untouched
    tmpl.Add(kStatic, static_cast<DWORD>(-1), L"E-mail:");    // anonymous label
    tmpl.Add(kStatic, 4050, L"www.example.org");              // no string for its id
    tmpl.Add(kButton, 4051, L"Install");
    tmpl.Add(kEdit, 1005, L"", WS_BORDER);                    // an empty field and a
    tmpl.Add(kButton, 1005, L"Restart?");                     // button share an id
    corvel::UniqueWindow dlg = tmpl.Create();
    ASSERT_TRUE(dlg);
    ASSERT_EQ(::GetDlgCtrlID(::GetDlgItem(dlg.get(), -1)), -1);

    LocalizeDialog(dlg.get());

    const std::vector<std::string> expected = {
        "&Start", "", "E-mail:", "www.example.org", "&Install", "", "&Restart"};
    EXPECT_EQ(ControlTexts(dlg.get()), expected);
}

} // namespace
