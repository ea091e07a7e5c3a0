#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "devices/brevis_module.h"
#include "devices/parameter_view.h"
#include "protocol/brevis_channel.h"

namespace zevo {

// A data word of the file manager object: bits 24-31 hold the number of data bytes n (1-3), bits
// 16-23, 8-15 and 0-7 data bytes 1, 2 and 3 in file order. Any other count carries no data.
//   0x02414200 -> n = 2, bytes 0x41 0x42
namespace data_word {

constexpr uint8_t MaxBytes = 3;

// The number of data bytes the word carries: 0 for a word without data.
constexpr uint8_t Count(uint32_t word)
{
    const auto n = static_cast<uint8_t>(word >> 24);
    return n >= 1 && n <= MaxBytes ? n : 0;
}

// Data byte i (0-based) of the word.
constexpr uint8_t Byte(uint32_t word, int i) { return static_cast<uint8_t>(word >> (16 - 8 * i)); }

// The word carrying bytes[0 .. count), count 1-3; unused positions are 0.
constexpr uint32_t Make(const uint8_t* bytes, size_t count)
{
    uint32_t word = static_cast<uint32_t>(count) << 24;
    for (size_t i = 0; i < count && i < MaxBytes; ++i) word |= static_cast<uint32_t>(bytes[i]) << (16 - 8 * i);
    return word;
}

}  // namespace data_word

enum class TFileOpenMode : uint8_t { fomCopyOut = 0, fomCopyIn = 1 };

// The file manager object of the weight controllers: lists the module's stored files and moves
// their contents three bytes per exchange. Every operation is one exchange (the name takes
// several) and leaves its success in the module's ExchangeOk.
class TFileMgrObject final : public TModuleObject {
public:
    // A name longer than this is cut: a module that never sends the closing zero byte must not
    // keep the caller reading forever.
    static constexpr size_t MaxNameLength = 256;
    static_assert(MaxNameLength % 4 == 0, "a name is read four characters at a time");

    TFileMgrObject(TBrevisModule& owner, uint8_t objectNumber = 18, int index = 0);

    // Property 0; 0 on failure.
    int32_t FileCount();
    // Property 1.
    bool SelectFile(uint8_t index);
    // Properties 2 and 3: the selected file's name. A failed exchange ends it with what was read
    // (ExchangeOk then false).
    std::string FileName();
    // Property 6: stores the low 16 bits and the two high bytes of the file's information.
    bool ReadFileInfo();
    uint16_t FileInfoValue() const { return FFileInfoValue; }
    uint8_t FileInfoByte1() const { return FFileInfoByte1; }
    uint8_t FileInfoByte2() const { return FFileInfoByte2; }
    // Property 4: opens the selected file for copying in or out.
    bool OpenFile(TFileOpenMode mode);
    // Property 5.
    bool CloseFile();

    // Property 7 moves the module's position in the open file, so a data-word exchange is made
    // in one attempt: a blind repeat by the access point after a lost reply would skip or
    // double three bytes. The caller recovers through the alternate word instead.
    // 0 on failure.
    uint32_t ReadDataWord();
    bool WriteDataWord(uint32_t word);
    // Property 8: the module's last data word again; 0 on failure.
    uint32_t ReadAlternateDataWord();

    std::vector<TParameterView> Describe() const;
    TTarkalChannel& Channel() { return FChannel; }

private:
    bool Read(uint16_t property, int32_t& value);
    bool Write(uint16_t property, int32_t value);

    TTarkalChannel FChannel;
    uint16_t FFileInfoValue = 0;
    uint8_t FFileInfoByte1 = 0;
    uint8_t FFileInfoByte2 = 0;
    // Shown by Describe only.
    std::optional<int32_t> FFileCount;
    std::optional<uint8_t> FSelected;
};

// The stream input controller of the AIK-style analog input modules: sampling rate, polled
// channels and master mode of the module's data stream. A read clears ExchangeOk and sets it on
// success; a successful write sets the module's Modified. Failed reads give 0.
class TAIKDataStreamController final : public TModuleObject {
public:
    TAIKDataStreamController(TBrevisModule& owner, uint8_t objectNumber, int index = 0);

    // Property 0, Hz.
    float ReadSamplingRate();
    bool WriteSamplingRate(float hz);
    // Property 1: bit i set = channel i polled.
    uint16_t ReadPolledChannels();
    bool WritePolledChannels(uint16_t mask);
    // Property 2: bit 1 set = master mode.
    bool ReadMasterMode();
    bool WriteMasterMode(bool master);

    std::vector<TParameterView> Describe() const;
    TTarkalChannel& Channel() { return FChannel; }

private:
    bool Read(uint16_t property, TBrevisDataType type);
    bool Written(bool ok);

    TTarkalChannel FChannel;
    // The values last read or written, for Describe.
    std::optional<float> FSamplingRate;
    std::optional<uint16_t> FPolledChannels;
    std::optional<bool> FMaster;
};

}  // namespace zevo
