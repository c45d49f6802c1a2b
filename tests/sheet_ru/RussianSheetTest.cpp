// Under a Russian locale the whole sheet speaks Russian (in that locale's
// ANSI code page): its caption, the pages' labels, lists and state.
#include "sheet/ServiceSheetBed.h"

#include "res/resource.h"
#include "support/WideText.h"
#include "ui/ServicePropertySheet.h"

using testbed::TestService;

namespace {

// Expected texts are written as UTF-16 literals and narrowed here. The code page is given as 1251
// rather than as the process default, so the expected bytes are the same under whatever locale the
// test runs.
std::string Cp1251(const wchar_t* psz)
{
    // The length of -1 makes the call convert the terminator too, so 512 bytes hold a text of up
    // to 511 characters, one byte each in this code page.
    char buffer[512] = {};
    ::WideCharToMultiByte(1251, 0, psz, -1, buffer, sizeof(buffer), nullptr, nullptr);
    return buffer;
}

// One expected control text, ampersand included: a label whose access key moved to another letter
// fails just as a wrong word does. The pointer is not owned; the tests fill it with literals.
struct Label {
    int nId;
    const wchar_t* pszText;
};

// Mismatches are not fatal, so one run reports every wrong label on the page, each with its
// control id.
void ExpectLabels(HWND hPage, const std::vector<Label>& labels)
{
    for (const Label& label : labels)
        EXPECT_EQ(testbed::ControlText(hPage, label.nId), Cp1251(label.pszText)) << label.nId;
}

class RussianSheetTest : public ServiceSheetTest {};

// The pages are visited in the order 0, 1, 2, 4 and then 1 again. The page at index 3 is checked
// by its tab title alone. The last step leaves a box refusing the passwords.
TEST_F(RussianSheetTest, TheSheetAndItsPagesAreRussian)
{
    // Window texts are compared as ANSI bytes. Under another code page the Cyrillic comparisons
    // below would fail for a reason unrelated to the translation, so the test stops here.
    ASSERT_EQ(::GetACP(), 1251u);
    TestService service("", "russian");
    ASSERT_TRUE(service.valid());
    ListServices();
    // The display name is already narrow and goes in unchanged; just the words around it are
    // converted.
    std::string caption = Cp1251(L"Свойства ") + service.DisplayName() + Cp1251(L" (локальный компьютер)");
    EXPECT_EQ(testbed::A(CServicePropertySheet::ServiceCaption(nullptr, service.WDisplayName().c_str())), caption);
    // A failed ASSERT inside the lambda returns from the lambda only, not from the test body. The
    // thread id is what WaitForBox needs to find the boxes opened by the sheet.
    WithSheet(service.DisplayName(), [&](HWND hSheet, DWORD dwThread) {
        ASSERT_TRUE(hSheet);
        EXPECT_EQ(testbed::WindowText(hSheet), caption);
        // The order matters as well as the words: these positions are the indexes given to
        // ShowPage below, so a new tab in the middle shifts them.
        EXPECT_EQ(sheetbed::TabTitles(hSheet), std::vector<std::string>({Cp1251(L"Общие"), Cp1251(L"Дополнительные"),
                                                                          Cp1251(L"Восстановление"),
                                                                          Cp1251(L"Зависимости"),
                                                                          Cp1251(L"Настройки")}));
        // Taken before any ShowPage call, so this is the page the sheet opens on.
        HWND hGeneral = sheetbed::CurrentPage(hSheet);
        ExpectLabels(hGeneral, {{IDC_NAME_LABEL, L"&Имя"},
                                {IDC_DISPLAY_NAME_LABEL, L"Псевдо&ним"},
                                {IDC_DESCRIPTION_LABEL, L"&Описание"},
                                {IDC_BINARY_PATH_LABEL, L"Исполняемый &файл"},
                                {IDC_START_TYPE_LABEL, L"&Тип запуска"},
                                {IDC_STATE_LABEL, L"Состо&яние"},
                                {IDC_START, L"Ст&арт"},
                                {IDC_PAUSE, L"Па&уза"},
                                {IDC_STOP, L"&Стоп"},
                                {IDC_RESTART, L"П&ерезапуск"},
                                {IDC_DELETE, L"Уда&лить"},
                                {IDC_START_PARAMETERS_LABEL, L"Па&раметры запуска:"}});
        // Whole lists are compared, so a missing, extra or reordered entry fails too.
        EXPECT_EQ(sheetbed::ListEntries(hGeneral, IDC_START_TYPE),
                  std::vector<std::string>({Cp1251(L"Автоматически"), Cp1251(L"Вручную"), Cp1251(L"Отключена")}));
        EXPECT_EQ(testbed::ControlText(hGeneral, IDC_STATE), Cp1251(L"Остановлена"));
        testbed::PressButton(hGeneral, IDC_DELETE);
        HWND hBox = WaitForBox(dwThread);
        ASSERT_TRUE(hBox);
        // Answered with No, because the remaining pages still need the service.
        EXPECT_EQ(AnswerBox(hBox, IDNO), Cp1251(L"Вы действительно хотите удалить эту службу?"));

        HWND hAdvanced = sheetbed::ShowPage(hSheet, 1);
        ASSERT_TRUE(hAdvanced);
        ExpectLabels(hAdvanced, {{IDC_LOG_ON_LABEL, L"&Вход в систему:"},
                                 {IDC_LOCAL_SYSTEM, L"С &системной учетной записью"},
                                 {IDC_INTERACTIVE, L"&Разрешить взаимодействие с рабочим столом"},
                                 {IDC_THIS_ACCOUNT, L"С &учетной записью"},
                                 {IDC_BROWSE_ACCOUNT, L"О&бзор..."},
                                 {IDC_PASSWORD_LABEL, L"Пар&оль:"},
                                 {IDC_CONFIRM_LABEL, L"Подтвер&ждение:"},
                                 {IDC_LOCAL_SERVICE, L"С учетной записью &локальной службы"},
                                 {IDC_NETWORK_SERVICE, L"С учетной записью с&етевой службы"},
                                 {IDC_ERROR_CONTROL_LABEL, L"&Контроль ошибок:"},
                                 {IDC_LOAD_ORDER_LABEL, L"&Группа загрузки:"}});
        EXPECT_EQ(sheetbed::ListEntries(hAdvanced, IDC_ERROR_CONTROL),
                  std::vector<std::string>(
                      {Cp1251(L"Пропускать"), Cp1251(L"Обычный"), Cp1251(L"Серьёзный"), Cp1251(L"Критический")}));

        HWND hRecovery = sheetbed::ShowPage(hSheet, 2);
        ASSERT_TRUE(hRecovery);
        ExpectLabels(hRecovery, {{IDC_FIRST_FAILURE_LABEL, L"П&ервый сбой:"},
                                 {IDC_RESET_DAYS_UNIT, L"дн."},
                                 {IDC_PROGRAM_GROUP, L"Запуск программы"},
                                 {IDC_REBOOT_GROUP, L"Перезагрузка компьютера"}});
        EXPECT_EQ(sheetbed::ListEntries(hRecovery, IDC_FIRST_FAILURE),
                  std::vector<std::string>({Cp1251(L"Не предпринимать действий"), Cp1251(L"Перезапуск службы"),
                                            Cp1251(L"Запуск программы"), Cp1251(L"Перезагрузка компьютера")}));
        HWND hSettings = sheetbed::ShowPage(hSheet, 4);
        ASSERT_TRUE(hSettings);
        // The text contains the version number, so this line has to follow a version change.
        ExpectLabels(hSettings, {{IDC_SETTINGS_ABOUT, L"Corvel 2.4: службы Windows в панели"}});
        hAdvanced = sheetbed::ShowPage(hSheet, 1);

        testbed::PressButton(hAdvanced, IDC_THIS_ACCOUNT);
        // The password field becomes enabled in response to the button, so typing waits for that.
        ASSERT_TRUE(testbed::WaitUntil([&] { return testbed::IsControlEnabled(hAdvanced, IDC_PASSWORD); }));
        sheetbed::TypeText(hAdvanced, IDC_PASSWORD, "one");
        // The two entries differ on purpose: the mismatch is what brings up the box after OK.
        sheetbed::TypeText(hAdvanced, IDC_CONFIRM, "two");
        testbed::PressButton(hSheet, IDOK);
        hBox = WaitForBox(dwThread);
        ASSERT_TRUE(hBox);
        EXPECT_EQ(AnswerBox(hBox, IDOK), Cp1251(L"Пароль и подтверждение не совпадают."));
    });
}

} // namespace
