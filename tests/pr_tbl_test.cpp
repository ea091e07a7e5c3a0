// The range table: the catalogue copied in one language, the look-ups by code, and the cuts that
// keep texts within the lengths the windows reserve.
#include <gtest/gtest.h>

#include <string>

#include "devices/pr_tbl.h"
#include "devices/range_catalogue.h"

namespace zevo {
namespace {

constexpr TLanguageId kEnglish = 9;
constexpr TLanguageId kUkrainian = 34;

TEST(PrTbl, FillCopiesTheCatalogueInOrderInTheGivenLanguage)
{
    for (const TLanguageId language : {kEnglish, kUkrainian}) {
        TPrTbl table;
        table.Fill(language);
        const TPrStore& store = table.First();
        ASSERT_EQ(store.Count(), RangeCount());
        for (int i = 0; i < store.Count(); ++i) {
            const int16_t code = RangeCodeByIndex(i);
            const TPrRec& rec = *store.Items(i);
            EXPECT_EQ(rec.Code, code) << i;
            EXPECT_EQ(rec.Name, RangeName(code, language)) << code;
            EXPECT_EQ(rec.LongName, RangeKindName(code, language)) << code;
            EXPECT_EQ(rec.Unit, RangeUnit(code, language)) << code;
            EXPECT_EQ(rec.LowerLimit, static_cast<float>(RangeLowerLimit(code))) << code;
            EXPECT_EQ(rec.UpperLimit, static_cast<float>(RangeUpperLimit(code))) << code;
        }
        // The second store has never been filled.
        ASSERT_NE(table.Stores(1), nullptr);
        EXPECT_EQ(table.Stores(1)->Count(), 0);
        EXPECT_EQ(table.Stores(2), nullptr);
        EXPECT_EQ(table.Stores(-1), nullptr);
        EXPECT_EQ(store.Items(store.Count()), nullptr);
    }
}

TEST(PrTbl, RebuildReplacesInsteadOfAppending)
{
    TPrTbl table;
    table.Fill(kEnglish);
    table.Fill(kUkrainian);
    EXPECT_EQ(table.First().Count(), RangeCount());
    EXPECT_EQ(table.Language(), kUkrainian);
    EXPECT_EQ(table.NameByCode(0), RangeName(0, kUkrainian));
    EXPECT_NE(table.NameByCode(0), RangeName(0, kEnglish));
}

TEST(PrTbl, LookUpsByCode)
{
    TPrTbl table;
    table.Fill(kEnglish);
    EXPECT_EQ(table.NameByCode(150), "4..20 mA");
    EXPECT_EQ(table.LongNameByCode(150), "Current");
    EXPECT_EQ(table.NameByCode(-1), "EMPTY");
    // Codes the catalogue lacks: empty texts and a zeroed record.
    for (const int code : {16, 999, -2}) {
        EXPECT_EQ(table.NameByCode(code), "") << code;
        EXPECT_EQ(table.LongNameByCode(code), "") << code;
        EXPECT_FALSE(table.IsNameOf("", code)) << code;
    }
    EXPECT_TRUE(table.IsNameOf("4..20 mA", 150));
    EXPECT_FALSE(table.IsNameOf("4..20 MA", 150));   // case counts
    EXPECT_FALSE(table.IsNameOf("4..20 mA ", 150));  // so does every character
    EXPECT_FALSE(table.IsNameOf("4..20 mA", 149));
}

TEST(PrTbl, CopyRecZeroesFirst)
{
    TPrTbl table;
    table.Fill(kEnglish);
    TPrRec rec;
    ASSERT_TRUE(table.CopyRec(80, rec));
    EXPECT_EQ(rec.Code, 80);
    EXPECT_EQ(rec.Name, RangeName(80, kEnglish));
    EXPECT_EQ(rec.UpperLimit, static_cast<float>(RangeUpperLimit(80)));
    EXPECT_EQ(rec.Unit, RangeUnit(80, kEnglish));

    // What the record held before is gone when the code is unknown.
    EXPECT_FALSE(table.CopyRec(17, rec));
    EXPECT_EQ(rec.Code, 0);
    EXPECT_EQ(rec.Name, "");
    EXPECT_EQ(rec.LongName, "");
    EXPECT_EQ(rec.LowerLimit, 0.0f);
    EXPECT_EQ(rec.UpperLimit, 0.0f);
    EXPECT_EQ(rec.Unit, "");
}

TEST(PrTbl, TextsWithinTheirLengths)
{
    for (const TLanguageId language : {kEnglish, kUkrainian}) {
        TPrTbl table;
        table.Fill(language);
        for (int i = 0; i < table.First().Count(); ++i) {
            const TPrRec& rec = *table.First().Items(i);
            EXPECT_EQ(Utf8Left(rec.Name, TPrRec::NameLength), rec.Name);
            EXPECT_EQ(Utf8Left(rec.LongName, TPrRec::NameLength), rec.LongName);
            EXPECT_EQ(Utf8Left(rec.Unit, TPrRec::UnitLength), rec.Unit);
        }
    }
}

TEST(Utf8Left, CountsCharactersAndNeverSplitsOne)
{
    struct TCase {
        std::string Text;
        size_t Chars;
        std::string Expected;
    };
    const TCase cases[] = {
        {"0..15 mV", 50, "0..15 mV"},
        {"0..15 mV", 5, "0..15"},
        {"0..15 mV", 0, ""},
        {"", 3, ""},
        // Two bytes per Cyrillic letter: a byte count would cut "Т" in half.
        {"Термоопір", 3, "Тер"},
        {"Термоопір", 9, "Термоопір"},
        {"°C", 1, "°"},
        // Four bytes: a character outside the basic plane stays whole.
        {"a\xF0\x9F\x94\xA5" "b", 2, "a\xF0\x9F\x94\xA5"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(Utf8Left(c.Text, c.Chars), c.Expected) << c.Text << " / " << c.Chars;
}

}  // namespace
}  // namespace zevo
