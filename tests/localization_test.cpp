#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "localization/app_localization.h"
#include "localization/device_props_language.h"
#include "localization/dm_unit_language.h"
#include "localization/failure_language.h"
#include "localization/find_unit_language.h"
#include "localization/language_set.h"
#include "localization/udp_port_language.h"
#include "tests/support/process.h"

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

// ---------------------------------------------------------------- failure texts

// Every fixed failure text the module layer or a window names (a string literal ending in
// "error!" in devices/ and app/), read from the sources so that a new one cannot miss its entry.
std::set<std::string> FailureLiteralsInSources(std::string* all = nullptr)
{
    namespace fs = std::filesystem;
    std::set<std::string> found;
    const std::regex literal(R"re("([^"{}\\\n]*error!?)")re");
    for (const char* folder : {"devices", "app"}) {
        const fs::path root = fs::path(test::SourceDir()) / folder;
        if (!fs::exists(root)) continue;
        for (const auto& entry : fs::recursive_directory_iterator(root)) {
            if (!entry.is_regular_file()) continue;
            if (entry.path().extension() != ".cpp" && entry.path().extension() != ".h") continue;
            std::ifstream in(entry.path());
            const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            if (all) *all += text;
            for (auto it = std::sregex_iterator(text.begin(), text.end(), literal); it != std::sregex_iterator(); ++it) {
                const std::string s = (*it)[1];
                // Tails that a window completes with a name (" reading error!") are not whole texts.
                if (!s.empty() && s[0] != ' ' && s.find(" error") != std::string::npos) found.insert(s);
            }
        }
    }
    return found;
}

TEST(FailureTexts, EveryFixedFailureOfTheSourcesHasItsUkrainianForm)
{
    std::string sources;
    const std::set<std::string> literals = FailureLiteralsInSources(&sources);
    // The module layer alone names far more than this: a scan that finds few read the wrong tree.
    ASSERT_GT(literals.size(), 90u) << test::SourceDir();
    for (const std::string& english : literals) {
        const std::string ukrainian = FailureTextIn(lidUkrainian, english);
        EXPECT_NE(ukrainian, english) << "no Ukrainian form of \"" << english << "\"";
        EXPECT_EQ(FailureTextIn(lidEnglish, english), english);
    }
    std::set<std::string> english;
    for (const TFailureTranslation& t : FailureTranslations()) {
        EXPECT_TRUE(english.insert(t.English).second) << "twice: " << t.English;
        EXPECT_NE(std::string(t.Ukrainian), t.English);
        // A window also builds "<name> reading error!" from a field's name; its texts stand whole in a comment.
        EXPECT_NE(sources.find(std::string(t.English).substr(0, std::string(t.English).find(" error"))),
                  std::string::npos)
            << "no longer named anywhere: " << t.English;
    }
}

TEST(FailureTexts, NumberedAndUnknownTexts)
{
    struct TCase {
        const char* English;
        const char* Ukrainian;
    };
    const TCase cases[] = {
        {"Threshold value reading error!", "Помилка читання порогового значення!"},
        {"Transformation ranges list item #12 reading error!",
         "Помилка читання елемента #12 списку діапазонів перетворення!"},
        {"Range #3, item #250 lower limit reading error!", "Діапазон #3, елемент #250: помилка (lower limit reading)!"},
        {"Range #1, item #5 reading error!", "Діапазон #1, елемент #5: помилка читання!"},
        {"Range #0, item #2 recording error!", "Діапазон #0, елемент #2: помилка запису!"},
        {"Periods list item #7 reading error!", "Помилка читання елемента #7 списку періодів!"},
        {"Periods list item #0 recording error!", "Помилка запису елемента #0 списку періодів!"},
        {"Periods list item #7 lost!", "Periods list item #7 lost!"},
        // Not quite the pattern: passed on as it is.
        {"Transformation ranges list item #x reading error!", "Transformation ranges list item #x reading error!"},
        {"Range #3 item #2 reading error!", "Range #3 item #2 reading error!"},
        {"Threshold value reading error", "Threshold value reading error"},
        {"", ""},
        {"Something else went wrong", "Something else went wrong"},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(FailureTextIn(lidUkrainian, c.English), c.Ukrainian) << c.English;
        EXPECT_EQ(FailureTextIn(lidEnglish, c.English), c.English);
    }
}

TEST(FailureTexts, ExchangeSentencesAreBuiltFromTheExchange)
{
    const uint8_t stray[] = {0x07, 0x03, 0x02, 0x00, 0x01, 0x44, 0x55};
    const uint8_t damaged[] = {0x03, 0x03, 0x02, 0x00, 0x01, 0x00, 0x00};
    struct TCase {
        const char* Name;
        TExchangeFailure Failure;
        TReplyFault Fault;
        uint16_t StrayCount;
        uint8_t Exception;
        const uint8_t* Frame;
        size_t FrameLength;
        int Tries;
        bool LineLost;
        const char* LineError;
        const char* ConnectionError;
        const char* English;
        const char* Ukrainian;
    };
    const TCase cases[] = {
        {"no reply", TExchangeFailure::efNoReply, TReplyFault::rfNone, 0, 0, nullptr, 0, 2, false, "", "",
         "no reply from address 0x03 after 2 tries", "немає відповіді від адреси 0x03 після 2 спроб"},
        {"no reply, strays dropped", TExchangeFailure::efNoReply, TReplyFault::rfNone, 3, 0, nullptr, 0, 1, false, "",
         "", "no reply from address 0x03 after 1 try (3 stray frames dropped)",
         "немає відповіді від адреси 0x03 після 1 спроби (відкинуто сторонніх кадрів: 3)"},
        {"eleven tries", TExchangeFailure::efNoReply, TReplyFault::rfNone, 0, 0, nullptr, 0, 11, false, "", "",
         "no reply from address 0x03 after 11 tries", "немає відповіді від адреси 0x03 після 11 спроб"},
        {"twenty-one tries", TExchangeFailure::efNoReply, TReplyFault::rfNone, 0, 0, nullptr, 0, 21, false, "", "",
         "no reply from address 0x03 after 21 tries", "немає відповіді від адреси 0x03 після 21 спроби"},
        {"bad checksum", TExchangeFailure::efBadChecksum, TReplyFault::rfChecksum, 0, 0, damaged, sizeof damaged, 2,
         false, "", "", "reply failed its checksum (address 0x03, 2 tries): 03 03 02 00 01 00 00",
         "хибна контрольна сума відповіді (адреса 0x03, спроб: 2): 03 03 02 00 01 00 00"},
        {"stray reply", TExchangeFailure::efStrayReply, TReplyFault::rfAddress, 1, 0, stray, sizeof stray, 2, false,
         "", "",
         "stray reply to the request to address 0x03: it came from address 0x07 (after 2 tries; 1 stray frame): "
         "07 03 02 00 01 44 55",
         "стороння відповідь на запит до адреси 0x03: вона прийшла від адреси 0x07 (спроб: 2; сторонніх кадрів: 1): "
         "07 03 02 00 01 44 55"},
        {"exception", TExchangeFailure::efException, TReplyFault::rfException, 0, 2, nullptr, 0, 1, false, "", "",
         "address 0x03 answered with Modbus exception 2 (illegal data address)",
         "адреса 0x03 відповіла винятком Modbus 2 (недопустима адреса даних)"},
        {"port lost", TExchangeFailure::efNoReply, TReplyFault::rfNone, 0, 0, nullptr, 0, 2, true,
         "port lost: /dev/ttyUSB0: device removed", "", "port lost: /dev/ttyUSB0: device removed",
         "порт втрачено: /dev/ttyUSB0: пристрій від’єднано"},
        {"connection", TExchangeFailure::efConnection, TReplyFault::rfNone, 0, 0, nullptr, 0, 1, false, "",
         "connection refused by 10.0.0.5:4001", "Error connection: connection refused by 10.0.0.5:4001",
         "Помилка з’єднання: connection refused by 10.0.0.5:4001"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TExchangeResult result;
        result.Failure = c.Failure;
        result.Fault = c.Fault;
        result.StrayCount = c.StrayCount;
        result.ExceptionCode = c.Exception;
        if (c.Frame) {
            result.Keep(c.Frame, c.FrameLength);
            result.Received = static_cast<uint16_t>(c.FrameLength);
        }
        TExchangeContext context;
        context.Address = 0x03;
        context.Tries = c.Tries;
        context.LineLost = c.LineLost;
        context.LineError = c.LineError;
        context.ConnectionError = c.ConnectionError;
        // English is the core's own sentence, word for word.
        EXPECT_EQ(DescribeExchangeFailureIn(lidEnglish, result, context), DescribeExchangeFailure(result, context));
        EXPECT_EQ(DescribeExchangeFailure(result, context), c.English);
        EXPECT_EQ(DescribeExchangeFailureIn(lidUkrainian, result, context), c.Ukrainian);
    }
    // Every kind of failure has a Ukrainian sentence of its own, none of them English.
    for (size_t i = 0; i < ExchangeFailureCount; ++i) {
        TExchangeResult result;
        result.Failure = static_cast<TExchangeFailure>(i);
        TExchangeContext context;
        context.Address = 0x11;
        const std::string english = DescribeExchangeFailure(result, context);
        const std::string ukrainian = DescribeExchangeFailureIn(lidUkrainian, result, context);
        EXPECT_NE(ukrainian, english) << english;
        EXPECT_FALSE(ukrainian.empty()) << english;
    }
    // A numbered port lost under an exchange is named as the user knows it, in both languages.
    {
        TExchangeContext context;
        context.Address = 0x01;
        context.LineLost = true;
        context.LineError = "port lost: \\\\.\\COM2: hung up (the other end closed the line)";
        EXPECT_EQ(DescribeExchangeFailureIn(lidEnglish, TExchangeResult{}, context),
                  "port lost: COM2: hung up (the other end closed the line)");
        EXPECT_EQ(DescribeExchangeFailureIn(lidUkrainian, TExchangeResult{}, context),
                  "порт втрачено: COM2: зв’язок розірвано (інший кінець закрив лінію)");
    }
    EXPECT_EQ(PortNotOpenTextIn(lidUkrainian, ""), "порт не відкрито");
    EXPECT_EQ(PortNotOpenTextIn(lidEnglish, "no such port"), "the port is not open: no such port");
}

}  // namespace
}  // namespace zevo
