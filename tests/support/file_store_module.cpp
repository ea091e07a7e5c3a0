/*
 * Emulates a file store object behind an access point. Transfer validates and logs each frame,
 * applies the loss rule, and then lets Act update state shared across calls: the selection, the
 * name cursor, the open mode and the data position. Reads and writes of property 7 move file data
 * up to three bytes per word, with the top byte giving the count.
 */
#include "tests/support/file_store_module.h"

#include <algorithm>
#include <cstring>

#include "protocol/buffer.h"

namespace zevo::test {

int TFileStoreAccessPoint::Count(uint8_t operation, uint16_t property) const
{
    return static_cast<int>(std::count_if(Seen.begin(), Seen.end(), [&](const TSeen& s) {
        return s.Operation == operation && s.Property == property;
    }));
}

TFileStoreAccessPoint::TFile* TFileStoreAccessPoint::Selected()
{
    // Selecting an index past the end leaves no file selected, and then name, information and data
    // reads yield zeros.
    return FSelected < Files.size() ? &Files[FSelected] : nullptr;
}

int32_t TFileStoreAccessPoint::Act(uint8_t operation, uint16_t property, int32_t value)
{
    TFile* file = Selected();
    if (operation == 1) {
        switch (property) {
            case 1: FSelected = static_cast<uint8_t>(value); break;
            case 2: FNamePosition = 0; break;
            case 4:
                FMode = value == 1 ? 1 : 0;
                FPosition = 0;
                FIncoming.clear();
                break;
            case 5:
                // Bytes gathered by writes to property 7 replace the file's data only when it was
                // opened for copying in.
                if (FMode == 1 && file) file->Data = FIncoming;
                FMode = -1;
                break;
            case 7: {
                FLastWord = static_cast<uint32_t>(value);
                const uint32_t n = FLastWord >> 24;
                // For example, 0x02AABB00 appends AA and then BB; a count above 3 is capped at 3.
                for (uint32_t i = 0; i < n && i < 3; ++i) FIncoming.push_back(static_cast<uint8_t>(FLastWord >> (16 - 8 * i)));
                break;
            }
            default: break;
        }
        return value;
    }
    switch (property) {
        case 0: return static_cast<int32_t>(Files.size());
        case 3: {
            uint32_t chunk = 0;
            // The name cursor advances by four on every read, even past the end, so further reads
            // pad with zeros until property 2 resets it.
            for (int i = 0; i < 4; ++i, ++FNamePosition) {
                const uint8_t c = file && FNamePosition < file->Name.size() ? static_cast<uint8_t>(file->Name[FNamePosition]) : 0;
                chunk |= static_cast<uint32_t>(c) << (24 - 8 * i);
            }
            return static_cast<int32_t>(chunk);
        }
        case 6: return file ? static_cast<int32_t>(file->Info) : 0;
        case 7: {
            uint32_t word = 0;
            if (FMode == 0 && file && FPosition < file->Data.size()) {
                // With five data bytes, successive reads return counts 3, then 2, then 0 once the
                // position reaches the end.
                const size_t n = std::min<size_t>(3, file->Data.size() - FPosition);
                word = static_cast<uint32_t>(n) << 24;
                for (size_t i = 0; i < n; ++i) word |= static_cast<uint32_t>(file->Data[FPosition + i]) << (16 - 8 * i);
                FPosition += n;
            }
            FLastWord = word;
            return static_cast<int32_t>(word);
        }
        case 8: return static_cast<int32_t>(FLastWord);
        default: return 0;
    }
}

bool TFileStoreAccessPoint::Transfer(const uint8_t* request, size_t requestLength, size_t replyLength, uint8_t* reply)
{
    if (requestLength != TBuffer::FrameSize || replyLength != TBuffer::FrameSize || Crc16(request, requestLength) != 0)
        return false;
    TBuffer b;
    std::memcpy(b.Frame, request, TBuffer::FrameSize);
    const uint8_t operation = b.GetOperation();
    const uint16_t property = b.GetPropertyNumber();
    // The count is taken before this frame is logged, so the first such frame sees 0. Frames with
    // a wrong length or a bad CRC were rejected above and are never logged.
    const int previous = Count(operation, property);
    Seen.push_back({operation, property, b.GetValue()});
    const TLoss loss = Loss ? Loss(operation, property, previous) : TLoss::None;
    if (loss == TLoss::Request || b.GetObjectNumber() != FObject) return false;
    b.SetValue(Act(operation, property, b.GetValue()));
    b.SetChecksum(Crc16(b.Frame, 9));
    // A lost reply still leaves Act's state changes in place.
    if (loss == TLoss::Reply) return false;
    std::memcpy(reply, b.Frame, TBuffer::FrameSize);
    return true;
}

}  // namespace zevo::test
