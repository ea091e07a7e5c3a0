#include "emulator/converter_mo.h"

#include <cstring>

#include "emulator/virtual_device_manager.h"
#include "protocol/buffer.h"

namespace zevo {

namespace {

uint16_t Word(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

}  // namespace

TConverterMO::TConverterMO(TVirtualDeviceManager* manager)
    : FManager(manager), FMapManager(std::make_unique<TModbusMapManager>())
{
}

bool TConverterMO::Append(const uint8_t* data, size_t length)
{
    if (length > BufferSize - FFillPosition) return false;
    if (length) std::memcpy(FBuffer + FFillPosition, data, length);
    FFillPosition = static_cast<uint8_t>(FFillPosition + length);
    return true;
}

bool TConverterMO::HandleRequest()
{
    const size_t length = FFillPosition;
    if (length < 2) return false;
    const uint8_t function = FBuffer[1];
    // addr 3 startHi startLo qtyHi qtyLo crcLo crcHi
    // addr 16 startHi startLo qtyHi qtyLo count data[count] crcLo crcHi
    if (function == 3) {
        if (length != 8) return false;
    } else if (function == 16) {
        if (length < 9 || length != FBuffer[6] + 9u) return false;
    } else {
        return false;
    }
    if (Word(FBuffer + length - 2) != Crc16(FBuffer, length - 2)) return false;
    const uint16_t start = Word(FBuffer + 2);
    const uint16_t quantity = Word(FBuffer + 4);

    TVirtualDevice* device = FManager->ListeningDevice(FBuffer[0]);
    if (device == nullptr) return false;
    if (device->HandleModbus(function, start, quantity, FBuffer) && function == 3) {
        FBuffer[2] = static_cast<uint8_t>(2 * quantity);
        PutCrc16(FBuffer, 2u * quantity + 3);
        FFillPosition = static_cast<uint8_t>(2 * quantity + 5);
        return true;
    }

    // The map path moves one 32-bit property: a write takes the first two registers of its data.
    // With fewer than four data bytes those offsets would be the checksum or nothing at all.
    if (function == 16 && FBuffer[6] < 4) return false;
    uint8_t object = 0;
    uint16_t property = 0;
    const TDeviceRegisterMap* own = device->RegisterMap();
    if (own ? !own->Lookup(start, object, property) : !FMapManager->Lookup(device->ModelCode(), start, object, property))
        return false;

    uint8_t* frame = FManager->TarkalFrame();
    frame[0] = FBuffer[0];
    frame[1] = function == 3 ? 0 : 1;
    frame[2] = object;
    frame[3] = static_cast<uint8_t>(property >> 8);
    frame[4] = static_cast<uint8_t>(property);
    if (function == 16)
        std::memcpy(frame + 5, FBuffer + 7, 4);
    else
        std::memset(frame + 5, 0, 4);
    PutCrc16(frame, 9);
    FManager->SetTarkalFillPosition(TBuffer::FrameSize);
    if (!FManager->ProcessFrame()) return false;

    if (function == 3) {
        // addr 3 4 v3 v2 v1 v0 crcLo crcHi: always two registers, whatever the quantity asked.
        FBuffer[2] = 4;
        std::memcpy(FBuffer + 3, frame + 5, 4);
        PutCrc16(FBuffer, 7);
        FFillPosition = 9;
    } else {
        // addr 16 startHi startLo qtyHi qtyLo crcLo crcHi
        PutCrc16(FBuffer, 6);
        FFillPosition = 8;
    }
    return true;
}

}  // namespace zevo
