/*
 * Talks to the UMMC header and data blocks through two general Modbus channels on the module's
 * protocol. FHeader stays at HeaderStart, while FData starts at DefaultDataStart with both orders
 * 0 until ReadHeader succeeds, moves it to the header's start register and applies the options'
 * orders. ReadData fills a buffer that the Take methods drain in order, and FRemaining counts the
 * registers still unread. WriteValue and the header writes send at once. Every exchange passes its
 * result through Done, which copies it into the owner's ExchangeOk.
 */
#include "devices/ummc_channel.h"

#include <cmath>
#include <limits>
#include <stdexcept>

#include "helper/helper.h"

namespace zevo {

TUMMCChannel::TUMMCChannel(TBrevisModule& owner, uint8_t objectNumber, int index)
    : TModuleObject(owner, objectNumber, index),
      FHeader(std::make_unique<TGeneralModbusChannel>()),
      FData(std::make_unique<TGeneralModbusChannel>())
{
    FName.fill(' ');
    for (TGeneralModbusChannel* channel : {FHeader.get(), FData.get()}) {
        channel->Module = &owner.Protocol();
        // Both channels start with orders 0; ApplyOptions later changes only FData's orders.
        channel->WordOrder = 0;
        channel->DWordOrder = 0;
    }
    FHeader->SetStartRegister(HeaderStart);
    FData->SetStartRegister(DefaultDataStart);
}

bool TUMMCChannel::Done(bool ok)
{
    FOwner.ExchangeOk = ok;
    return ok;
}

void TUMMCChannel::ApplyOptions(uint8_t options)
{
    // Options 6 (binary 110) give word order 1 and double-word order 2.
    FData->WordOrder = static_cast<uint8_t>((options >> 2) & 0x01);
    FData->DWordOrder = static_cast<uint8_t>(options & 0x03);
}

uint32_t TUMMCChannel::OptionsFromOrders(uint16_t wordOrderIndex, uint16_t dwordOrderIndex)
{
    // Word order 1 with double-word order 2 gives (4 AND 7) OR 2 = 6, which ApplyOptions maps back
    // to orders 1 and 2.
    return ((wordOrderIndex * 4u) & 7u) | (dwordOrderIndex & 3u) | ((wordOrderIndex / 256u) * 1024u);
}

bool TUMMCChannel::ReadHeader()
{
    FHeader->SetRegisterOffset(0);
    FStatus = FHeader->ReadRegisters(HeaderRegisters);
    // On failure nothing is taken in: the old header values, FData's start and FRemaining stay as
    // they were.
    if (!FStatus) return Done(false);
    const uint16_t dataStart = FHeader->TakeWord();
    FHeaderByte1 = static_cast<uint8_t>(FHeader->TakeWord());
    FHeaderByte2 = static_cast<uint8_t>(FHeader->TakeWord());
    FHeaderByte3 = static_cast<uint8_t>(FHeader->TakeWord());
    // The options double word fills offsets 4-5, and only its low byte is kept.
    FOptions = static_cast<uint8_t>(FHeader->TakeDWord());
    ApplyOptions(FOptions);
    FHeaderByte6 = static_cast<uint8_t>(FHeader->TakeWord());
    FHeaderByte7 = static_cast<uint8_t>(FHeader->TakeWord());
    // Steps of four over 12 characters read three double words, offsets 8-13.
    for (size_t i = 0; i < NameLength; i += 4) {
        const uint32_t chars = FHeader->TakeDWord();
        for (size_t j = 0; j < 4; ++j) FName[i + j] = static_cast<char>(chars >> (24 - 8 * j) & 0xFF);
    }
    FNameTailByte = static_cast<uint8_t>(FHeader->TakeWord());
    // A new start register also drops whatever data was still pending.
    FData->SetStartRegister(dataStart);
    FRemaining = 0;
    return Done(true);
}

bool TUMMCChannel::WriteHeaderWord(uint8_t offset, uint16_t value)
{
    FHeader->SetRegisterOffset(offset);
    FHeader->BeginWrite();
    return Done(FHeader->AddWord(value) && FHeader->SendWrite());
}

bool TUMMCChannel::WriteOptions(uint8_t options)
{
    FHeader->SetRegisterOffset(4);
    FHeader->BeginWrite();
    // FOptions and the data orders change only after the write is sent successfully.
    if (!Done(FHeader->AddDWord(options) && FHeader->SendWrite())) return false;
    FOptions = options;
    ApplyOptions(options);
    return true;
}

bool TUMMCChannel::WriteHeaderByte1(uint8_t value)
{
    if (!WriteHeaderWord(1, value)) return false;
    FHeaderByte1 = value;
    return true;
}

bool TUMMCChannel::WriteHeaderByte2(uint8_t value)
{
    if (!WriteHeaderWord(2, value)) return false;
    FHeaderByte2 = value;
    return true;
}

bool TUMMCChannel::WriteRegister15(uint8_t value)
{
    if (!WriteHeaderWord(15, value)) return false;
    FRegister15Byte = value;
    return true;
}

bool TUMMCChannel::ReadData(uint8_t registerOffset, uint8_t count)
{
    FData->SetRegisterOffset(registerOffset);
    const bool ok = FData->ReadRegisters(count);
    // Reading 3 registers lets one TakeFloat use 2 of them; a second TakeFloat then returns 0,
    // while TakeUInt16 still gets the last register.
    FRemaining = ok ? count : 0;
    return Done(ok);
}

int16_t TUMMCChannel::TakeInt16() { return static_cast<int16_t>(TakeUInt16()); }

uint16_t TUMMCChannel::TakeUInt16()
{
    if (FRemaining < 1) return 0;
    FRemaining -= 1;
    return FData->TakeWord();
}

int32_t TUMMCChannel::TakeInt32() { return static_cast<int32_t>(TakeUInt32()); }

uint32_t TUMMCChannel::TakeUInt32()
{
    if (FRemaining < 2) return 0;
    FRemaining -= 2;
    return FData->TakeDWord();
}

float TUMMCChannel::TakeFloat()
{
    if (FRemaining < 2) return 0;
    FRemaining -= 2;
    return FData->TakeFloat();
}

namespace {

// Integer text as the helper reads it (decimal, or hex after "0x" or "$"); false for anything else.
bool ParseInteger(std::string_view text, int64_t& value)
{
    value = StrToInt64Def(text, 0);
    // Two defaults tell a real 0 from a rejected text: "0" gives 0 on both calls, while a text the
    // helper rejects gives back each default, 0 and then 1.
    return value != 0 || StrToInt64Def(text, 1) != 1;
}

bool Fits(int64_t v, TUMMCValueType type)
{
    switch (type) {
        case TUMMCValueType::uvtInt16:
            return v >= std::numeric_limits<int16_t>::min() && v <= std::numeric_limits<int16_t>::max();
        case TUMMCValueType::uvtUInt16: return v >= 0 && v <= std::numeric_limits<uint16_t>::max();
        case TUMMCValueType::uvtInt32:
            return v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max();
        case TUMMCValueType::uvtUInt32: return v >= 0 && v <= std::numeric_limits<uint32_t>::max();
        default: return false;
    }
}

}  // namespace

bool TUMMCChannel::WriteValue(uint8_t registerOffset, std::string_view text, TUMMCValueType type)
{
    // The text is judged before anything is touched: a refused value leaves pending data alone.
    int64_t integer = 0;
    float single = 0;
    if (type == TUMMCValueType::uvtFloat) {
        double d = 0;
        try {
            d = TextToFloatStrict(text);
        } catch (const std::invalid_argument&) {
            return false;
        }
        if (std::fabs(d) > std::numeric_limits<float>::max()) return false;
        single = static_cast<float>(d);
    } else if (static_cast<uint8_t>(type) <= static_cast<uint8_t>(TUMMCValueType::uvtUInt32)) {
        if (!ParseInteger(text, integer)) return false;
        if (!Fits(integer, type)) integer = 0;
    } else {
        return false;
    }

    FData->SetRegisterOffset(registerOffset);
    FRemaining = 0;  // the offset change dropped the data of the last read
    FData->BeginWrite();
    bool added = false;
    switch (type) {
        case TUMMCValueType::uvtInt16:
        // Negative values keep their two's-complement bits: Int16 -1 is sent as 0xFFFF.
        case TUMMCValueType::uvtUInt16: added = FData->AddWord(static_cast<uint16_t>(integer)); break;
        case TUMMCValueType::uvtInt32:
        case TUMMCValueType::uvtUInt32: added = FData->AddDWord(static_cast<uint32_t>(integer)); break;
        case TUMMCValueType::uvtFloat: added = FData->AddFloat(single); break;
    }
    return Done(added && FData->SendWrite());
}

std::vector<TParameterView> TUMMCChannel::Describe() const
{
    std::string name = Name();
    while (!name.empty() && (name.back() == ' ' || name.back() == '\0')) name.pop_back();
    for (char& c : name)
        if (c == '\0') c = ' ';
    return {
        {"Name", name, ""},
        {"Data start register", IntToStr(DataStartRegister()), ""},
        {"Header byte 1", IntToStr(FHeaderByte1), ""},
        {"Header byte 2", IntToStr(FHeaderByte2), ""},
        {"Header byte 3", IntToStr(FHeaderByte3), ""},
        {"Options", IntToStr(FOptions), ""},
        {"Word order option", IntToStr(FData->WordOrder), ""},
        {"Double-word order option", IntToStr(FData->DWordOrder), ""},
        {"Header byte 6", IntToStr(FHeaderByte6), ""},
        {"Header byte 7", IntToStr(FHeaderByte7), ""},
        {"Byte after the name", IntToStr(FNameTailByte), ""},
        {"Header register 15", IntToStr(FRegister15Byte), ""},
        {"Header status", FStatus ? "read" : "not read", ""},
    };
}

}  // namespace zevo
