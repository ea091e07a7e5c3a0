#include "localization/failure_language.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <string_view>

#include "localization/app_localization.h"
#include "localization/language_set.h"
#include "localization/main_unit_language.h"

namespace zevo {

namespace {

// The look-up is linear over a hundred entries, once per shown failure.
constexpr TFailureTranslation kFailures[] = {
    {"AC reading error!", "Помилка читання змінної складової!"},
    {"Accuracy reading error!", "Помилка читання точності!"},
    {"Accuracy recording error!", "Помилка запису точності!"},
    {"ADC code reading error!", "Помилка читання коду АЦП!"},
    {"AClevel reading error!", "Помилка читання рівня змінного струму!"},
    {"ACLevel recording error!", "Помилка запису рівня змінного струму!"},
    {"Algorithm code reading error!", "Помилка читання коду алгоритму!"},
    {"Algorithm code recording error!", "Помилка запису коду алгоритму!"},
    {"AO levels reding error!", "Помилка читання рівнів аналогового виходу!"},
    {"AO levels recording error!", "Помилка запису рівнів аналогового виходу!"},
    {"AO Source ID reading error!", "Помилка читання джерела аналогового виходу!"},
    {"AO Source ID recording error!", "Помилка запису джерела аналогового виходу!"},
    {"Breakline control property reading error!", "Помилка читання властивості контролю обриву лінії!"},
    {"Breakline control property recording error!", "Помилка запису властивості контролю обриву лінії!"},
    {"Breakline value reading error!", "Помилка читання значення обриву лінії!"},
    {"Breakline value recording error!", "Помилка запису значення обриву лінії!"},
    {"Channel data reading error!", "Помилка читання даних каналу!"},
    {"Channel data recording error!", "Помилка запису даних каналу!"},
    {"Channel's flags reading error!", "Помилка читання прапорців каналу!"},
    {"Channel's flags recording error!", "Помилка запису прапорців каналу!"},
    {"ChannelEnabled property reading error!", "Помилка читання властивості ChannelEnabled!"},
    {"ChannelEnabled property recording error!", "Помилка запису властивості ChannelEnabled!"},
    {"Command code reading error!", "Помилка читання коду команди!"},
    {"Command code setting error", "Помилка встановлення коду команди"},
    {"Command execution status reading error!", "Помилка читання стану виконання команди!"},
    {"Command recording error!", "Помилка запису команди!"},
    {"Current range reading error!", "Помилка читання поточного діапазону!"},
    {"Current range recording error!", "Помилка запису поточного діапазону!"},
    {"Current voltage reading error!", "Помилка читання поточної напруги!"},
    {"DAC code reading error!", "Помилка читання коду ЦАП!"},
    {"DAC code recording error!", "Помилка запису коду ЦАП!"},
    {"DC reading error!", "Помилка читання постійної складової!"},
    {"DClevel reading error!", "Помилка читання рівня постійного струму!"},
    {"DCLevel recording error!", "Помилка запису рівня постійного струму!"},
    {"Detector time reading error!", "Помилка читання часу детектора!"},
    {"Detector time recording error!", "Помилка запису часу детектора!"},
    {"Divisor reading error!", "Помилка читання дільника!"},
    {"DOMask reading error!", "Помилка читання маски дискретних виходів!"},
    {"DOMask recording error!", "Помилка запису маски дискретних виходів!"},
    {"Filter frequency reading error!", "Помилка читання частоти фільтра!"},
    {"Filter frequency recording error!", "Помилка запису частоти фільтра!"},
    {"Hardware channel's number reading error!", "Помилка читання номера апаратного каналу!"},
    {"Hardware channel's number recording error!", "Помилка запису номера апаратного каналу!"},
    {"Hardware's range reading error!", "Помилка читання апаратного діапазону!"},
    {"Hardware's range recording error!", "Помилка запису апаратного діапазону!"},
    {"High-pass filter frequency reading error!", "Помилка читання частоти фільтра верхніх частот!"},
    {"High-pass filter frequency recording error!", "Помилка запису частоти фільтра верхніх частот!"},
    {"Leap level reading error!", "Помилка читання рівня стрибка!"},
    {"Leap level recording error!", "Помилка запису рівня стрибка!"},
    {"Led indication levels reading error!", "Помилка читання рівнів світлодіодної індикації!"},
    {"Led indication levels recording error!", "Помилка запису рівнів світлодіодної індикації!"},
    {"LedActiveMode reading error!", "Помилка читання режиму світлодіода!"},
    {"LedActiveMode recording error!", "Помилка запису режиму світлодіода!"},
    {"Levels recording error!", "Помилка запису рівнів!"},
    {"Levels value reading error!", "Помилка читання рівнів!"},
    {"Normalazing's property recording error!", "Помилка запису властивості нормування!"},
    {"Normaling's status recording error!", "Помилка запису стану нормування!"},
    {"Normalizing coefficients recording error!", "Помилка запису коефіцієнтів нормування!"},
    {"Normalizing property reading error!", "Помилка читання властивості нормування!"},
    {"Normalizing status reading error!", "Помилка читання стану нормування!"},
    {"Normalizing status recording error!", "Помилка запису стану нормування!"},
    {"Output channel's range reading error!", "Помилка читання діапазону вихідного каналу!"},
    {"Output playback error!", "Помилка відтворення виходу!"},
    {"Output range recording error!", "Помилка запису діапазону виходу!"},
    {"Output state reading error!", "Помилка читання стану виходу!"},
    {"Output state recording error!", "Помилка запису стану виходу!"},
    {"Output value reading error!", "Помилка читання значення виходу!"},
    {"Output value recording error!", "Помилка запису значення виходу!"},
    {"Output value setting error!", "Помилка встановлення значення виходу!"},
    {"Periods list index setting error!", "Помилка встановлення індексу списку періодів!"},
    {"Periods list length reading error!", "Помилка читання довжини списку періодів!"},
    {"Periods list length recording error!", "Помилка запису довжини списку періодів!"},
    {"Polynom coefficients reading error!", "Помилка читання коефіцієнтів полінома!"},
    {"Polynom coefficients recording error!", "Помилка запису коефіцієнтів полінома!"},
    {"PolynomEnabled property reading error!", "Помилка читання властивості PolynomEnabled!"},
    {"PolynomEnabled property recording error!", "Помилка запису властивості PolynomEnabled!"},
    {"Ranges list index recording error!", "Помилка запису індексу списку діапазонів!"},
    {"Ranges list index setting error!", "Помилка встановлення індексу списку діапазонів!"},
    {"Ranges list length reading error!", "Помилка читання довжини списку діапазонів!"},
    {"Ranges list length recording error!", "Помилка запису довжини списку діапазонів!"},
    {"Ranges list recording error!", "Помилка запису списку діапазонів!"},
    {"Recovery cycles count reading error!", "Помилка читання кількості циклів відновлення!"},
    {"Recovery cycles count recording error!", "Помилка запису кількості циклів відновлення!"},
    {"Regulator mode reading error!", "Помилка читання режиму регулятора!"},
    {"Regulator mode recording error!", "Помилка запису режиму регулятора!"},
    {"RelayLags reading error!", "Помилка читання затримок реле!"},
    {"RelayLags recording error!", "Помилка запису затримок реле!"},
    {"Result reading error!", "Помилка читання результату!"},
    {"Safemode property reading error!", "Помилка читання властивості безпечного режиму!"},
    {"Safemode property recording error!", "Помилка запису властивості безпечного режиму!"},
    {"Second filter frequency reading error!", "Помилка читання частоти другого фільтра!"},
    {"Second filter frequency recording error!", "Помилка запису частоти другого фільтра!"},
    {"Start level reading error!", "Помилка читання початкового рівня!"},
    {"Start level recording error!", "Помилка запису початкового рівня!"},
    {"State reading error!", "Помилка читання стану!"},
    {"Status reading error!", "Помилка читання статусу!"},
    {"Temperature reading error!", "Помилка читання температури!"},
    {"Threshold value reading error!", "Помилка читання порогового значення!"},
    {"Threshold value recording error!", "Помилка запису порогового значення!"},
    {"Time response reading error!", "Помилка читання часу відгуку!"},
    {"Time response recording error!", "Помилка запису часу відгуку!"},
    {"Transformation ranges list index setting error!", "Помилка встановлення індексу списку діапазонів перетворення!"},
    {"Transformation ranges list recording error!", "Помилка запису списку діапазонів перетворення!"},
    {"Truelevel value reading error!", "Помилка читання значення істинного рівня!"},
    {"Truelevel value recording error!", "Помилка запису значення істинного рівня!"},
    {"UMMC header reading error!", "Помилка читання заголовка UMMC!"},
    {"User polynomial reading error!", "Помилка читання полінома користувача!"},
    {"User polynomial recording error!", "Помилка запису полінома користувача!"},
    {"Version index readig error!", "Помилка читання індексу версії!"},
};

bool StartsWith(std::string_view text, std::string_view head) { return text.substr(0, head.size()) == head; }
bool EndsWith(std::string_view text, std::string_view tail)
{
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// A whole decimal number at the front of text; its length, or 0.
size_t NumberAt(std::string_view text, int& value)
{
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() ? static_cast<size_t>(end - text.data()) : 0;
}

// "Transformation ranges list item #3 reading error!", "Range #2, item #5 <what> error!" and
// "Periods list item #4 recording error!", the failures that carry numbers.
std::string NumberedUkrainian(std::string_view failure)
{
    int a = 0, b = 0;
    constexpr std::string_view itemHead = "Transformation ranges list item #", itemTail = " reading error!";
    if (StartsWith(failure, itemHead) && EndsWith(failure, itemTail)) {
        const std::string_view middle = failure.substr(itemHead.size(), failure.size() - itemHead.size() - itemTail.size());
        if (NumberAt(middle, a) == middle.size() && !middle.empty())
            return fmt::format("Помилка читання елемента #{} списку діапазонів перетворення!", a);
    }
    constexpr std::string_view rangeHead = "Range #", itemMark = ", item #", rangeTail = " error!";
    if (StartsWith(failure, rangeHead) && EndsWith(failure, rangeTail)) {
        std::string_view rest = failure.substr(rangeHead.size());
        const size_t n = NumberAt(rest, a);
        if (n == 0) return {};
        rest.remove_prefix(n);
        if (!StartsWith(rest, itemMark)) return {};
        rest.remove_prefix(itemMark.size());
        const size_t m = NumberAt(rest, b);
        if (m == 0 || rest.size() <= m || rest[m] != ' ') return {};
        const std::string_view what = rest.substr(m + 1, rest.size() - m - 1 - rangeTail.size());
        if (what == "reading") return fmt::format("Діапазон #{}, елемент #{}: помилка читання!", a, b);
        if (what == "recording") return fmt::format("Діапазон #{}, елемент #{}: помилка запису!", a, b);
        return fmt::format("Діапазон #{}, елемент #{}: помилка ({})!", a, b, what);
    }
    constexpr std::string_view periodHead = "Periods list item #";
    if (StartsWith(failure, periodHead)) {
        std::string_view rest = failure.substr(periodHead.size());
        const size_t n = NumberAt(rest, a);
        if (n == 0) return {};
        rest.remove_prefix(n);
        if (rest == " reading error!") return fmt::format("Помилка читання елемента #{} списку періодів!", a);
        if (rest == " recording error!") return fmt::format("Помилка запису елемента #{} списку періодів!", a);
    }
    return {};
}

uint8_t Chosen(uint8_t languageId) { return languageId == lidUkrainian ? lidUkrainian : lidEnglish; }

std::string HexUk(const uint8_t* data, size_t count) { return HexText(data, count); }

const char* ModbusExceptionUk(uint8_t code)
{
    static const char* const names[] = {"",
                                        "недопустима функція",
                                        "недопустима адреса даних",
                                        "недопустиме значення даних",
                                        "збій пристрою-сервера",
                                        "підтвердження",
                                        "пристрій-сервер зайнятий"};
    return code > 0 && code < std::size(names) ? names[code] : "невідомий виняток";
}

const char* FaultUk(TReplyFault fault)
{
    switch (fault) {
        case TReplyFault::rfNone: return "відповідь";
        case TReplyFault::rfChecksum: return "хибна контрольна сума";
        case TReplyFault::rfAddress: return "хибна адреса";
        case TReplyFault::rfOperation: return "хибна операція";
        case TReplyFault::rfFunction: return "хибний код функції";
        case TReplyFault::rfObject: return "хибний об’єкт";
        case TReplyFault::rfProperty: return "хибна властивість";
        case TReplyFault::rfByteCount: return "хибна кількість байтів";
        case TReplyFault::rfEcho: return "хибні початковий регістр або кількість";
        case TReplyFault::rfLate: return "запізніла відповідь на попередній запит";
        case TReplyFault::rfException: return "виняток";
    }
    return "невідомо";
}

// What did not match in a frame that answered another request, from the same bytes the English
// sentence names.
std::string StrayDetailUk(const TExchangeResult& r)
{
    const uint8_t* f = r.Last;
    const size_t n = r.LastLength;
    switch (r.Fault) {
        case TReplyFault::rfAddress:
            return n >= 1 ? fmt::format("вона прийшла від адреси {}", HexAddressText(f[0])) : FaultUk(r.Fault);
        case TReplyFault::rfOperation:
            return n >= 2 ? fmt::format("хибна операція {}", f[1]) : FaultUk(r.Fault);
        case TReplyFault::rfFunction:
            return n >= 2 ? fmt::format("неочікуваний код функції 0x{:02X}", f[1]) : FaultUk(r.Fault);
        case TReplyFault::rfObject:
            return n >= 3 ? fmt::format("хибний об’єкт {}", f[2]) : FaultUk(r.Fault);
        case TReplyFault::rfProperty:
            return n >= 5 ? fmt::format("хибна властивість {}", f[3] << 8 | f[4]) : FaultUk(r.Fault);
        case TReplyFault::rfByteCount:
            return n >= 3 ? fmt::format("хибна кількість байтів {}", f[2]) : FaultUk(r.Fault);
        case TReplyFault::rfEcho:
            return n >= 6 ? fmt::format("у відповіді хибні початковий регістр {} або кількість {}", f[2] << 8 | f[3],
                                        f[4] << 8 | f[5])
                          : FaultUk(r.Fault);
        default:
            return FaultUk(r.Fault);
    }
}

// "після 1 спроби", "після 2 спроб", "після 21 спроби": the genitive after "після" has one form for
// numbers ending in 1 (but not 11) and one for all others.
std::string AfterTriesUk(int tries)
{
    return fmt::format("після {} {}", tries, tries % 10 == 1 && tries % 100 != 11 ? "спроби" : "спроб");
}

// Other counts stand after a colon ("спроб: 2") so that no noun has to agree with its number.
std::string DescribeUkrainian(const TExchangeResult& r, const TExchangeContext& c)
{
    const TMainUnitTexts& words = MainUnitLanguageData().Ukrainian;
    const std::string who = HexAddressText(c.Address);
    if (c.LineLost || r.Failure == TExchangeFailure::efLineLost)
        return c.LineError.empty() ? words.LostPrefix : LossTextIn(words, c.LineError);
    const std::string bytes =
        c.ReceivedLength > 0 ? HexUk(c.Received, c.ReceivedLength) : HexUk(r.Last, r.LastLength);
    switch (r.Failure) {
        case TExchangeFailure::efNone:
            return fmt::format("відповідь від адреси {} відхилено: {}", who, HexUk(c.Reply, c.ReplyLength));
        case TExchangeFailure::efNotSent:
            return fmt::format("запит до адреси {} не вдалося записати в лінію", who);
        case TExchangeFailure::efNoReply:
            if (r.StrayCount > 0)
                return fmt::format("немає відповіді від адреси {} {} (відкинуто сторонніх кадрів: {})", who,
                                   AfterTriesUk(c.Tries), r.StrayCount);
            return fmt::format("немає відповіді від адреси {} {}", who, AfterTriesUk(c.Tries));
        case TExchangeFailure::efIncomplete:
            return fmt::format("неповна відповідь від адреси {}: байтів: {}, далі тиша (спроб: {}): {}", who, r.Received,
                               c.Tries, bytes);
        case TExchangeFailure::efWrongLength:
            return fmt::format("відповідь від адреси {} хибної довжини: байтів: {} (спроб: {}): {}", who, r.Received,
                               c.Tries, bytes);
        case TExchangeFailure::efBadChecksum:
            return fmt::format("хибна контрольна сума відповіді (адреса {}, спроб: {}): {}", who, c.Tries, bytes);
        case TExchangeFailure::efStrayReply:
            return fmt::format("стороння відповідь на запит до адреси {}: {} (спроб: {}; сторонніх кадрів: {}): {}", who,
                               StrayDetailUk(r), c.Tries, r.StrayCount, bytes);
        case TExchangeFailure::efException:
            return fmt::format("адреса {} відповіла винятком Modbus {} ({})", who, r.ExceptionCode,
                               ModbusExceptionUk(r.ExceptionCode));
        case TExchangeFailure::efUnmapped:
            return "ця властивість не має регістра Modbus у цій моделі";
        case TExchangeFailure::efNoProtocol:
            return "протоколи AdLink ця програма не підтримує";
        case TExchangeFailure::efConnection:
            // The link's own cause comes from the system and stays as it is.
            return fmt::format("Помилка з’єднання: {}",
                               c.ConnectionError.empty() ? std::string("збій зв’язку") : c.ConnectionError);
        case TExchangeFailure::efLineLost:
            break;
    }
    return "невідома помилка обміну";
}

}  // namespace

std::span<const TFailureTranslation> FailureTranslations() { return kFailures; }

std::string FailureTextIn(uint8_t languageId, const std::string& failure)
{
    if (Chosen(languageId) != lidUkrainian) return failure;
    const auto found = std::find_if(std::begin(kFailures), std::end(kFailures),
                                    [&](const TFailureTranslation& t) { return failure == t.English; });
    if (found != std::end(kFailures)) return found->Ukrainian;
    std::string numbered = NumberedUkrainian(failure);
    return numbered.empty() ? failure : numbered;
}

std::string LocalFailureText(const std::string& failure) { return FailureTextIn(AppLanguage().LanguageID(), failure); }

std::string DescribeExchangeFailureIn(uint8_t languageId, const TExchangeResult& result,
                                      const TExchangeContext& context)
{
    if (Chosen(languageId) == lidUkrainian) return DescribeUkrainian(result, context);
    // The bus names a numbered port "\\.\COM3"; the user knows it as COM3, as the Ukrainian
    // sentence and the status line already say it.
    if ((context.LineLost || result.Failure == TExchangeFailure::efLineLost) && !context.LineError.empty())
        return LossTextIn(MainUnitLanguageData().English, context.LineError);
    return DescribeExchangeFailure(result, context);
}

std::string PortNotOpenTextIn(uint8_t languageId, const std::string& error)
{
    const bool uk = Chosen(languageId) == lidUkrainian;
    const std::string head = uk ? "порт не відкрито" : "the port is not open";
    return error.empty() ? head : head + ": " + error;
}

}  // namespace zevo
