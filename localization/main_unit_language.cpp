#include "localization/main_unit_language.h"

namespace zevo {

namespace {

// The captions the windows were designed with; English stands in for the rest.
TMainUnitTexts RussianTexts()
{
    TMainUnitTexts t;
    t.Caption = "БРЕВИС Dedezedideviz";
    t.Exit = "Выход";
    t.BusMenu = "Шина";
    t.BusSettings = "Настройки";
    t.BusConnect = "RS-шина";
    t.DevicesMenu = "Устройства";
    t.FindDevices = "Обнаружение устройств";
    t.FindBtn = "Поиск";
    t.DevSettings = "Настройка";
    t.GroupSettings = "Груп. настр.";
    t.ServiceMenu = "Сервис";
    t.ConnectionTest = "Проверка канала связи";
    t.VirtualTools = "Виртуальные инструменты";
    t.Generator = "Генератор сигналов";
    t.Tester = "Тестер";
    t.RemoteContact = "Удаленный контакт";
    t.ChangeMode = "Смена режима работы Dedezedidevizа";
    t.RangesList = "Список диапазонов";
    t.Help = "Помощь";
    t.About = "О программе...";
    t.Emulator = "Эмулятор";
    t.Connection = "Соединение";
    t.BusState = "Состояние шины";
    t.Applications = "Приложения";
    return t;
}

}  // namespace

const TMainUnitLanguageLocalization::TData& MainUnitLanguageData()
{
    static const TMainUnitLanguageLocalization::TData data = {
        // English
        {
            .Caption = "Brevis Zevozedizoduv",
            .Exit = "Exit",
            .BusMenu = "Bus",
            .BusSettings = "Settings",
            .BusConnect = "Connection",
            .DevicesMenu = "Devices",
            .FindDevices = "Search devices",
            .FindBtn = "Search",
            .DevSettings = "Settings",
            .GroupSettings = "Group adjust.",
            .ServiceMenu = "Service",
            .ConnectionTest = "Connection test",
            .VirtualTools = "Virtual tools",
            .Generator = "Signal generator",
            .Tester = "Tester",
            .RemoteContact = "Remote contact",
            .ChangeMode = "Change Zevozedizoduv mode",
            .RangesList = "Show ranges list",
            .Traffic = "Traffic",
            .Help = "Help",
            .About = "About",
            .Emulator = "Emulator",
            .Connection = "Connection",
            .BusState = "Bus state",
            .BusSettingsHint = "Bus settings",
            .Applications = "Applications",
            .EnableLiteMode = "Enable Lite-mode?",
            .FlashUnavailableInLite = "Work with flash memory unavailable in Lite mode",
            .EnableAdvancedMode = "Enable advanced mode",
            .GroupSameTypeOnly = "Group adjustment available only with the devices of the same type",
            .GroupLocked = "Group adjustment is not available in this version",
            .ChangingSystemParameters = "Changing system object parameters",
            .RescanBus = "Rescan the bus",
            .AfterDeviceDetecting = "After device detecting",
            .SaveParametersIntoFlash = "Save parameters into flash",
            .SettingsNotAccepted = "The device did not accept the new communication settings",
            .PropertyNotWritten = "property {} not written",
            .Address = "Address",
            .BaudRate = "Baud rate",
            .Protocol = "Protocol",
            .DeviceType = "Device type",
            .SerialNumber = "Serial number",
            .Port = "Port",
            .State = "State",
            .Connected = "Connected",
            .Disconnected = "Disconnected",
            .PortLost = "Port lost",
            .WaitingForPort = "Waiting for the port",
            .ReconnectWhenBack = "Reconnect when the port returns",
            .StoppedLineDown = "Stopped: the line is down",
            .LostPrefix = "port lost",
            .LostHungUpPty = "hung up (the other end closed the line)",
            .LostHungUp = "hung up",
            .LostDeviceRemoved = "device removed",
            .LostDescriptor = "the descriptor is no longer valid",
            .LostLineError = "line error",
            .ScanFound = "Found",
            .ScanNothingFound = "No module answered",
            .ScanAsked = "asked",
            .ScanStoppedAfter = "stopped after",
            .ScanMissedHint = "A module that did not answer may run at another speed, protocol or parity, or use an "
                              "address that was not asked: tick more speeds, or scan by speeds with the module alone "
                              "on the line; check the A/B wires and the line's termination.",
            .BitsPerSecond = "bit/s",
            .ComPortConnectionError = "COM port connection error",
            .Confirmation = "Confirmation",
            .Information = "Information",
            .Error = "Error",
            .Yes = "Yes",
            .No = "No",
            .Ok = "OK",
            .Close = "Close",
            .NotAvailable = "This window is not available in this build.",
            .RangesListTitle = "Ranges list",
            .RangeCode = "Code",
            .RangeName = "Name",
            .RangeKind = "Measurement",
            .LowerLimit = "Lower limit",
            .UpperLimit = "Upper limit",
            .RangeUnit = "Unit",
            .TestConnectionTitle = "Test Connection Channel",
            .TransactionCount = "Number of transactions",
            .ErrorCount = "Error count",
            .AboutTitle = "About",
            .Version = "Version",
            .AboutNote = "Configuration, monitoring and service of the ORN input/output modules",
        },
        // Russian
        RussianTexts(),
        // Ukrainian
        {
            .Caption = "Бревіс Zerirerezirad",
            .Exit = "Вихід",
            .BusMenu = "Шина",
            .BusSettings = "Налаштування",
            .BusConnect = "З’єднання",
            .DevicesMenu = "Пристрої",
            .FindDevices = "Пошук пристроїв",
            .FindBtn = "Пошук",
            .DevSettings = "Налаштування",
            .GroupSettings = "Груп. налашт.",
            .ServiceMenu = "Сервіс",
            .ConnectionTest = "Перевірка каналу зв’язку",
            .VirtualTools = "Віртуальні інструменти",
            .Generator = "Генератор сигналів",
            .Tester = "Тестер",
            .RemoteContact = "Віддалений контакт",
            .ChangeMode = "Зміна режиму роботи Zerirerezirad",
            .RangesList = "Список діапазонів",
            .Traffic = "Трафік",
            .Help = "Довідка",
            .About = "Про програму...",
            .Emulator = "Емулятор",
            .Connection = "З’єднання",
            .BusState = "Стан шини",
            .BusSettingsHint = "Налаштування шини",
            .Applications = "Застосунки",
            .EnableLiteMode = "Увімкнути Lite-режим?",
            .FlashUnavailableInLite = "У Lite-режимі робота з флеш-пам’яттю недоступна",
            .EnableAdvancedMode = "Увімкнути розширений режим",
            .GroupSameTypeOnly = "Групове налаштування доступне лише для пристроїв одного типу",
            .GroupLocked = "Групове налаштування недоступне в цій версії",
            .ChangingSystemParameters = "Зміна параметрів системного об’єкта",
            .RescanBus = "Проскануйте шину повторно",
            .AfterDeviceDetecting = "Після виявлення пристроїв",
            .SaveParametersIntoFlash = "Збережіть параметри у флеш-пам’ять",
            .SettingsNotAccepted = "Пристрій не прийняв нові налаштування зв’язку",
            .PropertyNotWritten = "властивість {} не записано",
            .Address = "Адреса",
            .BaudRate = "Швидкість обміну",
            .Protocol = "Протокол",
            .DeviceType = "Тип пристрою",
            .SerialNumber = "Серійний номер",
            .Port = "Порт",
            .State = "Стан",
            .Connected = "Підключено",
            .Disconnected = "Відключено",
            .PortLost = "Порт втрачено",
            .WaitingForPort = "Очікування порту",
            .ReconnectWhenBack = "Перепідключатися, коли порт повернеться",
            .StoppedLineDown = "Зупинено: лінія недоступна",
            .LostPrefix = "порт втрачено",
            .LostHungUpPty = "зв’язок розірвано (інший кінець закрив лінію)",
            .LostHungUp = "зв’язок розірвано",
            .LostDeviceRemoved = "пристрій від’єднано",
            .LostDescriptor = "дескриптор більше не дійсний",
            .LostLineError = "помилка лінії",
            .ScanFound = "Знайдено",
            .ScanNothingFound = "Жоден модуль не відповів",
            .ScanAsked = "опитано",
            .ScanStoppedAfter = "зупинено після",
            .ScanMissedHint = "Модуль, що не відповів, може працювати на іншій швидкості, з іншим протоколом чи "
                              "парністю або мати адресу, яку не опитували: позначте більше швидкостей або шукайте за "
                              "швидкістю з одним модулем на лінії; перевірте дроти A/B і термінатор лінії.",
            .BitsPerSecond = "біт/с",
            .ComPortConnectionError = "Помилка підключення до COM-порту",
            .Confirmation = "Підтвердження",
            .Information = "Інформація",
            .Error = "Помилка",
            .Yes = "Так",
            .No = "Ні",
            .Ok = "OK",
            .Close = "Закрити",
            .NotAvailable = "Це вікно недоступне в цій збірці.",
            .RangesListTitle = "Список діапазонів",
            .RangeCode = "Код",
            .RangeName = "Назва",
            .RangeKind = "Вимірювання",
            .LowerLimit = "Нижня межа",
            .UpperLimit = "Верхня межа",
            .RangeUnit = "Одиниця",
            .TestConnectionTitle = "Перевірка каналу зв’язку",
            .TransactionCount = "Кількість транзакцій",
            .ErrorCount = "Кількість помилок",
            .AboutTitle = "Про програму",
            .Version = "Версія",
            .AboutNote = "Налаштування, контроль і обслуговування модулів введення/виведення ORN",
        },
        // German: English stands in
        {},
        // Spanish: English stands in
        {},
        // French: English stands in
        {},
    };
    return data;
}

TMainUnitLanguageLocalization& MainUnitLanguage()
{
    static TMainUnitLanguageLocalization set(MainUnitLanguageData(), &AppLanguage());
    return set;
}

std::string LossText(const std::string& lineError, bool withPrefix)
{
    return LossTextIn(MainUnitLanguage().Current(), lineError, withPrefix);
}

std::string LossTextIn(const TMainUnitTexts& t, const std::string& lineError, bool withPrefix)
{
    // "port lost: NAME: CAUSE", as the serial port says it in English.
    const TMainUnitTexts& english = MainUnitLanguageData().English;
    const std::string prefix = english.LostPrefix + ": ";
    if (lineError.compare(0, prefix.size(), prefix) != 0) return lineError;
    std::string rest = lineError.substr(prefix.size());
    // "\\.\COM3" is how the bus names a numbered port; the user knows it as COM3.
    const std::string device = "\\\\.\\";
    if (rest.compare(0, device.size(), device) == 0) rest.erase(0, device.size());
    // Longest first: "hung up" ends the pty's longer cause too.
    for (const auto field : {&TMainUnitTexts::LostHungUpPty, &TMainUnitTexts::LostDeviceRemoved,
                             &TMainUnitTexts::LostDescriptor, &TMainUnitTexts::LostLineError, &TMainUnitTexts::LostHungUp}) {
        const std::string cause = ": " + english.*field;
        if (rest.size() > cause.size() && rest.compare(rest.size() - cause.size(), cause.size(), cause) == 0) {
            rest = rest.substr(0, rest.size() - cause.size()) + ": " + t.*field;
            break;
        }
    }
    return withPrefix ? t.LostPrefix + ": " + rest : rest;
}

}  // namespace zevo
