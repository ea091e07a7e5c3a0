#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "devices/brevis_module.h"
#include "devices/parameter_view.h"
#include "protocol/general_modbus_channel.h"

namespace zevo {

// Value kinds of a data-block write, in the order a window offers them.
enum class TUMMCValueType : uint8_t { uvtInt16 = 0, uvtUInt16 = 1, uvtInt32 = 2, uvtUInt32 = 3, uvtFloat = 4 };

// The "Universal Modbus Map Constructor" object of modules with a freely configurable Modbus map:
// a header block of holding registers at 0x3000 describing a data block, read and written
// directly, past the Tarkal object model. The object number is kept for the module's object list;
// the registers are addressed on their own. Every exchange leaves its success in ExchangeOk.
//
// Header registers (offsets from 0x3000):
//   0 data start register | 1-3 header bytes 1-3 | 4-5 options (double word) | 6, 7 two bytes
//   8-13 name, 12 characters, most significant byte of each double word first | 14 byte after
//   the name | 15 a byte written on its own
class TUMMCChannel final : public TModuleObject {
public:
    static constexpr uint16_t HeaderStart = 0x3000;
    static constexpr uint16_t DefaultDataStart = 0x4000;
    static constexpr uint8_t HeaderRegisters = 15;
    static constexpr size_t NameLength = 12;

    explicit TUMMCChannel(TBrevisModule& owner, uint8_t objectNumber = 0, int index = 0);

    // Reads the 15 header registers; on success takes them in and points the data block at the
    // start register the header gives. The status byte follows the exchange.
    bool ReadHeader();
    bool Status() const { return FStatus; }

    // The 12 name characters as they stand (12 spaces before the first header read).
    std::string Name() const { return std::string(FName.begin(), FName.end()); }
    uint16_t DataStartRegister() const { return FData->StartRegister(); }
    uint8_t HeaderByte1() const { return FHeaderByte1; }
    uint8_t HeaderByte2() const { return FHeaderByte2; }
    uint8_t HeaderByte3() const { return FHeaderByte3; }
    uint8_t Options() const { return FOptions; }
    uint8_t HeaderByte6() const { return FHeaderByte6; }
    uint8_t HeaderByte7() const { return FHeaderByte7; }
    uint8_t NameTailByte() const { return FNameTailByte; }
    uint8_t Register15Byte() const { return FRegister15Byte; }

    // Header writes; each stores its value on success (options are also applied at once).
    bool WriteOptions(uint8_t options);
    bool WriteHeaderByte1(uint8_t value);
    bool WriteHeaderByte2(uint8_t value);
    bool WriteRegister15(uint8_t value);

    // Options bit 2 is the data block's word order option, bits 0-1 its double-word order option
    // (the general Modbus channel's vocabulary). From the order choices of a window:
    //   (a * 4) AND 7 OR (b AND 3) OR ((a div 256) * 1024)
    static uint32_t OptionsFromOrders(uint16_t wordOrderIndex, uint16_t dwordOrderIndex);

    // Reads count registers of the data block from the register offset; they are then taken
    // one value after another. On failure nothing remains to take.
    bool ReadData(uint8_t registerOffset, uint8_t count);
    int Remaining() const { return FRemaining; }
    // The next value of the last data read; 0, and nothing taken, when fewer registers remain
    // than the value needs.
    int16_t TakeInt16();
    uint16_t TakeUInt16();
    int32_t TakeInt32();
    uint32_t TakeUInt32();
    float TakeFloat();

    // Converts the text and writes it at once at the register offset: one register for the
    // 16-bit kinds, two for the others. An integer that does not fit the kind is written as 0.
    // A text that is no number at all, or a float beyond the single range, is not written
    // (false, nothing sent).
    bool WriteValue(uint8_t registerOffset, std::string_view text, TUMMCValueType type);

    TGeneralModbusChannel& HeaderChannel() { return *FHeader; }
    TGeneralModbusChannel& DataChannel() { return *FData; }

    std::vector<TParameterView> Describe() const;

private:
    void ApplyOptions(uint8_t options);
    bool WriteHeaderWord(uint8_t offset, uint16_t value);
    bool Done(bool ok);

    std::unique_ptr<TGeneralModbusChannel> FHeader;
    std::unique_ptr<TGeneralModbusChannel> FData;
    uint8_t FHeaderByte1 = 0;
    uint8_t FHeaderByte2 = 0;
    uint8_t FHeaderByte3 = 0;
    uint8_t FOptions = 0;
    uint8_t FHeaderByte6 = 0;
    uint8_t FHeaderByte7 = 0;
    std::array<char, NameLength> FName;
    uint8_t FNameTailByte = 0;
    uint8_t FRegister15Byte = 0;
    bool FStatus = false;
    int FRemaining = 0;
};

}  // namespace zevo
