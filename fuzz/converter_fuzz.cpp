// Both converters between Modbus RTU and Tarkal take bytes from the line:
//
// - the emulator's TConverterMO gathers a Modbus request from the pieces a serial port hands over
//   and answers it through a virtual device (its own register image, or the register map and the
//   device's Tarkal handling);
// - the master's TModbusToTarkal sends a module's Tarkal frame as a Modbus request and takes the
//   Modbus reply back into the Tarkal frame.
//
// Input: byte 0 picks the side (bit 0) and, for the emulator, the models on the bus; then frames as
// fuzz_support.h reads them. Besides crashes it stops when the buffer is overrun, when a request
// that does not fit is partly taken, when an answer goes out for a request whose CRC does not hold,
// when an answer does not echo the request's address and function or carries a bad CRC, and when
// the master takes a reply whose CRC does not hold.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "emulator/virtual_device_manager.h"
#include "fuzz/fuzz_support.h"
#include "platform/clock.h"
#include "protocol/tarkal_module.h"

namespace {

using zevo::fuzz::CrcHolds;
using zevo::fuzz::TInput;

// Every emulated model, and one code that is not emulated.
constexpr int kModels[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 17, 99};

void EmulatorSide(TInput& in, uint8_t selector)
{
    zevo::TVirtualDeviceManager manager;
    for (int i = 0; i <= (selector >> 1 & 3); ++i) manager.AddDevices(kModels[in.Byte() % std::size(kModels)], 1);
    zevo::TConverterMO& converter = manager.Converter();
    for (int round = 0; round < 16 && !in.Empty(); ++round) {
        const std::vector<uint8_t> request = in.Frame();
        // The request comes in two pieces, then possibly a stray third that overflows the buffer.
        const std::size_t split = request.empty() ? 0 : in.Byte() % (request.size() + 1);
        converter.Clear();
        FUZZ_CHECK(converter.Append(request.data(), split) == (split <= zevo::TConverterMO::BufferSize));
        const uint8_t before = converter.FillPosition();
        const bool fits = request.size() <= zevo::TConverterMO::BufferSize;
        const bool taken = converter.Append(request.data() + split, request.size() - split);
        if (split <= zevo::TConverterMO::BufferSize) FUZZ_CHECK(taken == fits);
        // A piece that does not fit leaves the buffer as it was.
        if (!taken) FUZZ_CHECK(converter.FillPosition() == before);
        FUZZ_CHECK(converter.FillPosition() <= zevo::TConverterMO::BufferSize);
        if (!fits) continue;

        if (!converter.HandleRequest()) continue;
        const std::span<const uint8_t> reply(converter.Buffer(), converter.FillPosition());
        FUZZ_CHECK(reply.size() >= 5 && reply.size() <= zevo::TConverterMO::BufferSize);
        FUZZ_CHECK(CrcHolds(request));
        FUZZ_CHECK(manager.DeviceByAddress(request[0]) != nullptr);
        FUZZ_CHECK(CrcHolds(reply));
        FUZZ_CHECK(reply[0] == request[0] && reply[1] == request[1]);
        if (request[1] == 3) {
            FUZZ_CHECK(request.size() == 8);
            FUZZ_CHECK(reply[2] == reply.size() - 5);
        } else {
            FUZZ_CHECK(request[1] == 16 && request.size() == 9u + request[6]);
            // addr 16 startHi startLo qtyHi qtyLo crc: start and quantity echoed.
            FUZZ_CHECK(reply.size() == 8 && std::memcmp(reply.data() + 2, request.data() + 2, 4) == 0);
        }
    }
}

void MasterSide(TInput& in)
{
    zevo::TFakeClock clock;
    zevo::TTarkalModule module(clock);
    module.TransferProtocol = zevo::TTransferProtocol::tpModbus;
    zevo::TModbusToTarkal& translator = module.Translator();
    // A few more mappings of the input's choosing next to the system object's.
    for (int i = in.Byte() % 4; i > 0; --i) {
        const uint16_t reg = in.Word();
        const uint8_t object = in.Byte();
        translator.Map().AddMapping(reg, object, in.Word());
    }
    for (int round = 0; round < 8 && !in.Empty(); ++round) {
        zevo::TBuffer& tarkal = module.Buffer();
        const std::vector<uint8_t> frame = in.Bytes(zevo::TBuffer::FrameSize);
        std::memcpy(tarkal.Frame, frame.data(), frame.size());
        const bool write = tarkal.GetOperation() == 1;
        uint8_t requestLength = 0;
        uint8_t replyLength = 0;
        uint16_t reg = 0;
        const bool mapped = translator.Map().FindRegister(tarkal.GetObjectNumber(), tarkal.GetPropertyNumber(), reg);
        FUZZ_CHECK(translator.BuildRequest(requestLength, replyLength) == mapped);
        if (!mapped) continue;
        const uint8_t* request = translator.Buffer();
        FUZZ_CHECK(requestLength == (write ? 13 : 8) && replyLength == (write ? 8 : 9));
        FUZZ_CHECK(CrcHolds({request, requestLength}));
        FUZZ_CHECK(request[0] == tarkal.GetAddress() && request[1] == (write ? 16 : 3));
        FUZZ_CHECK((request[2] << 8 | request[3]) == reg);

        // The reply as the bus hands it over: exactly replyLength bytes.
        std::vector<uint8_t> reply = in.Frame();
        reply.resize(replyLength);
        std::memcpy(translator.Buffer(), reply.data(), reply.size());
        uint8_t before[zevo::TBuffer::FrameSize];
        std::memcpy(before, tarkal.Frame, sizeof before);
        if (!translator.AcceptReply()) continue;
        // What is taken is a whole reply to this request with its CRC intact.
        FUZZ_CHECK(CrcHolds(reply));
        FUZZ_CHECK(reply[1] == (write ? 16 : 3));
        if (!write) {
            FUZZ_CHECK(std::memcmp(tarkal.Frame + 5, reply.data() + 3, 4) == 0);
            FUZZ_CHECK(std::memcmp(tarkal.Frame, before, 5) == 0);
        }
        FUZZ_CHECK(tarkal.ChecksumOk() || std::memcmp(tarkal.Frame, before, sizeof before) == 0);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    TInput in(data, size);
    const uint8_t selector = in.Byte();
    if ((selector & 1) == 0)
        EmulatorSide(in, selector);
    else
        MasterSide(in);
    return 0;
}
