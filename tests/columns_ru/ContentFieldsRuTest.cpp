// The columns' names and values under a Russian locale.
#include "plugin/ContentApi.h"
#include "plugin/ContentFields.h"
#include "plugin/ContentOutput.h"

#include <gtest/gtest.h>

TEST(ContentFieldsRu, NamesAndValuesInRussian)
{
    ASSERT_EQ(::GetThreadLocale() & 0x3FF, LANG_RUSSIAN) << "the test runs under a Russian locale";
    const wchar_t* const names[] = {L"Состояние", L"Тип запуска", L"Вход от имени", L"Описание",
                                    L"Имя службы", L"Код процесса", L"Исполняемый файл", L"Тип службы",
                                    L"Контроль ошибок", L"Зависимости"};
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
    ASSERT_EQ(::GetACP(), 1251u);
    ContentValue value;
    value.nType = ft_stringw;
    value.text = L"Работает";
    char block[6];
    EXPECT_EQ(WriteValueA(value, block, sizeof(block)), ft_string);
    EXPECT_STREQ(block, "\xD0\xE0\xE1\xEE\xF2"); // "Работ" in code page 1251
}
