/*
 * Implements the switch that carries the application language to registered sets and then to
 * subscribed callbacks. It also implements the handle that removes its callback when destroyed,
 * reset or overwritten.
 */
#include "localization/language_set.h"

#include <algorithm>
#include <vector>

namespace zevo {

// Drops this handle's own subscription first, then takes the other's and clears the source, so
// only one handle ever ends that subscription.
TLanguageSubscription& TLanguageSubscription::operator=(TLanguageSubscription&& other) noexcept
{
    if (this != &other) {
        Reset();
        FOwner = other.FOwner;
        FId = other.FId;
        other.FOwner = nullptr;
    }
    return *this;
}

void TLanguageSubscription::Reset()
{
    if (FOwner)
        FOwner->Unsubscribe(FId);
    FOwner = nullptr;
}

uint8_t TLanguageSwitch::SetLanguage(int requested)
{
    FLanguageID = AcceptedLanguageID(requested);
    for (TLanguageSetBase* set : FSets)
        set->Select(FLanguageID, 0);
    // Walk a snapshot of the identifiers and call a copy: a window may close (and unsubscribe)
    // or open (and subscribe) from inside its own update.
    std::vector<uint64_t> ids;
    ids.reserve(FSubscribers.size());
    for (const auto& entry : FSubscribers)
        ids.push_back(entry.first);
    // An id erased by an earlier callback is skipped. Ids added during the walk are not in the
    // snapshot and are not called this time.
    for (uint64_t id : ids) {
        const auto it = FSubscribers.find(id);
        if (it == FSubscribers.end())
            continue;
        const std::function<void()> update = it->second;
        if (update)
            update();
    }
    return FLanguageID;
}

void TLanguageSwitch::Register(TLanguageSetBase& set)
{
    // A repeated registration adds no duplicate entry, but the set is still reselected.
    if (std::find(FSets.begin(), FSets.end(), &set) == FSets.end())
        FSets.push_back(&set);
    set.Select(FLanguageID, 0);
}

void TLanguageSwitch::Unregister(TLanguageSetBase& set) { std::erase(FSets, &set); }

TLanguageSubscription TLanguageSwitch::Subscribe(std::function<void()> updateLanguage)
{
    // Ids count up from 1 and are never reused, so a stale handle cannot remove a newer callback.
    const uint64_t id = FNextId++;
    FSubscribers.emplace(id, std::move(updateLanguage));
    return TLanguageSubscription(this, id);
}

TLanguageSwitch& AppLanguage()
{
    static TLanguageSwitch instance;
    return instance;
}

}  // namespace zevo
