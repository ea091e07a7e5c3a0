/*
 * Holds the fixed table of measuring ranges, with their English and Ukrainian texts, limits and
 * display pictures, and answers look-ups by range code from it. Each getter does its own linear
 * search through Find and falls back to an empty text, a zero limit or the three-decimal picture
 * for a code the table lacks. Compile-time checks tie the kind and unit name tables to their
 * enums, fix the catalogue at 176 entries and require every code to be unique. TRangeList is a
 * separate owning list of TRangeRec records, each held through its own unique_ptr, with look-ups
 * by index and by code.
 */
#include "devices/range_catalogue.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <string_view>
#include <utility>

namespace zevo {

namespace {

// Only this language id selects the Ukrainian texts in Pick; every other id, known or not, gets
// English.
constexpr TLanguageId kUkrainian = 34;

// Each enumerator's value is its row index in kKindNames, so a new kind must go at the same
// position in both, and Service must stay last for the size check below.
enum class TKind : uint8_t {
    Voltage,
    BipolarVoltage,
    Resistance,
    Thermocouple,
    Thermoresistance,
    Current,
    Frequency,
    AlternatingVoltage,
    AlternatingCurrent,
    Inductance,
    Resistance4Wire,
    Thermoresistance4Wire,
    BipolarCurrent,
    Service,
};

// The values index kUnitNames in the same way; None maps to the empty unit text of the service
// ranges, and MilliHenry must stay last for the size check.
enum class TUnit : uint8_t {
    None,
    MilliVolt,
    Volt,
    Ohm,
    KiloOhm,
    Celsius,
    MilliAmpere,
    Ampere,
    MicroAmpere,
    Hertz,
    KiloHertz,
    MegaHertz,
    MilliHenry,
};

// Both views refer to string literals with static storage, so the texts outlive every look-up.
struct TText {
    std::string_view En;
    std::string_view Uk;
};

// Indexed by TKind.
constexpr TText kKindNames[] = {
    {"Voltage", "Напруга"},
    {"Bipolar voltage", "Двополярна напруга"},
    {"Resistance", "Опір"},
    {"Thermocouple", "Термопара"},
    {"Thermoresistance", "Термоопір"},
    {"Current", "Струм"},
    {"Frequency", "Частота"},
    {"Alternating voltage", "Змінна напруга"},
    {"Alternating current", "Змінний струм"},
    {"Inductance", "Індуктивність"},
    {"Resistance - 4 wires", "Опір - 4 дрота"},
    {"Thermoresistance - 4 wires", "Термоопір - 4 дрота"},
    {"Bipolar current", "Двополярний струм"},
    {"Service", "Сервіс"},
};

// Indexed by TUnit. The degree sign is followed by a Latin C in both languages.
constexpr TText kUnitNames[] = {
    {"", ""},
    {"mV", "мВ"},
    {"V", "В"},
    {"Ohm", "Ом"},
    {"kOhm", "кОм"},
    {"°C", "°C"},
    {"mA", "мА"},
    {"A", "А"},
    {"uA", "мкА"},
    {"Hz", "Гц"},
    {"kHz", "кГц"},
    {"MHz", "МГц"},
    {"mH", "мГн"},
};

// These compare only the table lengths with the last enumerator plus one; a row out of order would
// still compile and give a kind or unit the name of its neighbour.
static_assert(std::size(kKindNames) == static_cast<std::size_t>(TKind::Service) + 1);
static_assert(std::size(kUnitNames) == static_cast<std::size_t>(TUnit::MilliHenry) + 1);

// Six digits in all; the picture mostly follows the upper limit, so that the largest
// reading of a range still fits. The table states it per row because a few ranges
// (all thermocouples, the bipolar 125..500 mV, 2 A and one 4-wire TSP) deviate.
constexpr std::string_view kFmt1 = "0.00000";
// The integer digits grow with the upper limit: 0..15 mV (upper 15) uses two integer digits and
// four decimals, 0..160 V uses three and two thermocouple TYPE B (upper 1820) uses four; the sum
// stays six.
constexpr std::string_view kFmt2 = "00.0000";
constexpr std::string_view kFmt3 = "000.000";
constexpr std::string_view kFmt4 = "0000.00";

// RangeDisplayFormat returns this picture for a code the catalogue does not have, so a caller
// always gets a six-digit picture and never an empty one.
constexpr std::string_view kUnknownFormat = kFmt3;

// Lower and Upper are in the entry's own unit, for example kilohms for "0..2 kOhm" (Upper 2), not
// ohms; Format is one of the four pictures above.
struct TRangeEntry {
    int16_t Code;
    TKind Kind;
    std::string_view NameEn;
    std::string_view NameUk;
    TUnit Unit;
    double Lower;
    double Upper;
    std::string_view Format;
};

// Catalogue order: this is the order in which range choosers list the ranges, so 656/669
// sit apart from the other bipolar voltages and the service codes come last.
constexpr TRangeEntry kCatalogue[] = {
    {0, TKind::Voltage, "0..15 mV", "0..15 мВ", TUnit::MilliVolt, 0, 15, kFmt2},
    {1, TKind::Voltage, "0..30 mV", "0..30 мВ", TUnit::MilliVolt, 0, 30, kFmt2},
    {2, TKind::Voltage, "0..60 mV", "0..60 мВ", TUnit::MilliVolt, 0, 60, kFmt2},
    {3, TKind::Voltage, "0..125 mV", "0..125 мВ", TUnit::MilliVolt, 0, 125, kFmt3},
    {4, TKind::Voltage, "0..250 mV", "0..250 мВ", TUnit::MilliVolt, 0, 250, kFmt3},
    {5, TKind::Voltage, "0..500 mV", "0..500 мВ", TUnit::MilliVolt, 0, 500, kFmt3},
    {6, TKind::Voltage, "0..1 V", "0..1 В", TUnit::Volt, 0, 1, kFmt1},
    {7, TKind::Voltage, "0..2 V", "0..2 В", TUnit::Volt, 0, 2, kFmt1},
    {8, TKind::Voltage, "0..5 V", "0..5 В", TUnit::Volt, 0, 5, kFmt1},
    {9, TKind::Voltage, "0..10 V", "0..10 В", TUnit::Volt, 0, 10, kFmt2},
    {10, TKind::Voltage, "0..20 V", "0..20 В", TUnit::Volt, 0, 20, kFmt2},
    {11, TKind::Voltage, "0..40 V", "0..40 В", TUnit::Volt, 0, 40, kFmt2},
    {12, TKind::Voltage, "0..80 V", "0..80 В", TUnit::Volt, 0, 80, kFmt2},
    {13, TKind::Voltage, "0..160 V", "0..160 В", TUnit::Volt, 0, 160, kFmt3},
    {14, TKind::Voltage, "0..300 V", "0..300 В", TUnit::Volt, 0, 300, kFmt3},
    {15, TKind::Voltage, "0..600 V", "0..600 В", TUnit::Volt, 0, 600, kFmt3},
    {23, TKind::BipolarVoltage, "-15..+15 mV", "-15..+15 мВ", TUnit::MilliVolt, -15, 15, kFmt2},
    {24, TKind::BipolarVoltage, "-30..+30 mV", "-30..+30 мВ", TUnit::MilliVolt, -30, 30, kFmt2},
    {25, TKind::BipolarVoltage, "-60..+60 mV", "-60..+60 мВ", TUnit::MilliVolt, -60, 60, kFmt2},
    {26, TKind::BipolarVoltage, "-125..+125 mV", "-125..+125 мВ", TUnit::MilliVolt, -125, 125, kFmt2},
    {27, TKind::BipolarVoltage, "-250..+250 mV", "-250..+250 мВ", TUnit::MilliVolt, -250, 250, kFmt2},
    {28, TKind::BipolarVoltage, "-500..+500 mV", "-500..+500 мВ", TUnit::MilliVolt, -500, 500, kFmt2},
    {29, TKind::BipolarVoltage, "-1..+1 V", "-1..+1 В", TUnit::Volt, -1, 1, kFmt1},
    {30, TKind::BipolarVoltage, "-2..+2 V", "-2..+2 В", TUnit::Volt, -2, 2, kFmt1},
    {31, TKind::BipolarVoltage, "-5..+5 V", "-5..+5 В", TUnit::Volt, -5, 5, kFmt1},
    {32, TKind::BipolarVoltage, "-10..+10 V", "-10..+10 В", TUnit::Volt, -10, 10, kFmt2},
    {33, TKind::BipolarVoltage, "-20..+20 V", "-20..+20 В", TUnit::Volt, -20, 20, kFmt2},
    {34, TKind::BipolarVoltage, "-40..+40 V", "-40..+40 В", TUnit::Volt, -40, 40, kFmt2},
    {35, TKind::BipolarVoltage, "-80..+80 V", "-80..+80 В", TUnit::Volt, -80, 80, kFmt2},
    {36, TKind::BipolarVoltage, "-160..+160 V", "-160..+160 В", TUnit::Volt, -160, 160, kFmt3},
    {37, TKind::BipolarVoltage, "-300..+300 V", "-300..+300 В", TUnit::Volt, -300, 300, kFmt3},
    {38, TKind::BipolarVoltage, "-600..+600 V", "-600..+600 В", TUnit::Volt, -600, 600, kFmt3},
    {48, TKind::Resistance, "0..15 Ohm", "0..15 Ом", TUnit::Ohm, 0, 15, kFmt2},
    {49, TKind::Resistance, "0..30 Ohm", "0..30 Ом", TUnit::Ohm, 0, 30, kFmt2},
    {50, TKind::Resistance, "0..60 Ohm", "0..60 Ом", TUnit::Ohm, 0, 60, kFmt2},
    {51, TKind::Resistance, "0..125 Ohm", "0..125 Ом", TUnit::Ohm, 0, 125, kFmt3},
    {52, TKind::Resistance, "0..250 Ohm", "0..250 Ом", TUnit::Ohm, 0, 250, kFmt3},
    {53, TKind::Resistance, "0..500 Ohm", "0..500 Ом", TUnit::Ohm, 0, 500, kFmt3},
    {54, TKind::Resistance, "0..1 kOhm", "0..1 кОм", TUnit::KiloOhm, 0, 1, kFmt1},
    {55, TKind::Resistance, "0..2 kOhm", "0..2 кОм", TUnit::KiloOhm, 0, 2, kFmt1},
    {56, TKind::Resistance, "0..5 kOhm", "0..5 кОм", TUnit::KiloOhm, 0, 5, kFmt1},
    {57, TKind::Resistance, "0..10 kOhm", "0..10 кОм", TUnit::KiloOhm, 0, 10, kFmt2},
    {58, TKind::Resistance, "0..20 kOhm", "0..20 кОм", TUnit::KiloOhm, 0, 20, kFmt2},
    {59, TKind::Resistance, "0..40 kOhm", "0..40 кОм", TUnit::KiloOhm, 0, 40, kFmt2},
    {60, TKind::Resistance, "0..80 kOhm", "0..80 кОм", TUnit::KiloOhm, 0, 80, kFmt2},
    {61, TKind::Resistance, "0..160 kOhm", "0..160 кОм", TUnit::KiloOhm, 0, 160, kFmt3},
    {80, TKind::Thermocouple, "Thermocouple TYPE B", "Термопара TYPE B", TUnit::Celsius, 0, 1820, kFmt4},
    {81, TKind::Thermocouple, "Thermocouple TYPE E", "Термопара TYPE E", TUnit::Celsius, -270, 1000, kFmt4},
    {82, TKind::Thermocouple, "Thermocouple TYPE J", "Термопара TYPE J", TUnit::Celsius, -210, 1200, kFmt4},
    {83, TKind::Thermocouple, "Thermocouple TYPE K", "Термопара TYPE K", TUnit::Celsius, -210, 1370, kFmt4},
    {84, TKind::Thermocouple, "Thermocouple TYPE N", "Термопара TYPE N", TUnit::Celsius, -270, 1300, kFmt4},
    {85, TKind::Thermocouple, "Thermocouple TYPE R", "Термопара TYPE R", TUnit::Celsius, -50, 1760, kFmt4},
    {86, TKind::Thermocouple, "Thermocouple TYPE S", "Термопара TYPE S", TUnit::Celsius, -50, 1760, kFmt4},
    {87, TKind::Thermocouple, "Thermocouple TYPE T", "Термопара TYPE T", TUnit::Celsius, -270, 400, kFmt4},
    {88, TKind::Thermocouple, "Thermocouple BP 5/20 Gr.3", "Термопара BP 5/20 Гр.3", TUnit::Celsius, 0, 2500, kFmt4},
    {89, TKind::Thermocouple, "Thermocouple TYPE L", "Термопара TYPE L", TUnit::Celsius, -200, 800, kFmt4},
    {90, TKind::Thermocouple, "Thermocouple BP 5/20 Gr.68", "Термопара BP 5/20 Гр.68", TUnit::Celsius, 0, 2500, kFmt4},
    {91, TKind::Thermocouple, "Thermocouple TYPE C", "Термопара TYPE C", TUnit::Celsius, 0, 2310, kFmt4},
    {92, TKind::Thermocouple, "Thermocouple TYPE A1", "Термопара TYPE A1", TUnit::Celsius, 0, 2500, kFmt4},
    {93, TKind::Thermocouple, "Thermocouple TYPE A2", "Термопара TYPE A2", TUnit::Celsius, 0, 1800, kFmt4},
    {94, TKind::Thermocouple, "Thermocouple TYPE A3", "Термопара TYPE A3", TUnit::Celsius, 0, 1800, kFmt4},
    {112, TKind::Thermoresistance, "TSM 50", "ТСМ 50", TUnit::Celsius, -180, 200, kFmt3},
    {113, TKind::Thermoresistance, "TSM 100", "ТСМ 100", TUnit::Celsius, -180, 200, kFmt3},
    {114, TKind::Thermoresistance, "TSP 50", "ТСП 50", TUnit::Celsius, -200, 1100, kFmt4},
    {115, TKind::Thermoresistance, "TSP 100", "ТСП 100", TUnit::Celsius, -200, 1100, kFmt4},
    {116, TKind::Thermoresistance, "TSP 500 (1.391)", "ТСП 500 (1.391)", TUnit::Celsius, -200, 1100, kFmt4},
    {117, TKind::Thermoresistance, "TSP 500 (1.385)", "ТСП 500 (1.385)", TUnit::Celsius, -200, 830, kFmt3},
    {118, TKind::Thermoresistance, "TSP 1000", "ТСП 1000", TUnit::Celsius, -200, 1100, kFmt4},
    {119, TKind::Thermoresistance, "TS Gr.23 (53M)", "ТС Гр.23 (53М)", TUnit::Celsius, -50, 180, kFmt3},
    {120, TKind::Thermoresistance, "TS Gr.21 (46P)", "ТС Гр.21 (46П)", TUnit::Celsius, -200, 500, kFmt3},
    {121, TKind::Thermoresistance, "Pt 100 (1.3851)", "Pt 100 (1.3851)", TUnit::Celsius, -200, 850, kFmt3},
    {122, TKind::Thermoresistance, "Pt 1000 (1.3851)", "Pt 1000 (1.3851)", TUnit::Celsius, -200, 850, kFmt3},
    {123, TKind::Thermoresistance, "TSP 1088", "ТСП 1088", TUnit::Celsius, -200, 850, kFmt3},
    {124, TKind::Thermoresistance, "S 861", "S 861", TUnit::Celsius, 0, 150, kFmt3},
    {125, TKind::Thermoresistance, "NI 1000 TK500", "NI 1000 TK500", TUnit::Celsius, -50, 150, kFmt3},
    {126, TKind::Thermoresistance, "RTS 1000", "PTC 1000", TUnit::Celsius, -50, 100, kFmt3},
    {127, TKind::Thermoresistance, "NI 1000", "NI 1000", TUnit::Celsius, -50, 150, kFmt3},
    {128, TKind::Thermoresistance, "NTC 20k", "NTC 20k", TUnit::Celsius, -50, 150, kFmt3},
    {129, TKind::Thermoresistance, "NTC 2k", "NTC 2k", TUnit::Celsius, -50, 120, kFmt3},
    {130, TKind::Thermoresistance, "NTC 50k", "NTC 50k", TUnit::Celsius, -50, 150, kFmt3},
    {131, TKind::Thermoresistance, "NTC 10k", "NTC 10k", TUnit::Celsius, -50, 150, kFmt3},
    {132, TKind::Thermoresistance, "NTC 1k", "NTC 1k", TUnit::Celsius, -50, 120, kFmt3},
    {144, TKind::Current, "0..1 mA", "0..1 мА", TUnit::MilliAmpere, 0, 1, kFmt1},
    {145, TKind::Current, "0..2 mA", "0..2 мА", TUnit::MilliAmpere, 0, 2, kFmt1},
    {146, TKind::Current, "0..5 mA", "0..5 мА", TUnit::MilliAmpere, 0, 5, kFmt1},
    {147, TKind::Current, "1..5 mA", "1..5 мА", TUnit::MilliAmpere, 1, 5, kFmt1},
    {148, TKind::Current, "0..10 mA", "0..10 мА", TUnit::MilliAmpere, 0, 10, kFmt2},
    {149, TKind::Current, "0..20 mA", "0..20 мА", TUnit::MilliAmpere, 0, 20, kFmt2},
    {150, TKind::Current, "4..20 mA", "4..20 мА", TUnit::MilliAmpere, 4, 20, kFmt2},
    {151, TKind::Current, "0..50 mA", "0..50 мА", TUnit::MilliAmpere, 0, 50, kFmt2},
    {152, TKind::Current, "0..100 mA", "0..100 мА", TUnit::MilliAmpere, 0, 100, kFmt3},
    {153, TKind::Current, "0..200 mA", "0..200 мА", TUnit::MilliAmpere, 0, 200, kFmt3},
    {154, TKind::Current, "0..500 mA", "0..500 мА", TUnit::MilliAmpere, 0, 500, kFmt3},
    {155, TKind::Current, "0..1 A", "0..1 А", TUnit::Ampere, 0, 1, kFmt1},
    {156, TKind::Current, "0..2 A", "0..2 А", TUnit::Ampere, 0, 2, kFmt1},
    {157, TKind::Current, "0..5 A", "0..5 А", TUnit::Ampere, 0, 5, kFmt1},
    {158, TKind::Current, "0..50 uA", "0..50 мкА", TUnit::MicroAmpere, 0, 50, kFmt2},
    {159, TKind::Current, "0..100 uA", "0..100 мкА", TUnit::MicroAmpere, 0, 100, kFmt3},
    {160, TKind::Current, "0..200 uA", "0..200 мкА", TUnit::MicroAmpere, 0, 200, kFmt3},
    {161, TKind::Current, "0..500 uA", "0..500 мкА", TUnit::MicroAmpere, 0, 500, kFmt3},
    {176, TKind::Frequency, "0..10 Hz", "0..10 Гц", TUnit::Hertz, 0, 10, kFmt2},
    {177, TKind::Frequency, "0..100 Hz", "0..100 Гц", TUnit::Hertz, 0, 100, kFmt3},
    {178, TKind::Frequency, "0..1 kHz", "0..1 кГц", TUnit::KiloHertz, 0, 1, kFmt1},
    {179, TKind::Frequency, "0..10 kHz", "0..10 кГц", TUnit::KiloHertz, 0, 10, kFmt2},
    {180, TKind::Frequency, "0..100 kHz", "0..100 кГц", TUnit::KiloHertz, 0, 100, kFmt3},
    {181, TKind::Frequency, "0..1 MHz", "0..1 МГц", TUnit::MegaHertz, 0, 1, kFmt1},
    {208, TKind::AlternatingVoltage, "~15 mV", "~15 мВ", TUnit::MilliVolt, 0, 15, kFmt2},
    {256, TKind::AlternatingVoltage, "~15 mV", "~15 мВ", TUnit::MilliVolt, 0, 15, kFmt2},
    {257, TKind::AlternatingVoltage, "~30 mV", "~30 мВ", TUnit::MilliVolt, 0, 30, kFmt2},
    {258, TKind::AlternatingVoltage, "~60 mV", "~60 мВ", TUnit::MilliVolt, 0, 60, kFmt2},
    {259, TKind::AlternatingVoltage, "~125 mV", "~125 мВ", TUnit::MilliVolt, 0, 125, kFmt3},
    {260, TKind::AlternatingVoltage, "~250 mV", "~250 мВ", TUnit::MilliVolt, 0, 250, kFmt3},
    {261, TKind::AlternatingVoltage, "~500 mV", "~500 мВ", TUnit::MilliVolt, 0, 500, kFmt3},
    {262, TKind::AlternatingVoltage, "~1 V", "~1 В", TUnit::Volt, 0, 1, kFmt1},
    {263, TKind::AlternatingVoltage, "~2 V", "~2 В", TUnit::Volt, 0, 2, kFmt1},
    {264, TKind::AlternatingVoltage, "~5 V", "~5 В", TUnit::Volt, 0, 5, kFmt1},
    {265, TKind::AlternatingVoltage, "~10 V", "~10 В", TUnit::Volt, 0, 10, kFmt2},
    {266, TKind::AlternatingVoltage, "~20 V", "~20 В", TUnit::Volt, 0, 20, kFmt2},
    {267, TKind::AlternatingVoltage, "~40 V", "~40 В", TUnit::Volt, 0, 40, kFmt2},
    {268, TKind::AlternatingVoltage, "~80 V", "~80 В", TUnit::Volt, 0, 80, kFmt2},
    {269, TKind::AlternatingVoltage, "~160 V", "~160 В", TUnit::Volt, 0, 160, kFmt3},
    {270, TKind::AlternatingVoltage, "~300 V", "~300 В", TUnit::Volt, 0, 300, kFmt3},
    {271, TKind::AlternatingVoltage, "~600 V", "~600 В", TUnit::Volt, 0, 600, kFmt3},
    {512, TKind::AlternatingCurrent, "~1 mA", "~1 мА", TUnit::MilliAmpere, 0, 1, kFmt1},
    {513, TKind::AlternatingCurrent, "~2 mA", "~2 мА", TUnit::MilliAmpere, 0, 2, kFmt1},
    {514, TKind::AlternatingCurrent, "~5 mA", "~5 мА", TUnit::MilliAmpere, 0, 5, kFmt1},
    {515, TKind::AlternatingCurrent, "~10 mA", "~10 мА", TUnit::MilliAmpere, 0, 10, kFmt2},
    {516, TKind::AlternatingCurrent, "~20 mA", "~20 мА", TUnit::MilliAmpere, 0, 20, kFmt2},
    {517, TKind::AlternatingCurrent, "~50 mA", "~50 мА", TUnit::MilliAmpere, 0, 50, kFmt2},
    {518, TKind::AlternatingCurrent, "~100 mA", "~100 мА", TUnit::MilliAmpere, 0, 100, kFmt3},
    {519, TKind::AlternatingCurrent, "~200 mA", "~200 мА", TUnit::MilliAmpere, 0, 200, kFmt3},
    {520, TKind::AlternatingCurrent, "~500 mA", "~500 мА", TUnit::MilliAmpere, 0, 500, kFmt3},
    {521, TKind::AlternatingCurrent, "~1 A", "~1 А", TUnit::Ampere, 0, 1, kFmt1},
    {522, TKind::AlternatingCurrent, "~2 A", "~2 А", TUnit::Ampere, 0, 2, kFmt1},
    {523, TKind::AlternatingCurrent, "~5 A", "~5 А", TUnit::Ampere, 0, 5, kFmt1},
    {524, TKind::AlternatingCurrent, "~10 A", "~10 А", TUnit::Ampere, 0, 10, kFmt2},
    {544, TKind::Inductance, "0..10 mH", "0..10 мГн", TUnit::MilliHenry, 0, 10, kFmt2},
    {560, TKind::Resistance4Wire, "0..15 Ohm - 4x", "0..15 Ом - 4x", TUnit::Ohm, 0, 15, kFmt2},
    {561, TKind::Resistance4Wire, "0..30 Ohm - 4x", "0..30 Ом - 4x", TUnit::Ohm, 0, 30, kFmt2},
    {562, TKind::Resistance4Wire, "0..60 Ohm - 4x", "0..60 Ом - 4x", TUnit::Ohm, 0, 60, kFmt2},
    {563, TKind::Resistance4Wire, "0..125 Ohm - 4x", "0..125 Ом - 4x", TUnit::Ohm, 0, 125, kFmt3},
    {564, TKind::Resistance4Wire, "0..250 Ohm - 4x", "0..250 Ом - 4x", TUnit::Ohm, 0, 250, kFmt3},
    {565, TKind::Resistance4Wire, "0..500 Ohm - 4x", "0..500 Ом - 4x", TUnit::Ohm, 0, 500, kFmt3},
    {566, TKind::Resistance4Wire, "0..1 kOhm - 4x", "0..1 кОм - 4x", TUnit::KiloOhm, 0, 1, kFmt1},
    {567, TKind::Resistance4Wire, "0..2 kOhm - 4x", "0..2 кОм - 4x", TUnit::KiloOhm, 0, 2, kFmt1},
    {568, TKind::Resistance4Wire, "0..5 kOhm - 4x", "0..5 кОм - 4x", TUnit::KiloOhm, 0, 5, kFmt1},
    {569, TKind::Resistance4Wire, "0..10 kOhm - 4x", "0..10 кОм - 4x", TUnit::KiloOhm, 0, 10, kFmt2},
    {624, TKind::Thermoresistance4Wire, "TSM 50 - 4x", "ТСМ 50 - 4x", TUnit::Celsius, -180, 200, kFmt3},
    {625, TKind::Thermoresistance4Wire, "TSM 100 - 4x", "ТСМ 100 - 4x", TUnit::Celsius, -180, 200, kFmt3},
    {626, TKind::Thermoresistance4Wire, "TSP 50 - 4x", "ТСП 50 - 4x", TUnit::Celsius, -200, 1100, kFmt3},
    {627, TKind::Thermoresistance4Wire, "TSP 100 - 4x", "ТСП 100 - 4x", TUnit::Celsius, -200, 1100, kFmt4},
    {628, TKind::Thermoresistance4Wire, "TSP 500 (1.391) - 4x", "ТСП 500 (1.391) - 4x", TUnit::Celsius, -200, 1100, kFmt4},
    {629, TKind::Thermoresistance4Wire, "TSP 500 (1.385) - 4x", "ТСП 500 (1.385) - 4x", TUnit::Celsius, -200, 830, kFmt3},
    {630, TKind::Thermoresistance4Wire, "TSP 1000 - 4x", "ТСП 1000 - 4x", TUnit::Celsius, -200, 1100, kFmt4},
    {631, TKind::Thermoresistance4Wire, "TS Gr.23 (53M) - 4x", "ТС Гр.23 (53М) - 4x", TUnit::Celsius, -50, 180, kFmt3},
    {632, TKind::Thermoresistance4Wire, "TS Gr.21 (46P) - 4x", "ТС Гр.21 (46П) - 4x", TUnit::Celsius, -200, 500, kFmt3},
    {633, TKind::Thermoresistance4Wire, "Pt 100 (1.3851) - 4x", "Pt 100 (1.3851) - 4x", TUnit::Celsius, -200, 850, kFmt3},
    {634, TKind::Thermoresistance4Wire, "Pt 1000 (1.3851) - 4x", "Pt 1000 (1.3851) - 4x", TUnit::Celsius, -200, 850, kFmt3},
    {635, TKind::Thermoresistance4Wire, "TSP 1088 - 4x", "ТСП 1088 - 4x", TUnit::Celsius, -200, 850, kFmt3},
    {636, TKind::Thermoresistance4Wire, "S 861 - 4x", "S 861 - 4x", TUnit::Celsius, 0, 150, kFmt3},
    {637, TKind::Thermoresistance4Wire, "NI 1000 TK500 - 4x", "NI 1000 TK500 - 4x", TUnit::Celsius, -50, 150, kFmt3},
    {638, TKind::Thermoresistance4Wire, "RTS 1000 - 4x", "PTC 1000 - 4x", TUnit::Celsius, -50, 100, kFmt3},
    {639, TKind::Thermoresistance4Wire, "NI 1000 - 4x", "NI 1000 - 4x", TUnit::Celsius, -50, 150, kFmt3},
    {656, TKind::BipolarVoltage, "-15..+15 mV", "-15..+15 мВ", TUnit::MilliVolt, -15, 15, kFmt2},
    {669, TKind::BipolarVoltage, "-160..+160 V", "-160..+160 В", TUnit::Volt, -160, 160, kFmt3},
    {722, TKind::BipolarCurrent, "-5..+5 mA", "-5..+5 мА", TUnit::MilliAmpere, -5, 5, kFmt1},
    {723, TKind::BipolarCurrent, "-10..+10 mA", "-10..+10 мА", TUnit::MilliAmpere, -10, 10, kFmt2},
    {724, TKind::BipolarCurrent, "-20..+20 mA", "-20..+20 мА", TUnit::MilliAmpere, -20, 20, kFmt2},
    {725, TKind::BipolarCurrent, "-50..+50 mA", "-50..+50 мА", TUnit::MilliAmpere, -50, 50, kFmt2},
    {726, TKind::BipolarCurrent, "-100..+100 mA", "-100..+100 мА", TUnit::MilliAmpere, -100, 100, kFmt3},
    {727, TKind::BipolarCurrent, "-200..+200 mA", "-200..+200 мА", TUnit::MilliAmpere, -200, 200, kFmt3},
    {729, TKind::BipolarCurrent, "-1..+1 A", "-1..+1 А", TUnit::Ampere, -1, 1, kFmt1},
    {730, TKind::BipolarCurrent, "-2..+2 A", "-2..+2 А", TUnit::Ampere, -2, 2, kFmt2},
    {-256, TKind::Service, "Service range #1", "Сервісний #1", TUnit::None, 0, 100, kFmt3},
    {-255, TKind::Service, "Service range #2", "Сервісний #2", TUnit::None, 0, 100, kFmt3},
    {-1, TKind::Service, "EMPTY", "ПОРОЖНІЙ", TUnit::None, 0, 0, kFmt3},
};

// A signed int, so it compares with the int indexes of RangeCodeByIndex without casts.
constexpr int kCatalogueSize = static_cast<int>(std::size(kCatalogue));
// The build fails whenever a row is added or removed until this count is changed with the table;
// RangeCount reports the same number.
static_assert(kCatalogueSize == 176);

// Compares every pair of rows at compile time.
constexpr bool CodesAreUnique() {
    for (int i = 0; i < kCatalogueSize; ++i)
        for (int j = i + 1; j < kCatalogueSize; ++j)
            if (kCatalogue[i].Code == kCatalogue[j].Code)
                return false;
    return true;
}
// Unique codes make Find's first match the only match, and give TPrTbl::Fill exactly one record
// per code, so TPrStore::ByCode finds that one.
static_assert(CodesAreUnique());

// Linear search in catalogue order; nullptr for a code the table lacks, such as 16 (between 15 and
// 23) or -2.
const TRangeEntry* Find(int16_t code) {
    const auto* it = std::find_if(std::begin(kCatalogue), std::end(kCatalogue),
                                  [code](const TRangeEntry& entry) { return entry.Code == code; });
    // find_if yields the end iterator when nothing matches; that is turned into nullptr here.
    return it == std::end(kCatalogue) ? nullptr : it;
}

// Returns an owned copy of the chosen view, so a caller may keep and change it freely.
std::string Pick(const TText& text, TLanguageId language) {
    return std::string(language == kUkrainian ? text.Uk : text.En);
}

}  // namespace

// The kind name comes through the entry's TKind row, e.g. code 83 gives "Thermocouple" in English;
// empty for an unknown code in either language.
std::string RangeKindName(int16_t code, TLanguageId language) {
    const TRangeEntry* entry = Find(code);
    return entry ? Pick(kKindNames[static_cast<std::size_t>(entry->Kind)], language) : std::string();
}

// Builds a temporary TText from the entry's own two names so that Pick chooses between them by the
// same rule as for kinds and units.
std::string RangeName(int16_t code, TLanguageId language) {
    const TRangeEntry* entry = Find(code);
    return entry ? Pick({entry->NameEn, entry->NameUk}, language) : std::string();
}

// The unit text comes through the entry's TUnit row; it is empty for an unknown code and also for
// the three service entries, whose unit is None.
std::string RangeUnit(int16_t code, TLanguageId language) {
    const TRangeEntry* entry = Find(code);
    return entry ? Pick(kUnitNames[static_cast<std::size_t>(entry->Unit)], language) : std::string();
}

// The limit is in the entry's own unit; an unknown code gives 0.0, which is also the real lower
// limit of most ranges, so a zero alone does not show that the code is missing.
double RangeLowerLimit(int16_t code) {
    const TRangeEntry* entry = Find(code);
    return entry ? entry->Lower : 0.0;
}

// Example: code 83 gives 1370 (°C); the EMPTY entry with code -1 gives 0, the same as an unknown
// code.
double RangeUpperLimit(int16_t code) {
    const TRangeEntry* entry = Find(code);
    return entry ? entry->Upper : 0.0;
}

// Example: code 3 (0..125 mV) gives "000.000", code 80 gives "0000.00", and an unknown code also
// gives "000.000" through kUnknownFormat.
std::string RangeDisplayFormat(int16_t code) {
    const TRangeEntry* entry = Find(code);
    return std::string(entry ? entry->Format : kUnknownFormat);
}

// Always 176, the count fixed by the assertion above; the valid indexes for RangeCodeByIndex are
// therefore 0..175.
int RangeCount() {
    return kCatalogueSize;
}

// Index 0 gives code 0 and index 175 gives -1 (EMPTY); an index outside 0..175 also returns -1,
// the same value as the last entry's code, so the code alone does not tell the two apart.
int16_t RangeCodeByIndex(int index) {
    // Negative and too-large indexes are both rejected before kCatalogue is indexed.
    if (index < 0 || index >= kCatalogueSize)
        return -1;
    return kCatalogue[index].Code;
}

// Returns the owned record, or nullptr outside 0..Count()-1; because each record has its own
// allocation, the pointer stays valid while the list grows, until that record is deleted or the
// list is destroyed.
TRangeRec* TRangeList::Items(int index) {
    return index >= 0 && index < Count() ? FItems[static_cast<std::size_t>(index)].get() : nullptr;
}

// The const twin of the overload above, with the same range rule.
const TRangeRec* TRangeList::Items(int index) const {
    return index >= 0 && index < Count() ? FItems[static_cast<std::size_t>(index)].get() : nullptr;
}

// Scans at most kNoIndex records, so an index returned for a match is always below kNoIndex and
// fits in uint8_t; a code whose first record sits at position kNoIndex or later is reported as
// kNoIndex, the same as no match.
uint8_t TRangeList::IndexOfCode(int16_t code) const {
    const std::size_t limit = std::min<std::size_t>(FItems.size(), kNoIndex);
    for (std::size_t i = 0; i < limit; ++i)
        if (FItems[i]->RangeCode == code)
            return static_cast<uint8_t>(i);
    return kNoIndex;
}

// Delegates to the const overload and casts the constness away; this is sound because the records
// were created as non-const objects by make_unique.
TRangeRec* TRangeList::RecordOfCode(int16_t code) {
    return const_cast<TRangeRec*>(std::as_const(*this).RecordOfCode(code));
}

// Returns the first record with the code; the list does not keep codes unique, so a later record
// with the same code is never found here or by IndexOfCode.
const TRangeRec* TRangeList::RecordOfCode(int16_t code) const {
    for (const auto& item : FItems)
        if (item->RangeCode == code)
            return item.get();
    return nullptr;
}

// Appends without checking for an existing record with the same code; the fields other than these
// four keep the values they get from the value-initialised record of AppendEmpty.
TRangeRec* TRangeList::Add(int16_t code, uint8_t item1, float lowerLimit, float upperLimit) {
    TRangeRec* record = AppendEmpty();
    record->RangeCode = code;
    record->Item1 = item1;
    record->LowerLimit = lowerLimit;
    record->UpperLimit = upperLimit;
    return record;
}

// A null record appends nothing and returns nullptr, so the count is unchanged.
TRangeRec* TRangeList::AppendCopy(const TRangeRec* record) {
    if (!record)
        return nullptr;
    // The copy is a new object owned by the list; later changes to the source record do not reach
    // it, and the source may be destroyed.
    FItems.push_back(std::make_unique<TRangeRec>(*record));
    return FItems.back().get();
}

TRangeRec* TRangeList::AppendEmpty() {
    // make_unique value-initialises the new record; the list owns it and the caller gets only a
    // borrowed pointer.
    FItems.push_back(std::make_unique<TRangeRec>());
    return FItems.back().get();
}

// An index outside 0..Count()-1 is ignored. Otherwise the record is destroyed, so any pointer to
// it dangles, and every later record moves down one index, which changes what Items and
// IndexOfCode report for them.
void TRangeList::Delete(int index) {
    if (index < 0 || index >= Count())
        return;
    FItems.erase(FItems.begin() + index);
}

}  // namespace zevo
