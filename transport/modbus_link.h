#pragma once
#include <cstddef>
#include <cstdint>

namespace zevo {

// What a serial driver offers the space: write a frame, then read a given number of bytes, giving
// up after the driver's own input time-out. Both return the bytes actually moved.
class TModbusLink {
public:
    virtual ~TModbusLink() = default;
    virtual size_t SendData(const uint8_t* data, size_t count) = 0;
    virtual size_t ReadData(uint8_t* buffer, size_t count) = 0;
};

}  // namespace zevo
