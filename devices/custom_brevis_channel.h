#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "devices/brevis_module.h"
#include "devices/parameter_view.h"
#include "devices/range_catalogue.h"
#include "protocol/brevis_channel.h"
#include "protocol/buffer.h"
#include "protocol/tarkal_module.h"

namespace zevo {

// Modules refuse accuracy and range-list writes unless this word sits in property 15 of the
// channel's object first.
inline constexpr int32_t kWriteEnableKey = 0x3C5E91A7;

// What a range-list write reports when the key or a cursor write fails; the members differ.
struct TRangeListTexts {
    const char* KeyFailure;
    const char* IndexFailure;
};

// The application-side image of one analog protocol object: cached settings, read and written one
// property at a time. ReadParameters/WriteParameters take a selector (14 = all) and return the
// failure text of the first parameter that failed, "" on success. The members of the family
// bring their own ReadParameters/WriteParameters; like the rest of the family these are not
// virtual, so call them through the channel's own type.
class TCustomBrevisChannel : public TModuleObject {
public:
    TCustomBrevisChannel(TBrevisModule& owner, uint8_t objectNumber, int index);
    ~TCustomBrevisChannel() override;

    std::string ReadParameters(uint8_t selector);
    std::string WriteParameters(uint8_t selector);

    // Picture of the channel's result: the current range's picture when normalized, else "0.00".
    std::string DisplayFormat() const;

    // Name, value text and unit of every cached parameter; ranges by their English names.
    std::vector<TParameterView> Describe() const;

    TTarkalChannel& Channel() { return *FChannel; }
    const TTarkalChannel& Channel() const { return *FChannel; }
    TRangeList& RangeList() { return *FRangeList; }
    const TRangeList& RangeList() const { return *FRangeList; }

    // Byte order the caller wants for the next value read; callers put boNAN back afterwards.
    TByteOrder RequestByteOrder = TByteOrder::bo3210x10;
    bool NormalizingStatus = false;
    uint16_t CurrentRange = 0;
    uint8_t RangeCount = 0;
    uint8_t Accuracy = 0;
    uint8_t CommandCode = 0;
    uint8_t CommandStatus = 0;

protected:
    // One property exchange each; the value is taken only when the exchange succeeded.
    bool ReadIntegerValue(uint16_t property, int32_t& value);
    bool ReadFloatValue(uint16_t property, float& value);
    bool WriteIntegerValue(uint16_t property, int32_t value);
    bool WriteFloatValue(uint16_t property, float value);
    bool WriteWriteEnableKey() { return WriteIntegerValue(kKeyProperty, kWriteEnableKey); }

    // The same exchanges as steps of a selector table: "" on success, otherwise the failure text.
    template <typename T>
    std::string ReadIntegerInto(uint16_t property, T& field, const char* failure)
    {
        int32_t value = 0;
        if (!ReadIntegerValue(property, value)) return failure;
        field = static_cast<T>(value);
        return {};
    }
    std::string ReadFloatInto(uint16_t property, float& field, const char* failure);
    bool ReadValue(uint16_t property, int32_t& value) { return ReadIntegerValue(property, value); }
    bool ReadValue(uint16_t property, float& value) { return ReadFloatValue(property, value); }
    bool WriteValue(uint16_t property, int32_t value) { return WriteIntegerValue(property, value); }
    bool WriteValue(uint16_t property, float value) { return WriteFloatValue(property, value); }

    // Lists behind a rewind property: writing 0 to it starts over, and every access of the element
    // property moves on to the next element. A reversed list travels last element first. A read
    // takes the list only when every element arrived.
    template <typename T, size_t N>
    std::string ReadCursorList(uint16_t rewindProperty, uint16_t elementProperty, std::array<T, N>& values,
                               const char* failure, bool reversed = false)
    {
        std::array<T, N> read{};
        if (!WriteIntegerValue(rewindProperty, 0)) return failure;
        for (size_t i = 0; i < N; ++i)
            if (!ReadValue(elementProperty, read[reversed ? N - 1 - i : i])) return failure;
        values = read;
        return {};
    }
    template <typename T, size_t N>
    std::string WriteCursorList(uint16_t rewindProperty, uint16_t elementProperty, const std::array<T, N>& values,
                                const char* failure, bool reversed = false)
    {
        if (!WriteIntegerValue(rewindProperty, 0)) return failure;
        for (size_t i = 0; i < N; ++i)
            if (!WriteValue(elementProperty, values[reversed ? N - 1 - i : i])) return failure;
        return {};
    }
    // One parameter of the channel's settings. A setting written twice leaves the module as written
    // once, so by default it goes out again when its reply came back damaged; a step that makes the
    // module act (a command, a reset, a correction) says wkAction and is sent once.
    std::string WriteInteger(uint16_t property, int32_t value, const char* failure,
                             TWriteKind kind = TWriteKind::wkSet);
    std::string WriteFloat(uint16_t property, float value, const char* failure, TWriteKind kind = TWriteKind::wkSet);

    // One parameter of a selector table. Run performs its exchanges and returns the failure text.
    struct TParameterStep {
        uint8_t Selector;
        bool InAll;
        std::function<std::string()> Run;
    };
    // Runs the step of the selector, or every InAll step in table order for allSelector, stopping
    // at the first failure. ExchangeOk is cleared at the start, set after each successful step and
    // cleared again by a failing one.
    std::string RunSteps(const std::vector<TParameterStep>& steps, uint8_t selector, uint8_t allSelector);
    // RunSteps for a read: an exception ends it with "Channel data reading error!".
    std::string RunReadSteps(const std::vector<TParameterStep>& steps, uint8_t selector, uint8_t allSelector);
    // RunSteps for a write: sets Modified first; an exception ends it with the text so far.
    std::string RunWriteSteps(const std::vector<TParameterStep>& steps, uint8_t selector, uint8_t allSelector);

    // Range-list transfer over the cursor property: items lists the items of each range that travel.
    std::string ReadRangeList(std::initializer_list<int> items);
    // Updates the given items of the ranges already in the list (as many as the module reports).
    std::string ReadRangeItems(std::initializer_list<int> items);
    std::string WriteRangeList(std::initializer_list<int> items, const TRangeListTexts& texts);

    // Setter-style access of the channels without selectors. ExchangeOk takes the exchange's
    // success; a read caches the value only when it arrived, a write caches it only when it
    // landed. A successful write sets Modified and a failed one leaves it alone: the settings
    // written before still wait for a save to flash.
    template <typename T>
    bool ReadSetting(uint16_t property, T& field)
    {
        bool ok = false;
        try {
            if constexpr (std::is_same_v<T, float>) {
                ok = ReadFloatValue(property, field);
            } else {
                int32_t value = 0;
                ok = ReadIntegerValue(property, value);
                if (ok) field = static_cast<T>(value);
            }
        } catch (const std::exception&) {
            ok = false;
        }
        FOwner.ExchangeOk = ok;
        return ok;
    }
    template <typename T>
    bool WriteSetting(uint16_t property, T value, T& field)
    {
        if (!WriteCommand(property, value)) return false;
        field = value;
        return true;
    }
    template <typename T>
    bool WriteCommand(uint16_t property, T value)
    {
        bool ok = false;
        try {
            if constexpr (std::is_same_v<T, float>)
                ok = WriteFloatValue(property, value);
            else
                ok = WriteIntegerValue(property, static_cast<int32_t>(value));
        } catch (const std::exception&) {
            ok = false;
        }
        FOwner.ExchangeOk = ok;
        if (ok) FOwner.Modified = true;
        return ok;
    }

    void DescribeBase(std::vector<TParameterView>& views, bool withNormalizing) const;

    static constexpr uint16_t kKeyProperty = 15;

private:
    bool ReadRangeItem(int range, int item, TRangeRec& record, std::string& failure);

    std::unique_ptr<TTarkalChannel> FChannel;
    std::unique_ptr<TRangeList> FRangeList;
};

// Texts of the parameter views, shared by the family.
std::string RangeCodeText(int16_t code);
std::string FloatViewText(float value);

}  // namespace zevo
