// Handling cost of one frame in the emulator (TVirtualDeviceManager::HandleFrame), without the
// silence wait: 255 virtual devices on the line, a request for the first and for the last address,
// in Tarkal (the device list is searched in order) and in Modbus RTU (the converter finds the model's
// register map, runs one Tarkal request through the same list and builds the reply). The floor is a
// bare Crc16 over the same request, which every way of handling a frame has to pay.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fmt/core.h>
#include <vector>

#include "emulator/virtual_device_manager.h"
#include "protocol/buffer.h"

namespace {

using namespace zevo;
using TSteady = std::chrono::steady_clock;

constexpr int kBlocks = 21;
constexpr int kPerBlock = 2000;
constexpr double kTargetUs = 50.0;

std::vector<uint8_t> TarkalRead(uint8_t address, uint8_t object, uint16_t property)
{
    std::vector<uint8_t> f = {address, 0, object, static_cast<uint8_t>(property >> 8), static_cast<uint8_t>(property),
                              0,       0, 0,      0,                                   0,                              0};
    PutCrc16(f.data(), 9);
    return f;
}

// Function 3 on two registers; register 4 is the object word on every model.
std::vector<uint8_t> ModbusRead(uint8_t address, uint16_t start)
{
    std::vector<uint8_t> f = {address, 3, static_cast<uint8_t>(start >> 8), static_cast<uint8_t>(start), 0, 2, 0, 0};
    PutCrc16(f.data(), 6);
    return f;
}

// Median over blocks of the time per call, in microseconds.
template <typename TCall>
double MedianUs(TCall call)
{
    for (int i = 0; i < kPerBlock; ++i) call();  // warm up
    std::vector<double> blocks;
    for (int b = 0; b < kBlocks; ++b) {
        const auto start = TSteady::now();
        for (int i = 0; i < kPerBlock; ++i) call();
        blocks.push_back(std::chrono::duration<double, std::micro>(TSteady::now() - start).count() / kPerBlock);
    }
    std::sort(blocks.begin(), blocks.end());
    return blocks[blocks.size() / 2];
}

}  // namespace

int main()
{
    TVirtualDeviceManager manager;
    // Every model in turn until the addresses run out.
    const int codes[] = {0, 1, 2, 3, 4, 10, 5, 6, 7, 17, 8};
    for (int i = 0; manager.DeviceCount() < static_cast<int>(TVirtualDeviceManager::MaxDevices); ++i)
        manager.AddDevices(codes[i % std::size(codes)], 1);
    fmt::print("emulator_frame_cost: HandleFrame with {} virtual devices, median of {} blocks of {} frames\n",
               manager.DeviceCount(), kBlocks, kPerBlock);

    int failed = 0;
    double worst = 0;
    for (const uint8_t protocol : {0, 1}) {
        manager.Protocol = protocol;
        for (const uint8_t address : {1, 255}) {
            const std::vector<uint8_t> request = protocol ? ModbusRead(address, 4) : TarkalRead(address, 0, 2);
            const size_t replyLength = protocol ? 9 : 11;
            if (manager.HandleFrame(request.data(), request.size()).size() != replyLength) {
                fmt::print(stderr, "no reply from address {}\n", address);
                ++failed;
                continue;
            }
            volatile size_t sink = 0;
            const double ours = MedianUs([&] { sink = sink + manager.HandleFrame(request.data(), request.size()).size(); });
            volatile uint16_t crc = 0;
            const double floor = MedianUs([&] { crc = static_cast<uint16_t>(crc + Crc16(request.data(), request.size())); });
            worst = std::max(worst, ours);
            fmt::print("{:<7} address {:3}: {:8.3f} us per frame   floor (Crc16 of the request) {:7.3f} us\n",
                       protocol ? "Modbus" : "Tarkal", address, ours, floor);
        }
    }
    fmt::print("target: <= {:.0f} us per frame -> {}\n", kTargetUs, worst <= kTargetUs ? "met" : "NOT met");
    return failed == 0 ? 0 : 1;
}
