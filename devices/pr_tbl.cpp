/*
 * Builds the per-language cache of range texts. Fill walks the range catalogue in its own order,
 * cuts each name, kind name and unit with Utf8Left, and appends the records to the first store.
 * The look-ups by code then search that store linearly. Until Fill has run, every look-up finds
 * nothing and returns an empty or default result.
 */
#include "devices/pr_tbl.h"

namespace zevo {

std::string Utf8Left(std::string_view text, size_t maxChars)
{
    size_t chars = 0;
    size_t i = 0;
    while (i < text.size()) {
        // Continuation bytes (10xxxxxx) belong to the character before them.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            // The check comes at a lead byte, before it is counted, so the cut falls just before
            // the first character past maxChars and keeps the continuation bytes of the last kept
            // character; with "Опір" and maxChars 2 the loop stops at byte 4 and keeps "Оп".
            if (chars == maxChars)
                break;
            ++chars;
        }
        ++i;
    }
    return std::string(text.substr(0, i));
}

const TPrRec* TPrStore::Items(int index) const
{
    return index >= 0 && index < Count() ? &FItems[static_cast<size_t>(index)] : nullptr;
}

const TPrRec* TPrStore::ByCode(int code) const
{
    for (const TPrRec& rec : FItems)
        if (rec.Code == code)
            return &rec;
    return nullptr;
}

void TPrTbl::Fill(TLanguageId language)
{
    for (TPrStore& store : FStores)
        store.Clear();
    FLanguage = language;
    for (int i = 0; i < RangeCount(); ++i) {
        const int16_t code = RangeCodeByIndex(i);
        TPrRec rec;
        rec.Name = Utf8Left(RangeName(code, language), TPrRec::NameLength);
        rec.Code = code;
        rec.LongName = Utf8Left(RangeKindName(code, language), TPrRec::NameLength);
        rec.LowerLimit = static_cast<float>(RangeLowerLimit(code));
        rec.UpperLimit = static_cast<float>(RangeUpperLimit(code));
        rec.Unit = Utf8Left(RangeUnit(code, language), TPrRec::UnitLength);
        FStores[0].Add(std::move(rec));
    }
}

const TPrStore* TPrTbl::Stores(int index) const
{
    return index >= 0 && index < StoreCount ? &FStores[index] : nullptr;
}

std::string TPrTbl::NameByCode(int code) const
{
    const TPrRec* rec = FStores[0].ByCode(code);
    return rec ? rec->Name : std::string();
}

std::string TPrTbl::LongNameByCode(int code) const
{
    const TPrRec* rec = FStores[0].ByCode(code);
    return rec ? rec->LongName : std::string();
}

bool TPrTbl::IsNameOf(std::string_view text, int code) const
{
    const TPrRec* rec = FStores[0].ByCode(code);
    return rec && rec->Name == text;
}

bool TPrTbl::CopyRec(int code, TPrRec& rec) const
{
    // Reset first so that a caller sees a default record, and not what rec held before, when the
    // code is missing.
    rec = TPrRec{};
    const TPrRec* found = FStores[0].ByCode(code);
    if (!found)
        return false;
    rec = *found;
    return true;
}

}  // namespace zevo
