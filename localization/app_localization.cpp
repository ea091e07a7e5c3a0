#include "localization/app_localization.h"

#include <algorithm>

namespace zevo {

void TLocalizeList::Add(TAppLocalization* table)
{
    if (!table)
        return;
    FItems.push_back(table);
    if (!FCurrent)
        FCurrent = table;
}

bool TLocalizeList::Select(uint8_t languageId, uint8_t subLanguageId)
{
    const auto it = std::find_if(FItems.begin(), FItems.end(), [&](const TAppLocalization* table) {
        return table->LanguageId() == languageId && table->SubLanguageId() == subLanguageId;
    });
    if (it == FItems.end())
        return false;
    FCurrent = *it;
    return true;
}

TAppLocalization* TLocalizeList::Items(int index) const
{
    return (index >= 0 && index < Count()) ? FItems[static_cast<size_t>(index)] : nullptr;
}

}  // namespace zevo
