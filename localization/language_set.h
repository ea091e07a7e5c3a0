#pragma once
// The language-set pattern. A unit's texts are one plain struct of std::string fields in a fixed
// order, with a static Fields() listing them; a set is six instances of that struct (the six
// languages' tables) and its holder picks the one in use:
//
//     struct TfooTexts { std::string Title; std::string Close;
//                        static constexpr auto Fields() { return std::array{&TfooTexts::Title, &TfooTexts::Close}; } };
//     using TfooLanguage = TLanguageTable<TfooTexts>;                    // a table: texts + language
//     using TfooLanguageLocalization = TLanguageLocalization<TfooTexts>; // the six and the choice
//
// A text left empty in a language's data is the English one: a set can be built before all its
// translations exist, and no window ever shows an empty caption for it.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "localization/app_localization.h"

namespace zevo {

// What the language switch needs of a set.
class TLanguageSetBase {
public:
    TLanguageSetBase() = default;
    TLanguageSetBase(const TLanguageSetBase&) = delete;
    TLanguageSetBase& operator=(const TLanguageSetBase&) = delete;
    virtual ~TLanguageSetBase() = default;
    virtual bool Select(uint8_t languageId, uint8_t subLanguageId) = 0;
};

class TLanguageSwitch;

// Keeps one language-update callback subscribed for as long as it lives.
class TLanguageSubscription {
public:
    TLanguageSubscription() = default;
    TLanguageSubscription(TLanguageSwitch* owner, uint64_t id) : FOwner(owner), FId(id) {}
    TLanguageSubscription(TLanguageSubscription&& other) noexcept : FOwner(other.FOwner), FId(other.FId)
    {
        other.FOwner = nullptr;
    }
    TLanguageSubscription& operator=(TLanguageSubscription&& other) noexcept;
    ~TLanguageSubscription() { Reset(); }
    void Reset();

private:
    TLanguageSwitch* FOwner = nullptr;
    uint64_t FId = 0;
};

// The interface language of the application: every registered set follows it, and every
// subscriber (a window's UpdateLanguage) is told after a switch. Must outlive its sets and
// subscriptions. Used on the UI thread only.
class TLanguageSwitch {
public:
    TLanguageSwitch() = default;
    TLanguageSwitch(const TLanguageSwitch&) = delete;
    TLanguageSwitch& operator=(const TLanguageSwitch&) = delete;

    uint8_t LanguageID() const { return FLanguageID; }
    // The language command: anything but 9 and 34 becomes 9. Selects the language in every set
    // first, then calls the subscribers, so each of them finds all sets already switched.
    // Returns the identifier now in use.
    uint8_t SetLanguage(int requested);

    // A registered set is switched to the current language at once.
    void Register(TLanguageSetBase& set);
    void Unregister(TLanguageSetBase& set);
    int RegisteredCount() const { return static_cast<int>(FSets.size()); }

    // Subscribers may subscribe or unsubscribe others (or themselves) while being called.
    [[nodiscard]] TLanguageSubscription Subscribe(std::function<void()> updateLanguage);

private:
    friend class TLanguageSubscription;
    void Unsubscribe(uint64_t id) { FSubscribers.erase(id); }

    uint8_t FLanguageID = lidEnglish;
    std::vector<TLanguageSetBase*> FSets;
    std::map<uint64_t, std::function<void()>> FSubscribers;
    uint64_t FNextId = 1;
};

// The application's language, which the built-in sets follow.
TLanguageSwitch& AppLanguage();

// One language's table of a unit.
template <class TTexts>
class TLanguageTable : public TAppLocalization, public TTexts {
public:
    TLanguageTable(uint8_t languageId, std::string name, uint8_t subLanguageId, const TTexts& texts)
        : TAppLocalization(languageId, std::move(name), subLanguageId), TTexts(texts)
    {
    }
};

// The six tables of a unit. A set given a switch registers with it for its whole life.
template <class TTexts>
class TLanguageLocalization : public TLanguageSetBase {
public:
    using TTable = TLanguageTable<TTexts>;
    struct TData {
        TTexts English, Russian, Ukrainian, German, Spanish, French;
    };

    explicit TLanguageLocalization(const TData& data, TLanguageSwitch* languageSwitch = nullptr)
        : FEnglish(Make(lidEnglish, "English", data.English, data.English)),
          FRussian(Make(lidRussian, "Russian", data.Russian, data.English)),
          FUkrainian(Make(lidUkrainian, "Ukrainian", data.Ukrainian, data.English)),
          FGerman(Make(lidGerman, "German", data.German, data.English)),
          FSpanish(Make(lidSpanish, "Spanish", data.Spanish, data.English)),
          FFrench(Make(lidFrench, "French", data.French, data.English)),
          FSwitch(languageSwitch)
    {
        for (TTable* table : {FEnglish.get(), FRussian.get(), FUkrainian.get(), FGerman.get(), FSpanish.get(),
                              FFrench.get()})
            FList.Add(table);
        if (FSwitch)
            FSwitch->Register(*this);
    }
    ~TLanguageLocalization() override
    {
        if (FSwitch)
            FSwitch->Unregister(*this);
    }

    bool Select(uint8_t languageId, uint8_t subLanguageId) override { return FList.Select(languageId, subLanguageId); }
    const TTable& Current() const { return static_cast<const TTable&>(*FList.Current()); }

    const TTable& English() const { return *FEnglish; }
    const TTable& Russian() const { return *FRussian; }
    const TTable& Ukrainian() const { return *FUkrainian; }
    const TTable& German() const { return *FGerman; }
    const TTable& Spanish() const { return *FSpanish; }
    const TTable& French() const { return *FFrench; }
    const TLocalizeList& List() const { return FList; }

private:
    static std::unique_ptr<TTable> Make(uint8_t languageId, const char* name, const TTexts& texts,
                                        const TTexts& english)
    {
        TTexts filled = texts;
        for (auto field : TTexts::Fields())
            if ((filled.*field).empty())
                filled.*field = english.*field;
        return std::make_unique<TTable>(languageId, name, 0, filled);
    }

    std::unique_ptr<TTable> FEnglish, FRussian, FUkrainian, FGerman, FSpanish, FFrench;
    TLocalizeList FList;
    TLanguageSwitch* FSwitch;
};

}  // namespace zevo
