// The emulated bus answers whatever another master sends. This target stays on the manager's public
// entry, HandleFrame (one frame in, the reply out), so that it holds however the line cuts frames.
//
// Input: byte 0 gives the protocol (bit 0: Modbus RTU) and the number of devices (bits 1-2); one
// byte per device picks its model; then a sequence of frames as fuzz_support.h reads them, all to the
// same bus, so that writes change what later reads see. Besides crashes it stops when a reply goes
// out for a frame whose CRC does not hold or to an address no device had, when a reply carries a
// bad CRC, or when it does not echo what a master matches a reply by.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "emulator/virtual_device_manager.h"
#include "fuzz/fuzz_support.h"

namespace {

using zevo::fuzz::CrcHolds;

constexpr int kModels[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 17, 99};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    zevo::fuzz::TInput in(data, size);
    const uint8_t selector = in.Byte();
    zevo::TVirtualDeviceManager manager;
    manager.Protocol = selector & 1;
    for (int i = 0; i <= (selector >> 1 & 3); ++i) manager.AddDevices(kModels[in.Byte() % std::size(kModels)], 1);

    std::vector<uint8_t> reply;
    for (int round = 0; round < 32 && !in.Empty(); ++round) {
        const std::vector<uint8_t> frame = in.Frame();
        // Asked before the frame: a write of the communication word moves the device, and its
        // answer still leaves from the address the request reached.
        const bool addressed = !frame.empty() && manager.DeviceByAddress(frame[0]) != nullptr;
        if (!manager.HandleFrame(frame.data(), frame.size(), reply)) continue;
        FUZZ_CHECK(CrcHolds(frame) && CrcHolds(reply));
        FUZZ_CHECK(addressed);
        // Address and function (Tarkal: operation) come back as they went out.
        FUZZ_CHECK(reply[0] == frame[0] && reply[1] == frame[1]);
        if (manager.Protocol == 0) {
            FUZZ_CHECK(frame.size() == 11 && reply.size() == 11);
            // Object and property too.
            FUZZ_CHECK(std::memcmp(reply.data() + 2, frame.data() + 2, 3) == 0);
        } else if (frame[1] == 3) {
            FUZZ_CHECK(frame.size() == 8 && reply.size() >= 5 && reply[2] == reply.size() - 5);
        } else {
            FUZZ_CHECK(frame[1] == 16 && reply.size() == 8);
            FUZZ_CHECK(std::memcmp(reply.data() + 2, frame.data() + 2, 4) == 0);
        }
    }
    return 0;
}
