#pragma once
#include <concepts>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "helper/helper.h"

namespace zevo {

class TXMLClass;

enum class TXMLPropertyKind : uint8_t { pkInteger, pkBoolean, pkFloat, pkString, pkObject };

// One published property of an option class. The serializer and Assign know nothing about the
// classes beyond these entries: scalars travel as their file text, objects as the object itself.
struct TXMLProperty {
    std::string Name;
    TXMLPropertyKind Kind = TXMLPropertyKind::pkInteger;
    // Scalars: the value as the file writes it.
    std::function<std::string(const TXMLClass&)> GetText;
    // Scalars: converts the file text and stores it through the class's setter (so its rules
    // apply); false when the text is not a value of the property's kind.
    std::function<bool(TXMLClass&, std::string_view)> SetText;
    // Objects: the held object, nullptr when there is none.
    std::function<TXMLClass*(const TXMLClass&)> GetObject;
};
using TXMLPropertyTable = std::vector<TXMLProperty>;

// File texts of the scalar kinds. Numbers never depend on the process locale.
std::optional<int64_t> XMLTextToInteger(std::string_view text);
// "True"/"False" in any case, or a number (0 is false, any other number true).
std::optional<bool> XMLTextToBoolean(std::string_view text);
std::string XMLBooleanText(bool value);
// The shortest text that reads back to the same double.
std::string XMLFloatText(double value);
// A text that is not a number gives 0.
double XMLTextToFloat(std::string_view text);

// Base of every option class. Concrete classes call their own Reset at the end of their
// constructor: a virtual call from this constructor would not reach them.
class TXMLClass {
public:
    explicit TXMLClass(TXMLClass* owner = nullptr) : FOwner(owner) {}
    TXMLClass(const TXMLClass&) = delete;
    TXMLClass& operator=(const TXMLClass&) = delete;
    virtual ~TXMLClass() = default;

    TXMLClass* Owner() const { return FOwner; }

    // The element name of an item in a TXMLClassListExt.
    virtual std::string_view ClassName() const { return "TXMLClass"; }
    // Published properties in declaration order, which is also the element order in the file.
    virtual const TXMLPropertyTable& Properties() const;
    // This object's defaults; classes that own sub-objects reset them too.
    virtual void Reset() {}
    // Copies the published values of source, position by position; a pair of properties whose
    // kinds differ is skipped, and only the positions both layouts have are copied.
    virtual void Assign(const TXMLClass& source);

private:
    TXMLClass* FOwner;
};

// An option object holding an owned list of option objects.
class TXMLClassList : public TXMLClass {
public:
    using TXMLClass::TXMLClass;

    std::string_view ClassName() const override { return "TXMLClassList"; }
    // A new item, not yet in the list; nullptr when this list cannot make items.
    virtual std::unique_ptr<TXMLClass> CreateItem() { return nullptr; }

    // Appends a CreateItem; nullptr (and nothing appended) when no item could be made.
    TXMLClass* Add();
    void Clear() { FItems.clear(); }
    // Index look-ups outside the list do nothing or give nullptr.
    void Delete(int index);
    // Removes and destroys item when it is one of ours; anything else is left alone.
    void Remove(const TXMLClass* item);
    int Count() const { return static_cast<int>(FItems.size()); }
    TXMLClass* Items(int index) const;
    void Exchange(int i, int j);

    void Reset() override { Clear(); }
    void Assign(const TXMLClass& source) override;

protected:
    TXMLClass* Append(std::unique_ptr<TXMLClass> item);

private:
    std::vector<std::unique_ptr<TXMLClass>> FItems;
};

// A list whose items may be of different classes; in the file each item is named by its class.
class TXMLClassListExt : public TXMLClassList {
public:
    using TXMLClassList::TXMLClassList;

    std::string_view ClassName() const override { return "TXMLClassListExt"; }
    virtual std::unique_ptr<TXMLClass> CreateItemByName(std::string_view className)
    {
        (void)className;
        return nullptr;
    }
    TXMLClass* AddByName(std::string_view className);

    // Items are re-created by their class names, so a mixed list copies whole.
    void Assign(const TXMLClass& source) override;
};

// Property table entries built from a class's getter and setter.

template <class C, std::integral V>
    requires(!std::same_as<V, bool>)
TXMLProperty IntegerProperty(std::string_view name, V (C::*get)() const, void (C::*set)(V))
{
    TXMLProperty p;
    p.Name = std::string(name);
    p.Kind = TXMLPropertyKind::pkInteger;
    p.GetText = [get](const TXMLClass& object) {
        return IntToStr((static_cast<const C&>(object).*get)());
    };
    // A number the property's type cannot hold is as wrong as a word: storing it truncated
    // would put a value into the settings that nobody wrote.
    p.SetText = [set](TXMLClass& object, std::string_view text) {
        const std::optional<int64_t> value = XMLTextToInteger(text);
        if (!value || *value < static_cast<int64_t>(std::numeric_limits<V>::min()) ||
            *value > static_cast<int64_t>(std::numeric_limits<V>::max()))
            return false;
        (static_cast<C&>(object).*set)(static_cast<V>(*value));
        return true;
    };
    return p;
}

template <class C>
TXMLProperty BooleanProperty(std::string_view name, bool (C::*get)() const, void (C::*set)(bool))
{
    TXMLProperty p;
    p.Name = std::string(name);
    p.Kind = TXMLPropertyKind::pkBoolean;
    p.GetText = [get](const TXMLClass& object) { return XMLBooleanText((static_cast<const C&>(object).*get)()); };
    p.SetText = [set](TXMLClass& object, std::string_view text) {
        const std::optional<bool> value = XMLTextToBoolean(text);
        if (!value)
            return false;
        (static_cast<C&>(object).*set)(*value);
        return true;
    };
    return p;
}

template <class C>
TXMLProperty FloatProperty(std::string_view name, double (C::*get)() const, void (C::*set)(double))
{
    TXMLProperty p;
    p.Name = std::string(name);
    p.Kind = TXMLPropertyKind::pkFloat;
    p.GetText = [get](const TXMLClass& object) { return XMLFloatText((static_cast<const C&>(object).*get)()); };
    p.SetText = [set](TXMLClass& object, std::string_view text) {
        (static_cast<C&>(object).*set)(XMLTextToFloat(text));
        return true;
    };
    return p;
}

template <class C>
TXMLProperty StringProperty(std::string_view name, const std::string& (C::*get)() const,
                            void (C::*set)(const std::string&))
{
    TXMLProperty p;
    p.Name = std::string(name);
    p.Kind = TXMLPropertyKind::pkString;
    p.GetText = [get](const TXMLClass& object) { return (static_cast<const C&>(object).*get)(); };
    p.SetText = [set](TXMLClass& object, std::string_view text) {
        (static_cast<C&>(object).*set)(std::string(text));
        return true;
    };
    return p;
}

template <class C, class O>
TXMLProperty ObjectProperty(std::string_view name, O* (C::*get)() const)
{
    TXMLProperty p;
    p.Name = std::string(name);
    p.Kind = TXMLPropertyKind::pkObject;
    p.GetObject = [get](const TXMLClass& object) -> TXMLClass* { return (static_cast<const C&>(object).*get)(); };
    return p;
}

}  // namespace zevo
