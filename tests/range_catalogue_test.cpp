/*
 * Checks the range catalogue and the range list against expectations rebuilt from independent
 * rules. Groups() pairs each kind's codes with its English names, and per-code helpers derive the
 * Ukrainian name, the unit, the limits and the display format. ExpectedByCode() folds these into
 * one row per code, which the main test compares with the catalogue entry at each index in the
 * order of kCatalogueOrder. The remaining tests cover indices and codes outside the catalogue,
 * names that appear twice, the EMPTY entry and the fallback to English for other languages. The
 * TRangeList tests cover adding, looking up, copying, deleting and clearing records.
 */
#include "devices/range_catalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace zevo {
namespace {

// Language ids passed to the catalogue; the tests below expect only kUkrainian to select other
// texts, while kRussian and every other id read English.
constexpr TLanguageId kEnglish = 9;
constexpr TLanguageId kUkrainian = 34;
constexpr TLanguageId kRussian = 25;

// The expectations below are rebuilt from the catalogue's groupings and rules (name lists
// per kind, unit ranges, limits read from the names, the temperature table, the picture
// rule) rather than copied row by row, so a slip in any single row of the implementation
// disagrees with them.

std::vector<int> Span(int first, int last) {
    // Both ends are included, so Span(0, 15) yields 16 codes and Span(5, 4) yields none.
    std::vector<int> codes;
    for (int code = first; code <= last; ++code)
        codes.push_back(code);
    return codes;
}

std::vector<int> Join(std::initializer_list<std::vector<int>> parts) {
    // Parts are concatenated in the order given and duplicates are kept; the size checks in the
    // main test rely on no code being listed twice.
    std::vector<int> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// One kind of range; Codes[i] is paired with Names[i], and ExpectedByCode reports a group whose
// two lists differ in length.
struct TGroup {
    std::vector<int> Codes;
    std::string KindEn;
    std::string KindUk;
    std::vector<std::string> Names;  // English, in the order of Codes
};

// count must not exceed names.size(); for example, Suffixed(resistance, 10) stops at "0..10 kOhm -
// 4x", matching the ten codes 560..569.
std::vector<std::string> Suffixed(const std::vector<std::string>& names, std::size_t count) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < count; ++i)
        out.push_back(names[i] + " - 4x");
    return out;
}

// The groups hold 176 codes in all; 656, 669 and 208 reuse the names of 23, 36 and 256, which
// DuplicateNamesShareTheirLimits relies on.
std::vector<TGroup> Groups() {
    // Shared with the four-wire group, so the two-wire and four-wire names cannot drift apart.
    const std::vector<std::string> resistance = {
        "0..15 Ohm", "0..30 Ohm", "0..60 Ohm", "0..125 Ohm", "0..250 Ohm", "0..500 Ohm", "0..1 kOhm",
        "0..2 kOhm", "0..5 kOhm", "0..10 kOhm", "0..20 kOhm", "0..40 kOhm", "0..80 kOhm", "0..160 kOhm"};
    // Entry 14 ("RTS 1000", code 126) is the one name whose Ukrainian text is not a word-by-word
    // translation.
    const std::vector<std::string> thermoresistance = {
        "TSM 50", "TSM 100", "TSP 50", "TSP 100", "TSP 500 (1.391)", "TSP 500 (1.385)", "TSP 1000",
        "TS Gr.23 (53M)", "TS Gr.21 (46P)", "Pt 100 (1.3851)", "Pt 1000 (1.3851)", "TSP 1088", "S 861",
        "NI 1000 TK500", "RTS 1000", "NI 1000", "NTC 20k", "NTC 2k", "NTC 50k", "NTC 10k", "NTC 1k"};
    return {
        {Span(0, 15), "Voltage", "Напруга",
         {"0..15 mV", "0..30 mV", "0..60 mV", "0..125 mV", "0..250 mV", "0..500 mV", "0..1 V", "0..2 V",
          "0..5 V", "0..10 V", "0..20 V", "0..40 V", "0..80 V", "0..160 V", "0..300 V", "0..600 V"}},
        {Join({Span(23, 38), {656, 669}}), "Bipolar voltage", "Двополярна напруга",
         {"-15..+15 mV", "-30..+30 mV", "-60..+60 mV", "-125..+125 mV", "-250..+250 mV", "-500..+500 mV",
          "-1..+1 V", "-2..+2 V", "-5..+5 V", "-10..+10 V", "-20..+20 V", "-40..+40 V", "-80..+80 V",
          "-160..+160 V", "-300..+300 V", "-600..+600 V", "-15..+15 mV", "-160..+160 V"}},
        {Span(48, 61), "Resistance", "Опір", resistance},
        {Span(80, 94), "Thermocouple", "Термопара",
         {"Thermocouple TYPE B", "Thermocouple TYPE E", "Thermocouple TYPE J", "Thermocouple TYPE K",
          "Thermocouple TYPE N", "Thermocouple TYPE R", "Thermocouple TYPE S", "Thermocouple TYPE T",
          "Thermocouple BP 5/20 Gr.3", "Thermocouple TYPE L", "Thermocouple BP 5/20 Gr.68",
          "Thermocouple TYPE C", "Thermocouple TYPE A1", "Thermocouple TYPE A2", "Thermocouple TYPE A3"}},
        {Span(112, 132), "Thermoresistance", "Термоопір", thermoresistance},
        {Span(144, 161), "Current", "Струм",
         {"0..1 mA", "0..2 mA", "0..5 mA", "1..5 mA", "0..10 mA", "0..20 mA", "4..20 mA", "0..50 mA",
          "0..100 mA", "0..200 mA", "0..500 mA", "0..1 A", "0..2 A", "0..5 A", "0..50 uA", "0..100 uA",
          "0..200 uA", "0..500 uA"}},
        {Span(176, 181), "Frequency", "Частота",
         {"0..10 Hz", "0..100 Hz", "0..1 kHz", "0..10 kHz", "0..100 kHz", "0..1 MHz"}},
        {Join({{208}, Span(256, 271)}), "Alternating voltage", "Змінна напруга",
         {"~15 mV", "~15 mV", "~30 mV", "~60 mV", "~125 mV", "~250 mV", "~500 mV", "~1 V", "~2 V", "~5 V",
          "~10 V", "~20 V", "~40 V", "~80 V", "~160 V", "~300 V", "~600 V"}},
        {Span(512, 524), "Alternating current", "Змінний струм",
         {"~1 mA", "~2 mA", "~5 mA", "~10 mA", "~20 mA", "~50 mA", "~100 mA", "~200 mA", "~500 mA", "~1 A",
          "~2 A", "~5 A", "~10 A"}},
        {{544}, "Inductance", "Індуктивність", {"0..10 mH"}},
        {Span(560, 569), "Resistance - 4 wires", "Опір - 4 дрота", Suffixed(resistance, 10)},
        {Span(624, 639), "Thermoresistance - 4 wires", "Термоопір - 4 дрота", Suffixed(thermoresistance, 16)},
        {Join({Span(722, 727), {729, 730}}), "Bipolar current", "Двополярний струм",
         {"-5..+5 mA", "-10..+10 mA", "-20..+20 mA", "-50..+50 mA", "-100..+100 mA", "-200..+200 mA",
          "-1..+1 A", "-2..+2 A"}},
        {{-256, -255, -1}, "Service", "Сервіс", {"Service range #1", "Service range #2", "EMPTY"}},
    };
}

// Word by word: unit words, "Thermocouple", the Russian sensor abbreviations and "Gr." are
// translated; everything else (TYPE, Pt, NI, NTC, S 861, the "4x" suffix) stays.
std::string Ukrainian(int code, const std::string& english) {
    // Whole-name replacements come first: the RTS entries become "PTC 1000", and the service names
    // have no word-level translation.
    switch (code) {
    case 126: return "PTC 1000";
    case 638: return "PTC 1000 - 4x";
    case -256: return "Сервісний #1";
    case -255: return "Сервісний #2";
    case -1: return "ПОРОЖНІЙ";
    }
    // Only exact whole words match, so "TSM" needs its own entry even though "TS" is listed, and
    // "TYPE", "Pt" or "-" pass through unchanged.
    static const std::map<std::string, std::string> words = {
        {"mV", "мВ"}, {"V", "В"}, {"Ohm", "Ом"}, {"kOhm", "кОм"}, {"mA", "мА"}, {"A", "А"},
        {"uA", "мкА"}, {"Hz", "Гц"}, {"kHz", "кГц"}, {"MHz", "МГц"}, {"mH", "мГн"},
        {"Thermocouple", "Термопара"}, {"TSM", "ТСМ"}, {"TSP", "ТСП"}, {"TS", "ТС"},
        {"(53M)", "(53М)"}, {"(46P)", "(46П)"}};
    std::string out;
    std::size_t start = 0;
    // The loop handles the final word when find() returns npos; start then becomes size + 1 and
    // the loop ends. For example, "0..15 mV" gives the words "0..15" and "mV", and the result is
    // "0..15 мВ".
    while (start <= english.size()) {
        std::size_t end = english.find(' ', start);
        if (end == std::string::npos)
            end = english.size();
        std::string word = english.substr(start, end - start);
        if (auto it = words.find(word); it != words.end())
            word = it->second;
        else if (word.starts_with("Gr."))
            word = "Гр." + word.substr(3);
        // Puts one space before every word except the first, which rebuilds the original spacing
        // of single-space names.
        out += (start == 0 ? "" : " ") + word;
        start = end + 1;
    }
    return out;
}

struct TUnitSpan {
    std::vector<int> Codes;
    std::string En;
    std::string Uk;
};

// Returns the first span that contains the code. Service codes and -1 fall through to an empty
// unit, and both temperature kinds read "°C" in both languages.
std::pair<std::string, std::string> UnitOf(int code) {
    // The spans follow the names: for example, 0..500 mA is code 154 and 0..1 A is code 155, so
    // current switches from mA to A at 155.
    static const std::vector<TUnitSpan> units = {
        {Join({Span(0, 5), Span(23, 28), {208}, Span(256, 261), {656}}), "mV", "мВ"},
        {Join({Span(6, 15), Span(29, 38), Span(262, 271), {669}}), "V", "В"},
        {Join({Span(48, 53), Span(560, 565)}), "Ohm", "Ом"},
        {Join({Span(54, 61), Span(566, 569)}), "kOhm", "кОм"},
        {Join({Span(80, 94), Span(112, 132), Span(624, 639)}), "°C", "°C"},
        {Join({Span(144, 154), Span(512, 520), Span(722, 727)}), "mA", "мА"},
        {Join({Span(155, 157), Span(521, 524), {729, 730}}), "A", "А"},
        {Span(158, 161), "uA", "мкА"},
        {{176, 177}, "Hz", "Гц"},
        {Span(178, 180), "kHz", "кГц"},
        {{181}, "MHz", "МГц"},
        {{544}, "mH", "мГн"},
    };
    for (const auto& unit : units)
        if (std::find(unit.Codes.begin(), unit.Codes.end(), code) != unit.Codes.end())
            return {unit.En, unit.Uk};
    return {"", ""};
}

struct TTemperature {
    std::vector<int> Codes;
    double Lower;
    double Upper;
};

const std::vector<TTemperature>& Temperatures() {
    // Sensors with the same limits share a row. Each four-wire thermoresistance code is its
    // two-wire code plus 512, for example 112 and 624.
    static const std::vector<TTemperature> table = {
        {{80}, 0, 1820},
        {{81}, -270, 1000},
        {{82}, -210, 1200},
        {{83}, -210, 1370},
        {{84}, -270, 1300},
        {{85, 86}, -50, 1760},
        {{87}, -270, 400},
        {{88, 90}, 0, 2500},
        {{89}, -200, 800},
        {{91}, 0, 2310},
        {{92}, 0, 2500},
        {{93, 94}, 0, 1800},
        {{112, 113, 624, 625}, -180, 200},
        {{114, 115, 116, 118, 626, 627, 628, 630}, -200, 1100},
        {{117, 629}, -200, 830},
        {{119, 631}, -50, 180},
        {{120, 632}, -200, 500},
        {{121, 122, 123, 633, 634, 635}, -200, 850},
        {{124, 636}, 0, 150},
        {{125, 127, 637, 639}, -50, 150},
        {{126, 638}, -50, 100},
        {{128, 130, 131}, -50, 150},
        {{129, 132}, -50, 120},
    };
    return table;
}

// A leading '+' is skipped because std::from_chars does not accept it. Parsing stops at the first
// character that is not a digit, such as '.' or a space, and the value stays 0 if nothing parses.
// from must be inside text.
int Number(const std::string& text, std::size_t from) {
    if (text[from] == '+')
        ++from;
    int value = 0;
    std::from_chars(text.data() + from, text.data() + text.size(), value);
    return value;
}

// "0..2 kOhm" -> 0..2, "-15..+15 mV" -> -15..15, "~15 mV" -> 0..15.
std::pair<double, double> Limits(int code, const std::string& name) {
    // The temperature table is consulted first, so sensor names such as "TSP 500 (1.391)" are
    // never parsed for numbers.
    for (const auto& row : Temperatures())
        if (std::find(row.Codes.begin(), row.Codes.end(), code) != row.Codes.end())
            return {row.Lower, row.Upper};
    if (code == -256 || code == -255)
        return {0, 100};
    if (code == -1)
        return {0, 0};
    // For an alternating range the limit follows the '~': "~15 mV" gives 0..15.
    if (name[0] == '~')
        return {0, Number(name, 1)};
    // The limits stay in the unit the name shows, with no scaling. For example, "0..2 kOhm" gives
    // 0..2, and "-15..+15 mV" parses -15 at 0 and 15 at dots + 2 = 5.
    const std::size_t dots = name.find("..");
    return {Number(name, 0), Number(name, dots + 2)};
}

std::string Format(int code, double upper) {
    // Every thermocouple uses "0000.00" whatever its upper limit.
    if (code >= 80 && code <= 94)
        return "0000.00";
    // These codes override the rule below: 26 (upper 125) would otherwise get "000.000", and 730
    // (upper 2) would get "0.00000".
    if (code == 26 || code == 27 || code == 28 || code == 730)
        return "00.0000";
    // Without these overrides, 626 (upper 1100) would get "0000.00" and -1 (upper 0) would get
    // "0.00000".
    if (code == 626 || code == -1)
        return "000.000";
    // Chosen by the upper limit: 5 gives "0.00000", 160 gives "000.000", and 100 gives "000.000"
    // because 100 is not below 100.
    return upper < 10 ? "0.00000" : upper < 100 ? "00.0000" : upper < 1000 ? "000.000" : "0000.00";
}

struct TExpected {
    std::string KindEn, KindUk, NameEn, NameUk, UnitEn, UnitUk;
    double Lower = 0, Upper = 0;
    std::string Format;
};

std::map<int, TExpected> ExpectedByCode() {
    std::map<int, TExpected> byCode;
    for (const auto& group : Groups()) {
        // EXPECT rather than ASSERT, so every mismatched group is reported, and the loop below
        // stops at the shorter list to stay in range.
        EXPECT_EQ(group.Codes.size(), group.Names.size()) << group.KindEn;
        for (std::size_t i = 0; i < group.Codes.size() && i < group.Names.size(); ++i) {
            const int code = group.Codes[i];
            const std::string& name = group.Names[i];
            const auto [unitEn, unitUk] = UnitOf(code);
            const auto [lower, upper] = Limits(code, name);
            // A code listed twice would overwrite its first row; the 176-row check in the main
            // test then fails.
            byCode[code] = {group.KindEn, group.KindUk, name,  Ukrainian(code, name), unitEn,
                            unitUk,       lower,        upper, Format(code, upper)};
        }
    }
    return byCode;
}

// The order in which the catalogue must list its codes by index. 656 and 669 come after the
// four-wire thermoresistances rather than with bipolar voltage, 208 comes just before the
// alternating voltages, and -1 comes last.
const std::vector<int> kCatalogueOrder =
    Join({Span(0, 15), Span(23, 38), Span(48, 61), Span(80, 94), Span(112, 132), Span(144, 161), Span(176, 181),
          {208}, Span(256, 271), Span(512, 524), {544}, Span(560, 569), Span(624, 639), {656, 669},
          Span(722, 727), {729, 730, -256, -255, -1}});

TEST(RangeCatalogue, EveryEntryInCatalogueOrder) {
    const std::map<int, TExpected> expected = ExpectedByCode();
    // Checking all three counts catches a code missing from either the expectations or the order
    // list.
    ASSERT_EQ(kCatalogueOrder.size(), 176u);
    ASSERT_EQ(expected.size(), 176u);
    ASSERT_EQ(RangeCount(), 176);

    for (int index = 0; index < RangeCount(); ++index) {
        const int16_t code = RangeCodeByIndex(index);
        SCOPED_TRACE("index " + std::to_string(index) + ", code " + std::to_string(code));
        // ASSERT, because after a misplaced code every later index would report a misleading
        // comparison.
        ASSERT_EQ(code, kCatalogueOrder[static_cast<std::size_t>(index)]);
        const TExpected& e = expected.at(code);
        EXPECT_EQ(RangeKindName(code, kEnglish), e.KindEn);
        EXPECT_EQ(RangeKindName(code, kUkrainian), e.KindUk);
        EXPECT_EQ(RangeName(code, kEnglish), e.NameEn);
        EXPECT_EQ(RangeName(code, kUkrainian), e.NameUk);
        EXPECT_EQ(RangeUnit(code, kEnglish), e.UnitEn);
        EXPECT_EQ(RangeUnit(code, kUkrainian), e.UnitUk);
        // An exact comparison is possible because every expected limit is a whole number, which a
        // double holds exactly.
        EXPECT_EQ(RangeLowerLimit(code), e.Lower);
        EXPECT_EQ(RangeUpperLimit(code), e.Upper);
        EXPECT_EQ(RangeDisplayFormat(code), e.Format);
    }
}

TEST(RangeCatalogue, IndexOutsideTheCatalogueGivesEmptyCode) {
    // 176 is one past the last index. Each out-of-range index gives -1, the same code as the EMPTY
    // entry.
    for (int index : {176, 177, 1000, -1})
        EXPECT_EQ(RangeCodeByIndex(index), -1) << index;
}

TEST(RangeCatalogue, CodeOutsideTheCatalogueHasNoTextsAndZeroLimits) {
    // These codes lie in the gaps between groups, just beyond the service codes, or at the int16_t
    // extremes.
    for (int16_t code : {16, 22, 39, 209, 728, 731, -2, -257, 32767, -32768}) {
        SCOPED_TRACE(code);
        for (TLanguageId language : {kEnglish, kUkrainian}) {
            EXPECT_EQ(RangeKindName(code, language), "");
            EXPECT_EQ(RangeName(code, language), "");
            EXPECT_EQ(RangeUnit(code, language), "");
        }
        EXPECT_EQ(RangeLowerLimit(code), 0.0);
        EXPECT_EQ(RangeUpperLimit(code), 0.0);
        // An unknown code shares the "000.000" format of the EMPTY entry.
        EXPECT_EQ(RangeDisplayFormat(code), "000.000");
    }
}

TEST(RangeCatalogue, DuplicateNamesShareTheirLimits) {
    for (auto [a, b] : {std::pair<int16_t, int16_t>{656, 23}, {208, 256}, {669, 36}}) {
        SCOPED_TRACE(std::to_string(a) + " vs " + std::to_string(b));
        EXPECT_EQ(RangeName(a, kEnglish), RangeName(b, kEnglish));
        EXPECT_EQ(RangeName(a, kUkrainian), RangeName(b, kUkrainian));
        EXPECT_EQ(RangeLowerLimit(a), RangeLowerLimit(b));
        EXPECT_EQ(RangeUpperLimit(a), RangeUpperLimit(b));
    }
    // Fixing the text itself stops both sides of a pair from passing while being wrong in the same
    // way, for example both empty.
    EXPECT_EQ(RangeName(208, kEnglish), "~15 mV");
    EXPECT_EQ(RangeName(656, kEnglish), "-15..+15 mV");
}

TEST(RangeCatalogue, EmptyRange) {
    EXPECT_EQ(RangeKindName(-1, kEnglish), "Service");
    EXPECT_EQ(RangeName(-1, kEnglish), "EMPTY");
    EXPECT_EQ(RangeUnit(-1, kEnglish), "");
    EXPECT_EQ(RangeLowerLimit(-1), 0.0);
    EXPECT_EQ(RangeUpperLimit(-1), 0.0);
    EXPECT_EQ(RangeDisplayFormat(-1), "000.000");
}

TEST(RangeCatalogue, EveryLanguageButUkrainianReadsEnglish) {
    // 33 and 35 sit on either side of kUkrainian, so only exactly that id may select Ukrainian.
    for (TLanguageId language : {kRussian, 0, -1, 33, 35}) {
        SCOPED_TRACE(language);
        for (int16_t code : {0, 126, 181, 638, -255}) {
            EXPECT_EQ(RangeKindName(code, language), RangeKindName(code, kEnglish));
            EXPECT_EQ(RangeName(code, language), RangeName(code, kEnglish));
            EXPECT_EQ(RangeUnit(code, language), RangeUnit(code, kEnglish));
        }
    }
    // Code 126 is where the two languages differ in the catalogue itself, not only in translation.
    EXPECT_EQ(RangeName(126, kRussian), "RTS 1000");
    EXPECT_EQ(RangeName(126, kUkrainian), "PTC 1000");
}

TEST(RangeList, EmptyList) {
    const TRangeList list;
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.Items(0), nullptr);
    // 255 is the not-found index.
    EXPECT_EQ(list.IndexOfCode(0), 255);
    EXPECT_EQ(list.RecordOfCode(0), nullptr);
    EXPECT_FALSE(list.ContainsCode(0));
}

TEST(RangeList, AddAndLookUp) {
    TRangeList list;
    list.Add(8, 3, 0.0f, 5.0f);
    list.Add(-1, 0, 0.0f, 0.0f);
    list.Add(8, 7, 1.0f, 2.0f);  // a second record with the same code is shadowed by the first

    ASSERT_EQ(list.Count(), 3);
    const TRangeRec* first = list.Items(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->RangeCode, 8);
    EXPECT_EQ(first->Item1, 3);
    EXPECT_EQ(first->LowerLimit, 0.0f);
    EXPECT_EQ(first->UpperLimit, 5.0f);
    EXPECT_EQ(first->Spare, 0u);
    EXPECT_EQ(list.Items(3), nullptr);
    EXPECT_EQ(list.Items(-1), nullptr);

    // A lookup returns the first record with the code, index 0 here, not the later one at index 2.
    EXPECT_EQ(list.IndexOfCode(8), 0);
    EXPECT_EQ(list.IndexOfCode(-1), 1);
    EXPECT_EQ(list.IndexOfCode(9), 255);
    EXPECT_EQ(list.RecordOfCode(8), first);
    EXPECT_EQ(list.RecordOfCode(-1), list.Items(1));
    EXPECT_EQ(list.RecordOfCode(9), nullptr);
    EXPECT_TRUE(list.ContainsCode(-1));
    EXPECT_FALSE(list.ContainsCode(9));
}

TEST(RangeList, IndexOfCodeNeverNamesAnIndexBeyondAByte) {
    TRangeList list;
    for (int i = 0; i < 300; ++i)
        list.Add(static_cast<int16_t>(i), 0, 0.0f, 0.0f);
    EXPECT_EQ(list.IndexOfCode(254), 254);
    // Code 255 sits at index 255, which reads the same as not found; ContainsCode is the way to
    // tell the two apart.
    EXPECT_EQ(list.IndexOfCode(255), 255);
    EXPECT_EQ(list.IndexOfCode(299), 255);  // not 299 truncated to 43
    // ContainsCode still finds records beyond index 254.
    EXPECT_TRUE(list.ContainsCode(299));
}

TEST(RangeList, AppendCopyCopiesEveryFieldIntoItsOwnRecord) {
    // Aggregate order: RangeCode, Item1, LowerLimit, UpperLimit, Spare, Item4, Item5. Every field
    // is nonzero so that none can pass by staying zeroed.
    const TRangeRec source{-256, 0xA5, -1.5f, 100.25f, 0xDEADBEEF, 3.5f, -7.75f};
    TRangeList list;
    // A null source adds no record and returns null.
    EXPECT_EQ(list.AppendCopy(nullptr), nullptr);
    EXPECT_EQ(list.Count(), 0);

    TRangeRec* copy = list.AppendCopy(&source);
    ASSERT_EQ(list.Count(), 1);
    ASSERT_EQ(copy, list.Items(0));
    // The copy is a new record held by the list, not the source itself.
    EXPECT_NE(copy, &source);
    EXPECT_EQ(copy->RangeCode, -256);
    EXPECT_EQ(copy->Item1, 0xA5);
    EXPECT_EQ(copy->LowerLimit, -1.5f);
    EXPECT_EQ(copy->UpperLimit, 100.25f);
    EXPECT_EQ(copy->Spare, 0xDEADBEEFu);
    EXPECT_EQ(copy->Item4, 3.5f);
    EXPECT_EQ(copy->Item5, -7.75f);
}

TEST(RangeList, AppendEmptyDeleteAndClear) {
    TRangeList list;
    list.Add(1, 1, 0.0f, 1.0f);
    TRangeRec* empty = list.AppendEmpty();
    list.Add(3, 3, 0.0f, 3.0f);
    ASSERT_EQ(list.Count(), 3);
    ASSERT_EQ(empty, list.Items(1));
    // AppendEmpty zeroes every field, and the record takes the next position between the two added
    // records.
    EXPECT_EQ(empty->RangeCode, 0);
    EXPECT_EQ(empty->Item1, 0);
    EXPECT_EQ(empty->LowerLimit, 0.0f);
    EXPECT_EQ(empty->UpperLimit, 0.0f);
    EXPECT_EQ(empty->Spare, 0u);
    EXPECT_EQ(empty->Item4, 0.0f);
    EXPECT_EQ(empty->Item5, 0.0f);

    // Index 3 equals Count() and -1 is negative; both are ignored without changing the list.
    list.Delete(3);
    list.Delete(-1);
    EXPECT_EQ(list.Count(), 3);

    // Deleting shifts later records down one place, so code 3 moves from index 2 to index 1.
    list.Delete(1);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Items(0)->RangeCode, 1);
    EXPECT_EQ(list.Items(1)->RangeCode, 3);
    EXPECT_EQ(list.IndexOfCode(3), 1);

    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.Items(0), nullptr);
    EXPECT_FALSE(list.ContainsCode(1));
}

}  // namespace
}  // namespace zevo
