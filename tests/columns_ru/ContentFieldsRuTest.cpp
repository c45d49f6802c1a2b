// The columns' names and values under a Russian locale.
#include "ColumnsBed.h"

#include "platform/Text.h"
#include "plugin/ContentApi.h"
#include "plugin/ContentFields.h"
#include "plugin/ContentOutput.h"

#include "support/TestService.h"

#include <gtest/gtest.h>

TEST(ContentFieldsRu, NamesAndValuesInRussian)
{
    ASSERT_EQ(::GetThreadLocale() & 0x3FF, LANG_RUSSIAN) << "the test runs under a Russian locale";
    const wchar_t* const names[] = {L"Состояние", L"Тип запуска", L"Вход от имени", L"Описание",
                                    L"Имя службы", L"Код процесса", L"Исполняемый файл", L"Тип службы",
                                    L"Контроль ошибок", L"Зависимости", L"Риск", L"Компьютер"};
    for (int field = 0; field < kContentFieldCount; ++field)
        EXPECT_EQ(ContentFieldName(field), names[field]) << "field " << field;

    ServiceRow row;
    row.name = L"alpha";
    row.dwServiceType = SERVICE_WIN32_SHARE_PROCESS;
    row.dwStartType = SERVICE_AUTO_START;
    row.bDelayedStart = true;
    row.dwErrorControl = SERVICE_ERROR_CRITICAL;
    row.nAccountKind = 2;
    struct Case {
        DWORD state;
        const wchar_t* status;
    };
    const Case states[] = {{1, L"Остановлена"},     {2, L"Запускается"},       {3, L"Останавливается"},
                           {4, L"Работает"},        {5, L"Возобновляется"},    {6, L"Приостанавливается"},
                           {7, L"Приостановлена"},  {0, L"Неизвестно"}};
    for (const Case& c : states) {
        row.dwCurrentState = c.state;
        EXPECT_EQ(ContentValueOf(row, kFieldStatus).text, c.status) << "state " << c.state;
    }
    EXPECT_EQ(ContentValueOf(row, kFieldStartupType).text, L"Автоматически (отложенный запуск)");
    EXPECT_EQ(ContentValueOf(row, kFieldLogOnAs).text, L"Сетевая служба");
    EXPECT_EQ(ContentValueOf(row, kFieldServiceType).text, L"Общий процесс");
    EXPECT_EQ(ContentValueOf(row, kFieldErrorControl).text, L"Критический");
    // Key names are the service manager's, never translated.
    EXPECT_EQ(ContentValueOf(row, kFieldServiceName).text, L"alpha");

    ContentView view = DefaultContentView();
    EXPECT_EQ(view.headers, L"Состояние\\nТип запуска\\nВход от имени\\nОписание");
}

TEST(ContentFieldsRu, EightBitValuesInTheRussianCodePage)
{
    // The ANSI code page is a separate setting from the thread locale checked in the test above,
    // and the expected bytes hold only for 1251.
    ASSERT_EQ(::GetACP(), 1251u);
    ContentValue value;
    value.nType = ft_stringw;
    value.text = L"Работает";
    // Six bytes take five one-byte letters and the terminator, so the eight-letter word is cut to
    // its first five. The returned type also changes from wide to 8-bit.
    char block[6];
    EXPECT_EQ(WriteValueA(value, block, sizeof(block)), ft_string);
    EXPECT_STREQ(block, "\xD0\xE0\xE1\xEE\xF2"); // "Работ" in code page 1251
}

// Through the module: the cells and a command's answer in Russian.
TEST(ContentFieldsRu, CellsAndCommandsThroughTheModule)
{
    testbed::TestService running;
    ASSERT_TRUE(running.valid());
    ASSERT_TRUE(running.Start() && running.WaitForState(SERVICE_RUNNING));
    columns::ColumnsPlugin plugin;
    ASSERT_TRUE(plugin.HasContent());
    ASSERT_TRUE(plugin.List("\\").Listed());
    std::string path = "\\";
    // The entry name is built for the running state, which is why the service has to reach that
    // state first. The same path serves both the wide and the 8-bit calls.
    path += panel::EntryName(running.DisplayName(), SERVICE_RUNNING, false);
    const std::wstring widePath = corvel::AnsiToWide(path);
    EXPECT_EQ(plugin.CellW(widePath, kFieldStatus).text, L"Работает");
    EXPECT_EQ(plugin.CellW(widePath, kFieldStartupType).text, L"Вручную");
    EXPECT_EQ(plugin.CellW(widePath, kFieldLogOnAs).text, L"Локальная система");
    // The 8-bit function in the Russian code page.
    columns::Cell narrow = plugin.CellA(path, kFieldStatus);
    EXPECT_EQ(narrow.type, ft_string);
    EXPECT_EQ(narrow.text, L"Работает");
    std::string name;
    EXPECT_EQ(plugin.Field(kFieldStatus, name), ft_string);
    EXPECT_EQ(corvel::AnsiToWide(name), L"Состояние");

    std::vector<std::string> boxes;
    ASSERT_TRUE(plugin.Command("\\", "frobnicate", boxes));
    ASSERT_EQ(boxes.size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this is a prefix check
    // and whatever follows the first sentence is left open.
    EXPECT_EQ(corvel::AnsiToWide(boxes[0]).rfind(L"Неизвестная команда \"frobnicate\".", 0), 0u);
}
