/*
 * Holds the scan windows' texts in six languages and the one set that serves them.
 * find_unitLanguageData builds the six tables once, as a function-local static. find_unitLanguage
 * wraps that data in a TLanguageLocalization registered with AppLanguage(), so its Current() table
 * follows every language switch.
 */
#include "localization/find_unit_language.h"

namespace zevo {

const Tfind_unitLanguageLocalization::TData& find_unitLanguageData()
{
    // Each inner brace list initializes a Tfind_unitTexts in member declaration order, so the n-th
    // string of a block lands in the n-th field. The blocks fill TData in its own order: English,
    // Russian, Ukrainian, German, Spanish, French. Adding a field to the struct without adding a
    // string at the same place in every block would shift each later text into the wrong field.
    // Strings left off the end of a block stay empty, and those are filled from English when the
    // set is built.
    static const Tfind_unitLanguageLocalization::TData data = {
        // English
        {
            "Device detection",
            "Communication protocol",
            "Scan method",
            "Initial address",
            "Speeds",
            "Search first device",
            "Stop",
            "Last address",
            "Current address",
            "Current speed",
            "By addresses",
            "Close",
            "Search all devices",
            "Error selecting address range",
            "By speeds",
            "Parity",
        },
        // Russian
        {
            "Обнаружение устройств",
            "Протокол обмена",
            "Метод сканирования",
            "Начальный адрес",
            "Скорости",
            "Поиск одного устройства",
            "Стоп",
            "Конечный адрес",
            "Текущий адрес",
            "Текущая скорость",
            "По адресам",
            "Закрыть",
            "Поиск всех устройств",
            "Ошибка выбора адресов сканирования",
            "По скоростям",
            "Четность",
        },
        // Ukrainian
        {
            "Виявлення пристроїв",
            "Протокол обміну",
            "Метод сканування",
            "Початковий адрес",
            "Швидкості",
            "Пошук одного пристрою",
            "Стоп",
            "Кінцева адреса",
            "Поточний адрес",
            "Поточна швидкість",
            "По адресам",
            "Закрити",
            "Пошук всіх пристроїв",
            "Помилка вибору діапазону адресів",
            "За швидкістю",
            "Парнiсть",
        },
        // German
        {
            "Detection Devices",
            "Communication Protocol",
            "Scanning-Methode",
            "Start Adresse",
            "Geschwindigkeiten",
            "Suche einem Gerat",
            "Stopp",
            "Final Adresse",
            "Aktuelle Adresse",
            "Aktuelle Geschwindigkeit",
            "Auf Adressen",
            "Schlieben",
            "Suche fur alle Gerate",
            "Error Bereich von Adressen",
            "Mit Adressen",
            "Paritat",
        },
        // Spanish
        {
            "Deteccio'n de dispositivos",
            "Communication Protocol",
            "Me'todo de escaneado",
            "Direccion de inicio",
            "Velocidades",
            "Buscar un dispositivo",
            "Alto",
            "Direccio'n final",
            "Domicilio actual",
            "Velocidad de la corriente",
            "En direcciones",
            "Cerrar",
            "Buscar todos los dispositivos",
            "Error al rango de direcciones",
            "Por direcciones",
            "Paridad",
        },
        // French
        {
            "Appareils de de'tection",
            "Protocole de communication",
            "Methode de scrutation",
            "Adresse de depart",
            "Vitesses",
            "Rechercher un appareil",
            "Stop",
            "Final adresse",
            "Adresse actuelle",
            "La vitesse du courant",
            "Sur adresses",
            "Fermer",
            "Recherche sur tous les dispositifs",
            "Marge d'erreur d'adresses",
            "Par adresses",
            "Parite",
        },
    };
    return data;
}

// On the first call the set copies the data into six tables and registers with the switch, which
// selects the current language in it at once.
Tfind_unitLanguageLocalization& find_unitLanguage()
{
    // AppLanguage() is called, and its static switch is fully built, before this set is
    // constructed. Statics are destroyed in reverse order, so the switch outlives the set and can
    // still take its Unregister call.
    static Tfind_unitLanguageLocalization set(find_unitLanguageData(), &AppLanguage());
    return set;
}

}  // namespace zevo
