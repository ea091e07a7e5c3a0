#include "protocol/tarkal_module.h"

#include <bit>
#include <cmath>

namespace zevo {

TTarkalModule::TTarkalModule(TClock& clock) : FTranslator(std::make_unique<TModbusToTarkal>(*this)), FClock(&clock) {}

bool TTarkalModule::Exchange(uint8_t operation, uint16_t property, uint8_t object, int32_t value)
{
    FBuffer.SetAddress(Address);
    FBuffer.SetOperation(operation);
    FBuffer.SetObjectNumber(object);
    FBuffer.SetPropertyNumber(property);
    FBuffer.SetValue(value);
    FBuffer.SetChecksum(Crc16(FBuffer.Frame, 9));
    if (AP == nullptr) return false;
    switch (TransferProtocol) {
        case TTransferProtocol::tpTarkal:
            if (!AP->SendReceive(FBuffer.Frame, TBuffer::FrameSize, TBuffer::FrameSize, FBuffer.Frame)) return false;
            break;
        case TTransferProtocol::tpModbus: {
            uint8_t requestLength = 0;
            uint8_t replyLength = 0;
            if (!FTranslator->BuildRequest(requestLength, replyLength)) return false;
            uint8_t* modbus = FTranslator->Buffer();
            if (!AP->SendReceive(modbus, requestLength, replyLength, modbus)) return false;
            if (!FTranslator->AcceptReply()) return false;
            break;
        }
        default:
            return false;
    }
    // Address, operation, object and property of the reply are deliberately not compared.
    return FBuffer.ChecksumOk();
}

bool TTarkalModule::ReadInteger(uint16_t property, uint8_t object, int32_t& value)
{
    value = 0;
    if (!Exchange(0, property, object, 0)) return false;
    value = FBuffer.GetValue();
    return true;
}

bool TTarkalModule::WriteInteger(uint16_t property, uint8_t object, int32_t value)
{
    return Exchange(1, property, object, value);
}

bool TTarkalModule::ReadFloat(uint16_t property, uint8_t object, float& value)
{
    int32_t raw = 0;
    if (!ReadInteger(property, object, raw)) return false;
    const float f = std::bit_cast<float>(raw);
    value = std::isnan(f) ? 0.0f : f;
    return true;
}

bool TTarkalModule::WriteFloat(uint16_t property, uint8_t object, float value)
{
    return WriteInteger(property, object, std::bit_cast<int32_t>(value));
}

}  // namespace zevo
