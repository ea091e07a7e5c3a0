/*
 * Test option classes for the XML serializer. The root has string and float properties, two list
 * objects, and an object property whose getter returns null. One item class has string, float,
 * boolean and uint8_t properties, and another has a signed 16-bit count. One list creates only the
 * first item kind; a mixed list creates items by class name, including further mixed lists. Each
 * class names its properties in a static table of name, getter and setter, and sets its defaults
 * in Reset, which its constructor calls.
 */
#pragma once
// A small option tree that uses every kind the serializer knows: strings, floats, booleans, narrow
// integers, an object that is absent, a plain list and a mixed list whose items may be mixed lists
// again (so a document can nest as deep as it likes).
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "options/xml_class.h"

namespace zevo::testing {

class TSampleItem : public TXMLClass {
public:
    // Qualified call, so the constructor runs this class's Reset directly rather than through
    // virtual dispatch.
    explicit TSampleItem(TXMLClass* owner = nullptr) : TXMLClass(owner) { TSampleItem::Reset(); }
    std::string_view ClassName() const override { return "TSampleItem"; }
    const TXMLPropertyTable& Properties() const override
    {
        using T = TSampleItem;
        // Built on the first call and shared by all instances; its entries hold member-function
        // pointers, so one table serves any object of the class.
        static const TXMLPropertyTable table = {
            StringProperty("Name", &T::Name, &T::SetName),
            FloatProperty("Weight", &T::Weight, &T::SetWeight),
            BooleanProperty("Enabled", &T::Enabled, &T::SetEnabled),
            IntegerProperty("Code", &T::Code, &T::SetCode),
        };
        return table;
    }
    void Reset() override
    {
        // Defaults differ from the fields' zero initialisers (e.g. Code 7, not 0), so a Reset
        // object is told apart from an untouched one.
        FName = "item";
        FWeight = 1.5;
        FEnabled = false;
        FCode = 7;
    }
    const std::string& Name() const { return FName; }
    void SetName(const std::string& value) { FName = value; }
    double Weight() const { return FWeight; }
    void SetWeight(double value) { FWeight = value; }
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool value) { FEnabled = value; }
    uint8_t Code() const { return FCode; }
    void SetCode(uint8_t value) { FCode = value; }

private:
    std::string FName;
    double FWeight = 0;
    bool FEnabled = false;
    // Narrow integer: only 0 to 255 fit.
    uint8_t FCode = 0;
};

class TSampleOtherItem : public TXMLClass {
public:
    explicit TSampleOtherItem(TXMLClass* owner = nullptr) : TXMLClass(owner) { TSampleOtherItem::Reset(); }
    std::string_view ClassName() const override { return "TSampleOtherItem"; }
    const TXMLPropertyTable& Properties() const override
    {
        using T = TSampleOtherItem;
        static const TXMLPropertyTable table = {IntegerProperty("Count", &T::Count, &T::SetCount)};
        return table;
    }
    // A negative default, inside the int16_t range.
    void Reset() override { FCount = -3; }
    int16_t Count() const { return FCount; }
    void SetCount(int16_t value) { FCount = value; }

private:
    int16_t FCount = 0;
};

class TSampleList : public TXMLClassList {
public:
    using TXMLClassList::TXMLClassList;
    std::string_view ClassName() const override { return "TSampleList"; }
    // Items are created with the list as owner, and are always TSampleItem.
    std::unique_ptr<TXMLClass> CreateItem() override { return std::make_unique<TSampleItem>(this); }
};

class TSampleMixedList : public TXMLClassListExt {
public:
    using TXMLClassListExt::TXMLClassListExt;
    std::string_view ClassName() const override { return "TSampleMixedList"; }
    // Unknown names give nullptr. Because a mixed list can create another mixed list, nesting has
    // no fixed depth.
    std::unique_ptr<TXMLClass> CreateItemByName(std::string_view className) override
    {
        if (className == "TSampleItem")
            return std::make_unique<TSampleItem>(this);
        if (className == "TSampleOtherItem")
            return std::make_unique<TSampleOtherItem>(this);
        if (className == "TSampleMixedList")
            return std::make_unique<TSampleMixedList>(this);
        return nullptr;
    }
};

class TSampleRoot : public TXMLClass {
public:
    // Both lists are created in the initialiser list, before the body's Reset calls into them;
    // creating them later would leave Reset with null pointers.
    explicit TSampleRoot(TXMLClass* owner = nullptr)
        : TXMLClass(owner), FItems(std::make_unique<TSampleList>(this)), FMixed(std::make_unique<TSampleMixedList>(this))
    {
        TSampleRoot::Reset();
    }
    std::string_view ClassName() const override { return "TSampleRoot"; }
    const TXMLPropertyTable& Properties() const override
    {
        using T = TSampleRoot;
        static const TXMLPropertyTable table = {
            StringProperty("Title", &T::Title, &T::SetTitle),
            FloatProperty("Ratio", &T::Ratio, &T::SetRatio),
            ObjectProperty("Items", &T::Items),
            ObjectProperty("Mixed", &T::Mixed),
            ObjectProperty("Absent", &T::Absent),
        };
        return table;
    }
    void Reset() override
    {
        FTitle = "sample";
        FRatio = 0.25;
        // Each list is reset through its own Reset.
        FItems->Reset();
        FMixed->Reset();
    }
    const std::string& Title() const { return FTitle; }
    void SetTitle(const std::string& value) { FTitle = value; }
    double Ratio() const { return FRatio; }
    void SetRatio(double value) { FRatio = value; }
    TSampleList* Items() const { return FItems.get(); }
    TSampleMixedList* Mixed() const { return FMixed.get(); }
    // Always null.
    TSampleItem* Absent() const { return nullptr; }

private:
    std::string FTitle;
    double FRatio = 0;
    std::unique_ptr<TSampleList> FItems;
    std::unique_ptr<TSampleMixedList> FMixed;
};

}  // namespace zevo::testing
