/*
 * Holds the expected wording as constant data, spelled out here and not taken from the resources,
 * so that a wrong or lost resource shows up as a difference. Tests walk the rows and compare them
 * with what the module stores or loads. The conversion function turns a wide text into bytes of a
 * code page the caller names, so its result does not hang on the code page of the running process.
 * Everything here is inline, so several test files can include it.
 */
#pragma once
// The texts users must see, by id, in both languages; and what a test needs to
// compare them with 8-bit run-time texts.
#include <windows.h>
#include <string>

namespace stringtest {

// Both pointers refer to string literals, so a row owns nothing and can be copied freely. Neither
// may be null, since the tests build strings from them directly.
struct StringEntry {
    // Must be unique in the table: the stored-text test fills a map by id, where a second row with
    // the same id would silently replace the first.
    UINT uId;
    const wchar_t* pszEnglish;
    const wchar_t* pszRussian;
};

// The stored-text test compares for equality in both directions, so a string added to or removed
// from the resources needs the same change here, in both languages. The %s inserts of a pair must
// agree in number and order, because the same arguments are passed whatever the language: 130
// takes the service first and the computer second in both. An ampersand marks the access key and
// is part of the compared text.
inline constexpr StringEntry kStringTable[] = {
    {101, L"Dependencies", L"Зависимости"},
    {112, L"Advanced", L"Дополнительные"},
    {113, L"Settings", L"Настройки"},
    {120, L"General", L"Общие"},
    {123, L"When %s starts, these services will also start.", L"Для запуска %s нужно запустить следующие службы"},
    {124, L"When %s stops, these services will also stop.", L"Для остановки %s нужно остановить следующие службы"},
    {125, L"Do you want to start these services?", L"Вы хотите запустить эти службы?"},
    {126, L"Do you want to stop these services?", L"Вы хотите остановить эти службы?"},
    {127, L"No dependencies found", L"Нет зависимостей"},
    {128, L"Remote machine is not accessible.\nDo you want to remove this from the list?",
        L"Удаленная машина недоступна.\nХотите удалить ее из списка?"},
    {129, L"Do you really want to delete this service?", L"Вы действительно хотите удалить эту службу?"},
    {130, L"%s properties (%s)", L"Свойства %s (%s)"},
    {131, L"Stopping %s", L"Останавливаем %s"},
    {132, L"Starting %s", L"Запускаем %s"},
    {133, L"Pausing %s", L"Приостанавливаем %s"},
    {1002, L"&Start", L"Ст&арт"},
    {1003, L"&Pause", L"Па&уза"},
    {1004, L"St&op", L"&Стоп"},
    {1005, L"&Restart", L"П&ерезапуск"},
    {1011, L"De&lete", L"Уда&лить"},
    {1013, L"%s &depends on following services:", L"%s &зависит от:"},
    {1016, L"%s is &needed by:", L"&От %s зависят:"},
    {1022, L"&Name", L"&Имя"},
    {1023, L"&Display name", L"Псевдо&ним"},
    {1024, L"D&escription", L"&Описание"},
    {1025, L"E&xecutable path", L"Исполняемый &файл"},
    {1026, L"Start&up type", L"&Тип запуска"},
    {1027, L"S&tatus", L"Состо&яние"},
    {1033,
        L"Some services depend on other services. If a service is stopped or is not running properly, dependent "
        L"services can be affected.",
        L"Некоторые службы зависят от других. Если служба остановлена или работает некорректно, это отражается на "
        L"зависимых службах."},
    {2020, L"&Log on as:", L"&Вход в систему:"},
    {2021, L"Local &System account", L"С &системной учетной записью"},
    {2022, L"Allo&w service to interact with desktop", L"&Разрешить взаимодействие с рабочим столом"},
    {2023, L"&This account:", L"С &учетной записью"},
    {2025, L"&Browse...", L"О&бзор..."},
    {2026, L"&Password:", L"Пар&оль:"},
    {2028, L"&Confirm password:", L"Подтвер&ждение:"},
    {2030, L"L&ocalService account", L"С учетной записью &локальной службы"},
    {2031, L"&NetworkService account", L"С учетной записью с&етевой службы"},
    {2032, L"&Error control:", L"&Контроль ошибок:"},
    {2034, L"Load order &group:", L"&Группа загрузки:"},
    {2036, L"The password and its confirmation do not match.", L"Пароль и подтверждение не совпадают."},
    {4016, L"&Show the state of the service in the extension",
        L"&Добавлять к имени службы ее состояние как расширение"},
    {4021, L"&Display '#Remote computer' in the services list", L"&Отображать '#Remote computer' в списке служб"},
    {4022, L"Stop and start the service by the same &key",
        L"&Использовать для остановки службы ту же клавишу, что и для запуска"},
    {4040, L"&Hot keys", L"&Горячие клавиши"},
    {4041, L"S&tart service", L"&Запуск службы"},
    {4042, L"St&op service", L"Ос&тановка службы"},
    {4043, L"&Restart service", L"П&ерезапуск службы"},
    {4044, L"Install any application as ser&vice", L"Зарегистрировать &любое приложение как службу"},
    {4045, L"Service &name", L"&Название службы"},
    {4046, L"Application &path", L"П&уть к приложению"},
    {4047, L"Application ar&gs", L"&Аргументы приложения"},
    {4051, L"&Install", L"&Регистрировать"},
};

// The text in an explicit code page (1251 for Russian, 1252 for English).
inline std::string InCodePage(const wchar_t* pszText, UINT uCodePage)
{
    // A length of -1 makes the count include the terminating NUL, so the six characters of
    // "Ст&арт" give 7 in code page 1251. With flags 0, a character the code page lacks is replaced
    // by a substitute and is not reported as an error.
    int n = ::WideCharToMultiByte(uCodePage, 0, pszText, -1, nullptr, 0, nullptr, nullptr);
    // 0 means the conversion failed and 1 means the text was empty; the caller gets an empty
    // string for both and can't tell them apart.
    if (n <= 1)
        return {};
    // The second call writes the NUL as well, so the buffer needs all n bytes.
    std::string out(static_cast<size_t>(n), '\0');
    ::WideCharToMultiByte(uCodePage, 0, pszText, -1, out.data(), n, nullptr, nullptr);
    // Drops that NUL. Left in, it would count toward the size, and the result would differ from
    // the same text built from a plain char pointer.
    out.resize(static_cast<size_t>(n - 1));
    return out;
}

} // namespace stringtest
