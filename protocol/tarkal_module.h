#pragma once
#include <cstdint>
#include <memory>

#include "platform/clock.h"
#include "protocol/buffer.h"
#include "protocol/modbus_to_tarkal.h"
#include "transport/access_point.h"

namespace zevo {

enum class TTransferProtocol : uint8_t { tpTarkal, tpModbus, tpAdLink, tpAdLinkCheckSum };

// What a write does to the module, which decides whether it may be sent again after its reply came
// back damaged (the module has then heard it and acted on it).
enum class TWriteKind : uint8_t {
    // The write makes the module act (a secured switching, a sequence start, a file data word, a
    // command): sent once. The default, since only the caller knows that a write is harmless twice.
    wkAction,
    // A plain property set: a second identical write leaves the module as the first did.
    wkSet,
};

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

    // A reply is taken only from the addressed module for this very request (Tarkal: address,
    // operation, object, property; Modbus: address, function, byte count or echo); any other frame
    // is a stray reply, dropped while the wait goes on. A damaged reply to a read is asked again
    // within the access point's tries; to a write only when kind says it is a plain set.
    bool ReadInteger(uint16_t property, uint8_t object, int32_t& value);
    bool WriteInteger(uint16_t property, uint8_t object, int32_t value, TWriteKind kind = TWriteKind::wkAction);
    bool ReadFloat(uint16_t property, uint8_t object, float& value);
    bool WriteFloat(uint16_t property, uint8_t object, float value, TWriteKind kind = TWriteKind::wkAction);

    // How the last read or write ended, naming the cause of a failure.
    const TExchangeResult& LastResult() const { return FLastResult; }

    TBuffer& Buffer() { return FBuffer; }
    TModbusToTarkal& Translator() { return *FTranslator; }
    TClock& Clock() { return *FClock; }

private:
    bool Exchange(uint8_t operation, uint16_t property, uint8_t object, int32_t value, TWriteKind kind);
    bool Failed(TExchangeFailure failure);

    std::unique_ptr<TModbusToTarkal> FTranslator;
    TBuffer FBuffer;
    TClock* FClock;
    TExchangeResult FLastResult;
};

}  // namespace zevo
