#include "protocol/buffer.h"

namespace zevo {

uint32_t ConvertOrder(uint8_t code, uint32_t x)
{
    switch (code) {
        case 0:
            return (x >> 24) | ((x >> 8) & 0x0000FF00u) | ((x << 8) & 0x00FF0000u) | (x << 24);
        case 1:
            return ((x >> 8) & 0x00FF00FFu) | ((x << 8) & 0xFF00FF00u);
        case 2:
            return (x >> 16) | (x << 16);
        default:
            return x;
    }
}

uint8_t ByteOrderCode(TByteOrder order)
{
    switch (order) {
        case TByteOrder::bo3210x10:
        case TByteOrder::bo3210x01:
            return 0;
        case TByteOrder::bo0123x10:
        case TByteOrder::bo0123x01:
            return 1;
        case TByteOrder::bo1032x10:
        case TByteOrder::bo1032x01:
            return 2;
        default:
            return 3;  // unchanged
    }
}

uint16_t Crc16(const uint8_t* data, size_t count)
{
    uint16_t crc = 0xFFFF;
    for (size_t i = 0; i < count; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : static_cast<uint16_t>(crc >> 1);
    }
    return static_cast<uint16_t>((crc << 8) | (crc >> 8));
}

void TBuffer::SetWord(size_t index, uint16_t v)
{
    if (index > 9) return;
    Frame[index] = static_cast<uint8_t>(v >> 8);
    Frame[index + 1] = static_cast<uint8_t>(v);
}

uint16_t TBuffer::GetWord(size_t index) const
{
    if (index > 9) return 0;
    return static_cast<uint16_t>(Frame[index] * 256 + Frame[index + 1]);
}

void TBuffer::SetValue(int32_t v)
{
    uint32_t x = static_cast<uint32_t>(v);
    if (ByteOrder == TByteOrder::boNAN)
        x = ConvertOrder(CustomOrder, x);
    else
        x = ConvertOrder(ByteOrderCode(ByteOrder), x);
    Frame[5] = static_cast<uint8_t>(x);
    Frame[6] = static_cast<uint8_t>(x >> 8);
    Frame[7] = static_cast<uint8_t>(x >> 16);
    Frame[8] = static_cast<uint8_t>(x >> 24);
}

int32_t TBuffer::GetValue() const
{
    uint32_t x = static_cast<uint32_t>(Frame[5]) | (static_cast<uint32_t>(Frame[6]) << 8) |
                 (static_cast<uint32_t>(Frame[7]) << 16) | (static_cast<uint32_t>(Frame[8]) << 24);
    x = ConvertOrder(ByteOrder == TByteOrder::boNAN ? CustomOrder : ByteOrderCode(ByteOrder), x);
    return static_cast<int32_t>(x);
}

}  // namespace zevo
