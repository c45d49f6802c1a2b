// Under a Russian locale the sheet and its General and Advanced pages speak
// Russian (in that locale's ANSI code page); the fixed English texts (the
// lists, the state, "local computer") stay English.
#include "sheet/ServiceSheetBed.h"

#include "res/resource.h"
#include "support/WideText.h"
#include "ui/ServicePropertySheet.h"

using testbed::TestService;

namespace {

std::string Cp1251(const wchar_t* psz)
{
    char buffer[512] = {};
    ::WideCharToMultiByte(1251, 0, psz, -1, buffer, sizeof(buffer), nullptr, nullptr);
    return buffer;
}

struct Label {
    int nId;
    const wchar_t* pszText;
};

void ExpectLabels(HWND hPage, const std::vector<Label>& labels)
{
    for (const Label& label : labels)
        EXPECT_EQ(testbed::ControlText(hPage, label.nId), Cp1251(label.pszText)) << label.nId;
}

class RussianSheetTest : public ServiceSheetTest {};

TEST_F(RussianSheetTest, TheSheetAndItsFirstTwoPagesAreRussian)
{
    ASSERT_EQ(::GetACP(), 1251u);
    TestService service("", "russian");
    ASSERT_TRUE(service.valid());
    ListServices();
    std::string caption = Cp1251(L"Свойства ") + service.DisplayName() + " (local computer)";
    EXPECT_EQ(testbed::A(CServicePropertySheet::ServiceCaption(service.WDisplayName().c_str())), caption);
    WithSheet(service.DisplayName(), [&](HWND hSheet, DWORD dwThread) {
        ASSERT_TRUE(hSheet);
        EXPECT_EQ(testbed::WindowText(hSheet), caption);
        EXPECT_EQ(sheetbed::TabTitles(hSheet), std::vector<std::string>({Cp1251(L"Общие"), Cp1251(L"Дополнительные"),
                                                                          Cp1251(L"Зависимости"),
                                                                          Cp1251(L"Настройки")}));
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
                                {IDC_DELETE, L"Уда&лить"}});
        EXPECT_EQ(sheetbed::ListEntries(hGeneral, IDC_START_TYPE),
                  std::vector<std::string>({"Automatic", "Manual", "Disabled"}));
        EXPECT_EQ(testbed::ControlText(hGeneral, IDC_STATE), "Stopped");
        testbed::PressButton(hGeneral, IDC_DELETE);
        HWND hBox = WaitForBox(dwThread);
        ASSERT_TRUE(hBox);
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
                  std::vector<std::string>({"Ignore", "Normal", "Severe", "Critical"}));

        testbed::PressButton(hAdvanced, IDC_THIS_ACCOUNT);
        ASSERT_TRUE(testbed::WaitUntil([&] { return testbed::IsControlEnabled(hAdvanced, IDC_PASSWORD); }));
        sheetbed::TypeText(hAdvanced, IDC_PASSWORD, "one");
        sheetbed::TypeText(hAdvanced, IDC_CONFIRM, "two");
        testbed::PressButton(hSheet, IDOK);
        hBox = WaitForBox(dwThread);
        ASSERT_TRUE(hBox);
        EXPECT_EQ(AnswerBox(hBox, IDOK), Cp1251(L"Пароль и подтверждение не совпадают."));
    });
}

} // namespace
