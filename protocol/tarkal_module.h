#pragma once
#include <cstdint>
#include <memory>

#include "platform/clock.h"
#include "protocol/buffer.h"
#include "protocol/modbus_to_tarkal.h"
#include "transport/access_point.h"

namespace zevo {

enum class TTransferProtocol : uint8_t { tpTarkal, tpModbus, tpAdLink, tpAdLinkCheckSum };

class TTarkalModule;

// Settings of the ASCII dialect, shared by all module objects. No exchange of this layer speaks it.
class TPlugAdLink {
public:
    TTarkalModule* TarkalModule = nullptr;
    uint16_t SelectDevice = 0;
};

// The protocol side of one module: read or write one 32-bit property per exchange, as an 11-byte
// Tarkal frame or, in Modbus mode, as a function 3/16 request on the property's register pair.
class TTarkalModule {
public:
    explicit TTarkalModule(TClock& clock = SystemClock());
    TTarkalModule(const TTarkalModule&) = delete;
    TTarkalModule& operator=(const TTarkalModule&) = delete;

    TAccessPoint* AP = nullptr;
    uint8_t Address = 1;
    TPlugAdLink* AdLinkPlug = nullptr;
    TTransferProtocol TransferProtocol = TTransferProtocol::tpTarkal;

    bool ReadInteger(uint16_t property, uint8_t object, int32_t& value);
    bool WriteInteger(uint16_t property, uint8_t object, int32_t value);
    bool ReadFloat(uint16_t property, uint8_t object, float& value);
    bool WriteFloat(uint16_t property, uint8_t object, float value);

    TBuffer& Buffer() { return FBuffer; }
    TModbusToTarkal& Translator() { return *FTranslator; }
    TClock& Clock() { return *FClock; }

private:
    bool Exchange(uint8_t operation, uint16_t property, uint8_t object, int32_t value);

    std::unique_ptr<TModbusToTarkal> FTranslator;
    TBuffer FBuffer;
    TClock* FClock;
};

}  // namespace zevo
