// Under a Russian locale the whole sheet speaks Russian (in that locale's
// ANSI code page): its caption, the pages' labels, lists and state.
#include "sheet/ServiceSheetBed.h"

#include "res/resource.h"
#include "support/ImportPatch.h"
#include "support/ServiceSettingsStore.h"
#include "support/WideText.h"
#include "ui/ServicePropertySheet.h"

using testbed::TestService;

namespace {

// The lines of a list of one column, joined by line ends.
std::wstring LinesOf(HWND hPage, int nId)
{
    HWND hList = ::GetDlgItem(hPage, nId);
    std::wstring text;
    const int count = static_cast<int>(::SendMessageW(hList, LVM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        wchar_t line[1024] = {};
        LVITEMW item{};
        item.pszText = line;
        item.cchTextMax = 1024;
        ::SendMessageW(hList, LVM_GETITEMTEXTW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
        if (i)
            text += L"\r\n";
        text += line;
    }
    return text;
}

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

TEST_F(RussianSheetTest, TheSheetAndItsPagesAreRussian)
{
    ASSERT_EQ(::GetACP(), 1251u);
    TestService service("", "russian");
    ASSERT_TRUE(service.valid());
    ListServices();
    std::string caption = Cp1251(L"Свойства ") + service.DisplayName() + Cp1251(L" (локальный компьютер)");
    EXPECT_EQ(testbed::A(CServicePropertySheet::ServiceCaption(nullptr, service.WDisplayName().c_str())), caption);
    WithSheet(service.DisplayName(), [&](HWND hSheet, DWORD dwThread) {
        ASSERT_TRUE(hSheet);
        EXPECT_EQ(testbed::WindowText(hSheet), caption);
        EXPECT_EQ(sheetbed::TabTitles(hSheet), std::vector<std::string>({Cp1251(L"Общие"), Cp1251(L"Дополнительные"),
                                                                          Cp1251(L"Восстановление"),
                                                                          Cp1251(L"Зависимости"),
                                                                          Cp1251(L"Настройки"),
                                                                          Cp1251(L"Безопасность")}));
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
        EXPECT_EQ(sheetbed::ListEntries(hGeneral, IDC_START_TYPE),
                  std::vector<std::string>({Cp1251(L"Автоматически"), Cp1251(L"Вручную"), Cp1251(L"Отключена")}));
        EXPECT_EQ(testbed::ControlText(hGeneral, IDC_STATE), Cp1251(L"Остановлена"));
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
        ExpectLabels(hSettings, {{IDC_SETTINGS_ABOUT, L"Corvel 2.4: службы Windows в панели"}});
        hAdvanced = sheetbed::ShowPage(hSheet, 1);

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

// The Security page in Russian: its labels, the rows' words, the risks and
// why the service starts; the words of the Risk field stay as they are in
// every language.
TEST_F(RussianSheetTest, TheSecurityPageIsRussian)
{
    TestService service("", "russiansec");
    ASSERT_TRUE(service.valid());
    testbed::ServiceSettingsStore store;
    ASSERT_TRUE(store.active());
    testbed::StoredSettings settings;
    settings.security = L"O:SYD:(A;;GA;;;SY)(D;;RPWP;;;BG)(A;;CCLCSWRPWPDTLOCRRCDC;;;AU)";
    testbed::StoredTrigger trigger;
    trigger.type = 3;
    trigger.subtype = {0x1ce20aba, 0x9851, 0x4421, {0x94, 0x30, 0x1d, 0xde, 0xb7, 0x66, 0xe8, 0x09}};
    settings.triggers = {trigger};
    settings.sidType = 1;
    store.Set(service.Name(), settings);
    testbed::ProcAddressPatch noEditor(::GetModuleHandleA(nullptr), "EditSecurity", nullptr);
    WithPage(service.DisplayName(), 5, [&](HWND, HWND hPage, DWORD) {
        ExpectLabels(hPage, {{IDC_SEC_LIST_LABEL, L"&Разрешения:"},
                             {IDC_SEC_SDDL_LABEL, L"S&DDL:"},
                             {IDC_SEC_RISK_LABEL, L"Ри&ск:"},
                             {IDC_SEC_START_LABEL, L"Почему &запускается:"}});
        HWND hList = ::GetDlgItem(hPage, IDC_SEC_LIST);
        ASSERT_EQ(::SendMessageW(hList, LVM_GETITEMCOUNT, 0, 0), 4);
        auto cell = [&](int row, int column) {
            wchar_t text[512] = {};
            LVITEMW item{};
            item.iSubItem = column;
            item.pszText = text;
            item.cchTextMax = 512;
            ::SendMessageW(hList, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
            return std::wstring(text);
        };
        EXPECT_EQ(cell(0, 1), L"Владелец");
        EXPECT_EQ(cell(1, 1), L"Разрешить");
        EXPECT_EQ(cell(1, 2), L"Полный доступ");
        EXPECT_EQ(cell(2, 1), L"Запретить");
        EXPECT_EQ(cell(2, 2), L"Запуск, Остановка");
        const std::wstring risk = LinesOf(hPage, IDC_SEC_RISK);
        EXPECT_EQ(risk.rfind(L"weak permissions: ", 0), 0u);
        EXPECT_NE(risk.find(L"могут изменить конфигурацию"), std::wstring::npos);
        EXPECT_EQ(LinesOf(hPage, IDC_SEC_START),
                  L"Запуск: членство в домене, вход в домен\r\n"
                  L"Тип SID: Неограниченный\r\n"
                  L"Требуемые привилегии: нет\r\n"
                  L"Защита запуска: Нет");
    });
}

} // namespace
