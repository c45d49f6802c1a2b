#pragma once
// The texts users must see, by id, in both languages; and what a test needs to
// compare them with 8-bit run-time texts.
#include <windows.h>
#include <string>

namespace stringtest {

struct StringEntry {
    UINT uId;
    const wchar_t* pszEnglish;
    const wchar_t* pszRussian;
};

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
    {1002, L"Start", L"Старт"},
    {1003, L"Pause", L"Пауза"},
    {1004, L"Stop", L"Стоп"},
    {1005, L"Restart", L"Перезапуск"},
    {1011, L"Delete", L"Удалить"},
    {1013, L"%s depends on following services:", L"%s зависит от:"},
    {1016, L"%s is needed by:", L"От %s зависят:"},
    {1022, L"Name", L"Имя"},
    {1023, L"Display name", L"Псевдоним"},
    {1024, L"Description", L"Описание"},
    {1025, L"Executable path", L"Исполняемый файл"},
    {1026, L"Startup type", L"Тип запуска"},
    {1027, L"Status", L"Состояние"},
    {1033,
        L"Some services depend on other services. If a service is stopped or is not running properly, dependent "
        L"services can be affected.",
        L"Некоторые службы зависят от других. Если служба остановлена или работает некорректно, это отражается на "
        L"зависимых службах."},
    {2020, L"Log on as:", L"Вход в систему:"},
    {2021, L"Local System account", L"С системной учетной записью"},
    {2022, L"Allow service to interact with desktop", L"Разрешить взаимодействие с рабочим столом"},
    {2023, L"This account:", L"С учетной записью"},
    {2025, L"Browse...", L"Обзор..."},
    {2026, L"Password:", L"Пароль:"},
    {2028, L"Confirm password:", L"Подтверждение:"},
    {2030, L"LocalService account", L"С учетной записью локальной службы"},
    {2031, L"NetworkService account", L"С учетной записью сетевой службы"},
    {2032, L"Error control:", L"Контроль ошибок:"},
    {2034, L"Load order group:", L"Группа загрузки:"},
    {2036, L"The password and its confirmation do not match.", L"Пароль и подтверждение не совпадают."},
    {4016, L"Show the state of the service in the extension", L"Добавлять к имени службы ее состояние как расширение"},
    {4021, L"Display '#Remote computer' in the services list", L"Отображать '#Remote computer' в списке служб"},
    {4022, L"Stop and start the service by the same key",
        L"Использовать для остановки службы ту же клавишу, что и для запуска"},
    {4040, L"Hot keys", L"Горячие клавиши"},
    {4041, L"Start service", L"Запуск службы"},
    {4042, L"Stop service", L"Остановка службы"},
    {4043, L"Restart service", L"Перезапуск службы"},
    {4044, L"Install any application as service", L"Зарегистрировать любое приложение как службу"},
    {4045, L"Service name", L"Название службы"},
    {4046, L"Application path", L"Путь к приложению"},
    {4047, L"Application args", L"Аргументы приложения"},
    {4051, L"Install", L"Регистрировать"},
    {6000, L"Recovery", L"Восстановление"},
    {6001, L"&First failure:", L"П&ервый сбой:"},
    {6003, L"&Second failure:", L"&Второй сбой:"},
    {6005, L"S&ubsequent failures:", L"П&оследующие сбои:"},
    {6007, L"R&eset fail count after:", L"&Сбросить счётчик сбоев через:"},
    {6009, L"days", L"дн."},
    {6010, L"Restart ser&vice after:", L"Перезапуск с&лужбы через:"},
    {6012, L"minutes", L"мин."},
    {6013, L"Enable actions for stops with er&rors", L"Вкл&ючить действия для остановок с ошибками"},
    {6014, L"Run program", L"Запуск программы"},
    {6015, L"&Program:", L"Про&грамма:"},
    {6017, L"Para&meters:", L"П&араметры:"},
    {6019, L"Append fail c&ount to end of command line (/fail=%1%)", L"&Добавлять число сбоев в конец командной строки (/fail=%1%)"},
    {6020, L"Restart computer", L"Перезагрузка компьютера"},
    {6021, L"Restart &computer after:", L"Перезагру&зка через:"},
    {6023, L"minutes", L"мин."},
    {6024, L"Messa&ge:", L"Соо&бщение:"},
    {6030, L"Take no action", L"Не предпринимать действий"},
    {6031, L"Restart the service", L"Перезапуск службы"},
    {6032, L"Run a program", L"Запуск программы"},
    {6033, L"Restart the computer", L"Перезагрузка компьютера"},
    {6034, L"Enter a whole number from 0 to %s.", L"Введите целое число от 0 до %s."},
    {6035, L"The recovery settings cannot be read: %s", L"Не удалось прочитать параметры восстановления: %s"},
    {6040, L"Corvel 2.4: Windows services in a panel", L"Corvel 2.4: службы Windows в панели"},
    {6041, L"local computer", L"локальный компьютер"},
    {6042, L"Automatic (delayed start)", L"Автоматически (отложенный запуск)"},
    {6043, L"Automatic", L"Автоматически"},
    {6044, L"Manual", L"Вручную"},
    {6045, L"Disabled", L"Отключена"},
    {6050, L"Unknown", L"Неизвестно"},
    {6051, L"Stopped", L"Остановлена"},
    {6052, L"Start pending", L"Запускается"},
    {6053, L"Stop pending", L"Останавливается"},
    {6054, L"Running", L"Работает"},
    {6055, L"Continue pending", L"Возобновляется"},
    {6056, L"Pause pending", L"Приостанавливается"},
    {6057, L"Paused", L"Приостановлена"},
    {6060, L"Ignore", L"Пропускать"},
    {6061, L"Normal", L"Обычный"},
    {6062, L"Severe", L"Серьёзный"},
    {6063, L"Critical", L"Критический"},
    {6070, L"Start para&meters:", L"Пара&метры запуска:"},
};

// The text in an explicit code page (1251 for Russian, 1252 for English).
inline std::string InCodePage(const wchar_t* pszText, UINT uCodePage)
{
    int n = ::WideCharToMultiByte(uCodePage, 0, pszText, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1)
        return {};
    std::string out(static_cast<size_t>(n), '\0');
    ::WideCharToMultiByte(uCodePage, 0, pszText, -1, out.data(), n, nullptr, nullptr);
    out.resize(static_cast<size_t>(n - 1));
    return out;
}

} // namespace stringtest
