#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "localization/app_localization.h"
#include "localization/device_props_language.h"
#include "localization/dm_unit_language.h"
#include "localization/find_unit_language.h"
#include "localization/language_set.h"
#include "localization/udp_port_language.h"

namespace zevo {
namespace {

// ---------------------------------------------------------------- the list and the rule

TEST(LocalizeList, FirstTableStaysUntilAMatch)
{
    TAppLocalization english(lidEnglish, "English");
    TAppLocalization ukrainian(lidUkrainian, "Ukrainian");
    TAppLocalization ukrainianVariant(lidUkrainian, "Ukrainian", 1);
    TLocalizeList list;
    EXPECT_EQ(list.Current(), nullptr);
    list.Add(nullptr);
    list.Add(&english);
    list.Add(&ukrainianVariant);
    list.Add(&ukrainian);
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Current(), &english);

    EXPECT_FALSE(list.Select(lidRussian, 0));
    EXPECT_EQ(list.Current(), &english);
    EXPECT_TRUE(list.Select(lidUkrainian, 0));  // both identifiers must match
    EXPECT_EQ(list.Current(), &ukrainian);
    EXPECT_FALSE(list.Select(lidFrench, 0));  // no match: the previous choice stays
    EXPECT_EQ(list.Current(), &ukrainian);

    EXPECT_EQ(list.Items(0), &english);
    EXPECT_EQ(list.Items(-1), nullptr);
    EXPECT_EQ(list.Items(3), nullptr);
}

TEST(LanguageRule, OnlyEnglishAndUkrainianAreAccepted)
{
    const std::vector<std::pair<int, uint8_t>> cases = {
        {9, 9}, {34, 34}, {0, 9}, {25, 9}, {7, 9}, {10, 9}, {12, 9}, {-1, 9}, {34 + 256, 9}, {255, 9},
    };
    for (const auto& [requested, used] : cases) {
        EXPECT_EQ(AcceptedLanguageID(requested), used) << requested;
        TLanguageSwitch language;
        language.SetLanguage(lidUkrainian);
        EXPECT_EQ(language.SetLanguage(requested), used) << requested;
        EXPECT_EQ(language.LanguageID(), used) << requested;
    }
}

// ---------------------------------------------------------------- sets

struct TTwoTexts {
    std::string Title;
    std::string Close;
    static constexpr auto Fields() { return std::array{&TTwoTexts::Title, &TTwoTexts::Close}; }
};
using TTwoLocalization = TLanguageLocalization<TTwoTexts>;

const TTwoLocalization::TData kTwoData = {
    {"Title", "Close"}, {"Заголовок", ""}, {"Заголовок", "Закрити"}, {}, {"", "Cerrar"}, {},
};

TEST(LanguageSet, SixTablesInOrderWithEnglishForMissingTexts)
{
    TTwoLocalization set(kTwoData);
    const std::vector<std::pair<uint8_t, std::string>> order = {
        {9, "English"}, {25, "Russian"}, {34, "Ukrainian"}, {7, "German"}, {10, "Spanish"}, {12, "French"},
    };
    ASSERT_EQ(set.List().Count(), 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(set.List().Items(i)->LanguageId(), order[i].first);
        EXPECT_EQ(set.List().Items(i)->Name(), order[i].second);
        EXPECT_EQ(set.List().Items(i)->SubLanguageId(), 0);
    }
    EXPECT_EQ(&set.Current(), &set.English());

    EXPECT_EQ(set.Russian().Title, "Заголовок");
    EXPECT_EQ(set.Russian().Close, "Close");
    EXPECT_EQ(set.German().Title, "Title");
    EXPECT_EQ(set.Spanish().Title, "Title");
    EXPECT_EQ(set.Spanish().Close, "Cerrar");

    EXPECT_TRUE(set.Select(lidUkrainian, 0));
    EXPECT_EQ(set.Current().Close, "Закрити");
    EXPECT_FALSE(set.Select(99, 0));
    EXPECT_EQ(set.Current().Close, "Закрити");
}

// ---------------------------------------------------------------- the switch

TEST(LanguageSwitch, OneSwitchChangesEverySetBeforeAnyWindowUpdates)
{
    TLanguageSwitch language;
    TTwoLocalization first(kTwoData, &language);
    Tfind_unitLanguageLocalization scan(find_unitLanguageData(), &language);
    EXPECT_EQ(language.RegisteredCount(), 2);

    // Each "window" reads both sets when told; both must already be Ukrainian.
    std::vector<std::string> seen;
    auto window = [&] { seen.push_back(first.Current().Close + "|" + scan.Current().DeviceDetection); };
    TLanguageSubscription a = language.Subscribe(window);
    TLanguageSubscription b = language.Subscribe(window);

    language.SetLanguage(lidUkrainian);
    EXPECT_EQ(seen, std::vector<std::string>(2, "Закрити|Виявлення пристроїв"));

    // A set made after the switch starts in the language in use.
    {
        Tdm_unitLanguageLocalization later(dm_unitLanguageData(), &language);
        EXPECT_EQ(later.Current().FullTitle, "БРЕВИС Zerirerezirad");
        EXPECT_EQ(language.RegisteredCount(), 3);
    }
    EXPECT_EQ(language.RegisteredCount(), 2);  // a destroyed set is no longer switched

    seen.clear();
    b.Reset();
    language.SetLanguage(25);  // taken as English
    EXPECT_EQ(seen, std::vector<std::string>(1, "Close|Device detection"));
}

TEST(LanguageSwitch, SubscribersMayComeAndGoDuringAnUpdate)
{
    TLanguageSwitch language;
    int calls = 0;
    TLanguageSubscription second;
    TLanguageSubscription opened;
    // The first window closes the second and opens a third while being updated.
    bool openedOnce = false;
    TLanguageSubscription first = language.Subscribe([&] {
        ++calls;
        second.Reset();
        if (!openedOnce)
            opened = language.Subscribe([&] { ++calls; });
        openedOnce = true;
    });
    second = language.Subscribe([&] { calls += 100; });
    // A window that closes itself from its own update.
    auto self = std::make_unique<TLanguageSubscription>();
    *self = language.Subscribe([&] {
        ++calls;
        self.reset();
    });

    language.SetLanguage(lidUkrainian);
    EXPECT_EQ(calls, 2);  // the first and the self-closing one; the closed one not, the new one not yet
    language.SetLanguage(lidEnglish);
    EXPECT_EQ(calls, 4);  // the first and the one it opened
}

// ---------------------------------------------------------------- the sets the application ships

class BuiltInSets : public ::testing::Test {
protected:
    void TearDown() override { AppLanguage().SetLanguage(lidEnglish); }
};

template <class TTexts>
void ExpectComplete(const TLanguageLocalization<TTexts>& set, const char* name)
{
    for (int i = 0; i < set.List().Count(); ++i) {
        const auto& table = static_cast<const TLanguageTable<TTexts>&>(*set.List().Items(i));
        for (auto field : TTexts::Fields())
            EXPECT_FALSE((table.*field).empty()) << name << " " << table.Name();
    }
}

TEST_F(BuiltInSets, EveryTableHasEveryText)
{
    ExpectComplete(find_unitLanguage(), "scan");
    ExpectComplete(dm_unitLanguage(), "data module");
    ExpectComplete(UdpPortLanguage(), "UDP variant");
    ExpectComplete(device_propsLanguage(), "device window");
    // Translations not written yet are the English texts, not blanks.
    EXPECT_EQ(UdpPortLanguage().German().RemotePort, "Remote port");
    EXPECT_EQ(device_propsLanguage().Russian().SaveToFlashQuestion, "Save settings to Flash?");
}

TEST_F(BuiltInSets, StoredLanguageIsAppliedAtStart)
{
    const std::vector<std::pair<int, std::string>> cases = {
        {0, "Device detection"}, {25, "Device detection"}, {34, "Виявлення пристроїв"}, {9, "Device detection"},
    };
    for (const auto& [stored, title] : cases) {
        AppLanguage().SetLanguage(stored);
        EXPECT_EQ(find_unitLanguage().Current().DeviceDetection, title) << stored;
    }
}

TEST_F(BuiltInSets, SwitchReachesEveryBuiltInSetAtOnce)
{
    AppLanguage().SetLanguage(lidUkrainian);
    EXPECT_EQ(find_unitLanguage().Current().DeviceDetection, "Виявлення пристроїв");
    EXPECT_EQ(find_unitLanguage().Current().AddressRangeError, "Помилка вибору діапазону адресів");
    EXPECT_EQ(dm_unitLanguage().Current().LiteTitle, "Zerirerezirad Lite");
    EXPECT_EQ(UdpPortLanguage().Current().TransactionCount, "Кількість транзакцій");
    EXPECT_EQ(device_propsLanguage().Current().ParametersSaved, "Параметри збережено");
    AppLanguage().SetLanguage(lidEnglish);
    EXPECT_EQ(find_unitLanguage().Current().AddressRangeError, "Error selecting address range");
    EXPECT_EQ(dm_unitLanguage().Current().FullTitle, "BREVIS Zevozedizoduv");
}

TEST_F(BuiltInSets, ScanTextsAsWritten)
{
    const auto& s = find_unitLanguage();
    struct TCase {
        const Tfind_unitLanguage& table;
        std::string Tfind_unitTexts::*field;
        const char* text;
    };
    const std::vector<TCase> cases = {
        {s.English(), &Tfind_unitTexts::SearchFirstDevice, "Search first device"},
        {s.English(), &Tfind_unitTexts::Parity, "Parity"},
        {s.Russian(), &Tfind_unitTexts::DeviceDetection, "Обнаружение устройств"},
        {s.Russian(), &Tfind_unitTexts::AddressRangeError, "Ошибка выбора адресов сканирования"},
        {s.Ukrainian(), &Tfind_unitTexts::InitialAddress, "Початковий адрес"},
        {s.Ukrainian(), &Tfind_unitTexts::LastAddress, "Кінцева адреса"},
        {s.Ukrainian(), &Tfind_unitTexts::BySpeeds, "За швидкістю"},
        // "Парнiсть" is written with a Latin "i".
        {s.Ukrainian(), &Tfind_unitTexts::Parity, "\xD0\x9F\xD0\xB0\xD1\x80\xD0\xBD" "i" "\xD1\x81\xD1\x82\xD1\x8C"},
        {s.German(), &Tfind_unitTexts::Close, "Schlieben"},
        {s.German(), &Tfind_unitTexts::BySpeeds, "Mit Adressen"},
        {s.Spanish(), &Tfind_unitTexts::DeviceDetection, "Deteccio'n de dispositivos"},
        {s.Spanish(), &Tfind_unitTexts::Stop, "Alto"},
        {s.French(), &Tfind_unitTexts::AddressRangeError, "Marge d'erreur d'adresses"},
        {s.French(), &Tfind_unitTexts::CurrentSpeed, "La vitesse du courant"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(c.table.*c.field, c.text) << c.table.Name();
    EXPECT_EQ(Tfind_unitTexts::Fields().size(), 16u);

    const auto& dm = dm_unitLanguage();
    EXPECT_EQ(dm.Russian().FullTitle, "БРЕВИС Dedezedideviz");
    EXPECT_EQ(dm.German().LiteTitle, "Zevozedizoduv Lite");
    EXPECT_EQ(dm.Spanish().FullTitle, "BREVIS Zarivoruvived");
    EXPECT_EQ(dm.French().LiteTitle, "Vuzuruzadezazu Lite");
}

}  // namespace
}  // namespace zevo
