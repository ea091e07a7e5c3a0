#include "protocol/tarkal_module.h"

#include <bit>
#include <cmath>

#include "protocol/reply_rules.h"

namespace zevo {

TTarkalModule::TTarkalModule(TClock& clock) : FTranslator(std::make_unique<TModbusToTarkal>(*this)), FClock(&clock) {}

bool TTarkalModule::Failed(TExchangeFailure failure)
{
    FLastResult = TExchangeResult{};
    FLastResult.Failure = failure;
    return false;
}

bool TTarkalModule::Exchange(uint8_t operation, uint16_t property, uint8_t object, int32_t value, TWriteKind kind)
{
    FBuffer.SetAddress(Address);
    FBuffer.SetOperation(operation);
    FBuffer.SetObjectNumber(object);
    FBuffer.SetPropertyNumber(property);
    FBuffer.SetValue(value);
    FBuffer.SetChecksum(Crc16(FBuffer.Frame, 9));
    if (AP == nullptr) return Failed(TExchangeFailure::efNotSent);
    const bool repeatable = operation == 0 || kind == TWriteKind::wkSet;
    switch (TransferProtocol) {
        case TTransferProtocol::tpTarkal: {
            TTarkalReplyRule rule(FBuffer.Frame);
            rule.Repeatable = repeatable;
            const bool ok = AP->SendReceive(FBuffer.Frame, TBuffer::FrameSize, TBuffer::FrameSize, FBuffer.Frame, rule);
            FLastResult = AP->LastResult();
            if (!ok) return false;
            break;
        }
        case TTransferProtocol::tpModbus: {
            uint8_t requestLength = 0;
            uint8_t replyLength = 0;
            if (!FTranslator->BuildRequest(requestLength, replyLength)) return Failed(TExchangeFailure::efUnmapped);
            uint8_t* modbus = FTranslator->Buffer();
            TModbusReplyRule rule(modbus, requestLength, replyLength);
            rule.Repeatable = repeatable;
            const bool ok = AP->SendReceive(modbus, requestLength, replyLength, modbus, rule);
            FLastResult = AP->LastResult();
            if (!ok) return false;
            if (!FTranslator->AcceptReply()) return Failed(TExchangeFailure::efBadChecksum);
            break;
        }
        default:
            return Failed(TExchangeFailure::efNoProtocol);
    }
    return FBuffer.ChecksumOk() || Failed(TExchangeFailure::efBadChecksum);
}

bool TTarkalModule::ReadInteger(uint16_t property, uint8_t object, int32_t& value)
{
    value = 0;
    if (!Exchange(0, property, object, 0, TWriteKind::wkSet)) return false;
    value = FBuffer.GetValue();
    return true;
}

bool TTarkalModule::WriteInteger(uint16_t property, uint8_t object, int32_t value, TWriteKind kind)
{
    return Exchange(1, property, object, value, kind);
}

bool TTarkalModule::ReadFloat(uint16_t property, uint8_t object, float& value)
{
    int32_t raw = 0;
    if (!ReadInteger(property, object, raw)) return false;
    const float f = std::bit_cast<float>(raw);
    value = std::isnan(f) ? 0.0f : f;
    return true;
}

bool TTarkalModule::WriteFloat(uint16_t property, uint8_t object, float value, TWriteKind kind)
{
    return WriteInteger(property, object, std::bit_cast<int32_t>(value), kind);
}

}  // namespace zevo
