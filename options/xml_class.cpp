#include "options/xml_class.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>
#include <utility>

#include "helper/helper.h"

namespace zevo {

namespace {

std::string_view TrimBlanks(std::string_view text)
{
    constexpr std::string_view kBlanks = " \t\r\n";
    const size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos)
        return {};
    const size_t last = text.find_last_not_of(kBlanks);
    return text.substr(first, last - first + 1);
}

bool EqualNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
               return lower(x) == lower(y);
           });
}

}  // namespace

std::optional<int64_t> XMLTextToInteger(std::string_view text)
{
    text = TrimBlanks(text);
    // from_chars takes a '-' but no '+'; one sign of either kind, never two.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (text.empty() || text.front() == '-' || text.front() == '+')
            return std::nullopt;
    }
    int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
    if (error != std::errc{} || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::optional<bool> XMLTextToBoolean(std::string_view text)
{
    text = TrimBlanks(text);
    if (EqualNoCase(text, "true"))
        return true;
    if (EqualNoCase(text, "false"))
        return false;
    if (const std::optional<int64_t> integer = XMLTextToInteger(text))
        return *integer != 0;
    try {
        return TextToFloatStrict(text) != 0.0;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::string XMLBooleanText(bool value) { return value ? "True" : "False"; }

std::string XMLFloatText(double value)
{
    // Not-a-number and infinities have no decimal text that reads back; the file gets 0, which is
    // also what reading a non-number would give.
    if (!std::isfinite(value))
        value = 0.0;
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

double XMLTextToFloat(std::string_view text) { return TextToFloat(text); }

const TXMLPropertyTable& TXMLClass::Properties() const
{
    static const TXMLPropertyTable none;
    return none;
}

void TXMLClass::Assign(const TXMLClass& source)
{
    if (&source == this)
        return;
    const TXMLPropertyTable& from = source.Properties();
    const TXMLPropertyTable& to = Properties();
    const size_t count = std::min(from.size(), to.size());
    for (size_t i = 0; i < count; ++i) {
        if (from[i].Kind != to[i].Kind)
            continue;
        if (from[i].Kind == TXMLPropertyKind::pkObject) {
            TXMLClass* sourceObject = from[i].GetObject(source);
            TXMLClass* targetObject = to[i].GetObject(*this);
            if (sourceObject && targetObject)
                targetObject->Assign(*sourceObject);
        } else {
            to[i].SetText(*this, from[i].GetText(source));
        }
    }
}

TXMLClass* TXMLClassList::Append(std::unique_ptr<TXMLClass> item)
{
    if (!item)
        return nullptr;
    FItems.push_back(std::move(item));
    return FItems.back().get();
}

TXMLClass* TXMLClassList::Add() { return Append(CreateItem()); }

void TXMLClassList::Delete(int index)
{
    if (index >= 0 && index < Count())
        FItems.erase(FItems.begin() + index);
}

void TXMLClassList::Remove(const TXMLClass* item)
{
    const auto it = std::find_if(FItems.begin(), FItems.end(), [item](const auto& p) { return p.get() == item; });
    if (it != FItems.end())
        FItems.erase(it);
}

TXMLClass* TXMLClassList::Items(int index) const
{
    return (index >= 0 && index < Count()) ? FItems[static_cast<size_t>(index)].get() : nullptr;
}

void TXMLClassList::Exchange(int i, int j)
{
    if (i >= 0 && i < Count() && j >= 0 && j < Count())
        std::swap(FItems[static_cast<size_t>(i)], FItems[static_cast<size_t>(j)]);
}

void TXMLClassList::Assign(const TXMLClass& source)
{
    if (&source == this)
        return;
    const auto* list = dynamic_cast<const TXMLClassList*>(&source);
    if (!list) {
        TXMLClass::Assign(source);
        return;
    }
    Clear();
    for (int i = 0; i < list->Count(); ++i)
        if (TXMLClass* item = Add())
            item->Assign(*list->Items(i));
}

TXMLClass* TXMLClassListExt::AddByName(std::string_view className) { return Append(CreateItemByName(className)); }

void TXMLClassListExt::Assign(const TXMLClass& source)
{
    if (&source == this)
        return;
    const auto* list = dynamic_cast<const TXMLClassList*>(&source);
    if (!list) {
        TXMLClass::Assign(source);
        return;
    }
    Clear();
    for (int i = 0; i < list->Count(); ++i) {
        const TXMLClass* from = list->Items(i);
        if (TXMLClass* item = AddByName(from->ClassName()))
            item->Assign(*from);
    }
}

}  // namespace zevo
