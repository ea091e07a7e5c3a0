// What a module answers reaches the master's reading code through the bus: TPowerRsBus on an
// in-memory serial line with a fake clock (time-outs cost no real time), the serial access point
// with its retries, and the readers that turn a reply into a value in both protocols: a Tarkal
// channel, a Tarkal module in Modbus mode (through the translation), the minimal Modbus master,
// the measuring responder (through the access point and straight on the bus) and a run of holding
// registers.
//
// Input: byte 0 picks the reader (bits 0-2) and the retries of the bus (bits 3-4) and the access
// point (bits 5-6); then the module's address and the reader's object, property or register; then
// the line: whenever the master writes, the next record is what comes back, a delay byte (ms, bit 7:
// another record follows for the same request) and a frame as fuzz_support.h reads it. Besides
// crashes it stops when a read succeeds with a value that is not the one the last reply carries,
// from a reply whose CRC does not hold, or from a reply that does not name the request it answers.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "emulator/responders.h"
#include "fuzz/fuzz_support.h"
#include "platform/clock.h"
#include "platform/memory_serial_port.h"
#include "protocol/brevis_channel.h"
#include "protocol/general_modbus_channel.h"
#include "protocol/tarkal_module.h"
#include "transport/com_port_access_point.h"
#include "transport/power_rs_bus.h"

namespace {

using zevo::fuzz::CrcHolds;
using zevo::fuzz::TInput;

uint32_t BigEndian(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 | p[3];
}

// The value a Tarkal module takes from a frame's value field, in its byte order.
int32_t TarkalValue(const uint8_t* valueField)
{
    zevo::TBuffer frame;
    std::memcpy(frame.Frame + 5, valueField, 4);
    return frame.GetValue();
}

float Measured(uint32_t bits)
{
    const float f = std::bit_cast<float>(bits);
    return std::isnan(f) ? 0.0f : f;
}

bool SameFloat(float a, float b) { return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    TInput in(data, size);
    const uint8_t selector = in.Byte();
    const uint8_t address = in.Byte();
    const uint8_t object = in.Byte();
    const uint16_t property = in.Word();

    zevo::TFakeClock clock;
    auto port = std::make_unique<zevo::TMemorySerialPort>(&clock);
    zevo::TMemorySerialPort* line = port.get();
    zevo::TPowerRsBus bus(std::move(port), clock);
    bus.SetPortName("/dev/ttyFUZZ");
    bus.SetInputTimeout(50);
    bus.SetTryCount(selector >> 3 & 3);
    zevo::TComPortAccessPoint ap;
    ap.SetBus(&bus);
    ap.SetTryCount(1 + (selector >> 5 & 3));
    FUZZ_CHECK(ap.Open());

    // What the bus read in its last attempt: a successful read can only have come from there.
    std::vector<uint8_t> reply;
    // The module: each request is answered by the next record of the input, and by the records
    // after it while their delay byte has bit 7 set (a stray frame before the real answer, a late
    // answer to the request before, another master's traffic), each delay counted from the last.
    std::vector<uint8_t> request;
    line->OnWrite = [&](const std::vector<uint8_t>& block) {
        request = block;
        uint32_t due = 0;
        while (!in.Empty()) {
            const uint8_t delay = in.Byte();
            due += delay & 0x7Fu;
            line->Inject(in.Frame(), due);
            if ((delay & 0x80) == 0) break;
        }
    };
    // A reply taken as the answer names its request: Tarkal echoes address, operation, object and
    // property; a Modbus read reply the address, the function and twice the registers asked.
    const auto tarkalAnswers = [&] {
        return request.size() == zevo::TBuffer::FrameSize && std::equal(reply.begin(), reply.begin() + 5, request.begin());
    };
    const auto modbusReadAnswers = [&] {

        return request.size() == 8 && reply[0] == request[0] && reply[1] == request[1] &&
               reply[2] == 2 * (request[4] << 8 | request[5]);
    };
    bus.OnDataTransfer = [&](const uint8_t*, uint16_t, const uint8_t* rx, uint16_t rxSize) { reply.assign(rx, rx + rxSize); };

    zevo::TTarkalModule module(clock);
    module.AP = &ap;
    module.Address = address;
    switch (selector & 7) {
        case 0: {
            zevo::TTarkalChannel channel(clock);
            channel.Module = &module;
            channel.ObjectNumber = object;
            if (!channel.ReadProperty(property, zevo::TBrevisDataType::dtInteger)) break;
            FUZZ_CHECK(reply.size() == zevo::TBuffer::FrameSize && CrcHolds(reply));
            FUZZ_CHECK(tarkalAnswers());
            FUZZ_CHECK(channel.GetAsInteger() == TarkalValue(reply.data() + 5));
            break;
        }
        case 1: {
            float value = 0;
            if (!module.ReadFloat(property, object, value)) break;
            FUZZ_CHECK(reply.size() == zevo::TBuffer::FrameSize && CrcHolds(reply));
            FUZZ_CHECK(tarkalAnswers());
            FUZZ_CHECK(SameFloat(value, Measured(static_cast<uint32_t>(TarkalValue(reply.data() + 5)))));
            break;
        }
        case 2: {
            // The system object's registers are mapped on every model; any other object has none.
            module.TransferProtocol = zevo::TTransferProtocol::tpModbus;
            int32_t value = 0;
            if (!module.ReadInteger(property % 8, object % 2, value)) break;
            FUZZ_CHECK(reply.size() == 9 && CrcHolds(reply));
            FUZZ_CHECK(modbusReadAnswers());
            FUZZ_CHECK(value == TarkalValue(reply.data() + 3));
            break;
        }
        case 3: {
            zevo::TModbus modbus;
            modbus.Bus = &bus;
            uint32_t value = 0;
            if (!modbus.ReadPair(address, property, value)) break;
            FUZZ_CHECK(reply.size() == 9 && CrcHolds(reply));
            FUZZ_CHECK(modbusReadAnswers());
            FUZZ_CHECK(value == BigEndian(reply.data() + 3));
            break;
        }
        case 4: {
            zevo::TModbusResponder responder(&bus, &ap);
            float value = 0;
            if (!responder.ReadValue(address, object, value)) break;
            FUZZ_CHECK(reply.size() == 9 && CrcHolds(reply));
            FUZZ_CHECK(modbusReadAnswers());
            FUZZ_CHECK(SameFloat(value, Measured(BigEndian(reply.data() + 3))));
            break;
        }
        case 5: {
            zevo::TModbusResponder responder(&bus, &ap);
            int32_t value = 0;
            if (!responder.ReadRaw(address, object, value)) break;
            FUZZ_CHECK(reply.size() == 9 && CrcHolds(reply));
            FUZZ_CHECK(modbusReadAnswers());
            FUZZ_CHECK(static_cast<uint32_t>(value) == BigEndian(reply.data() + 3));
            break;
        }
        default: {
            zevo::TGeneralModbusChannel channel;
            channel.Module = &module;
            channel.SetStartRegister(property);
            const uint8_t count = static_cast<uint8_t>(1 + object % 8);
            if (!channel.ReadRegisters(count)) break;
            FUZZ_CHECK(reply.size() == 2u * count + 5 && CrcHolds(reply));
            FUZZ_CHECK(modbusReadAnswers());
            for (uint8_t i = 0; i < count; ++i) {
                FUZZ_CHECK(channel.HasWord());
                FUZZ_CHECK(channel.TakeWord() == (reply[3 + 2 * i] << 8 | reply[4 + 2 * i]));
            }
            break;
        }
    }
    return 0;
}
