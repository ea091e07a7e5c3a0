#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "emulator/converter_mo.h"
#include "emulator/emulator_line.h"
#include "emulator/virtual_devices.h"
#include "platform/clock.h"
#include "platform/timers.h"

namespace zevo {

// The emulated bus: a list of virtual devices answering, on a line of their own, whatever another
// master asks in Tarkal or (through the converter) in Modbus RTU. Frame handling is pure: HandleFrame
// takes one frame and gives the reply, so it runs without any port.
class TVirtualDeviceManager {
public:
    using TTrafficEvent = std::function<void(const uint8_t* buffer, uint16_t length, uint8_t direction)>;
    // Traffic directions of OnTraffic.
    static constexpr uint8_t DirectionSent = 0;
    static constexpr uint8_t DirectionReceived = 1;
    static constexpr size_t MaxDevices = 255;

    // Both may be null: then the manager only handles frames given to HandleFrame and SetActive
    // never succeeds.
    // The clock counts the devices' machine time.
    explicit TVirtualDeviceManager(TTimerService* timers = nullptr, std::unique_ptr<TEmulatorLine> line = nullptr,
                                   TClock& clock = SystemClock());
    ~TVirtualDeviceManager();
    TVirtualDeviceManager(const TVirtualDeviceManager&) = delete;
    TVirtualDeviceManager& operator=(const TVirtualDeviceManager&) = delete;

    void ClearDevices();
    // Appends count devices of the model while addresses remain (1..255). A code that is not emulated
    // creates nothing but still uses up the addresses.
    void AddDevices(int modelCode, int count);
    int DeviceCount() const { return static_cast<int>(FDevices.size()); }
    // nullptr outside 0..DeviceCount()-1.
    TVirtualDevice* Devices(int index) const;
    // The first device with this address; nullptr when none has it.
    TVirtualDevice* DeviceByAddress(uint8_t address) const;
    // The first device with this address that hears the frame being handled (its protocol, its
    // rate); outside a frame the same as DeviceByAddress.
    TVirtualDevice* ListeningDevice(uint8_t address) const;
    // The model name; "Out of range!" past the end of the list.
    std::string DeviceName(int index) const;
    int CountChannelsOfKind(int index, TVirtualChannelKind kind) const;
    uint16_t AddressCounter() const { return FAddressCounter; }

    // Opens the line and starts the 10 ms receive timer; stays inactive when the port does not open.
    void SetActive(bool on);
    bool Active() const { return FActive; }
    // Port number (COMn) and rate code (1 = 110 .. 13 = 115200 bit/s); ignored while active.
    void SetPortAndRate(uint16_t portNumber, uint8_t rateCode);
    uint16_t PortNumber() const { return FPortNumber; }
    uint8_t RateCode() const { return FRateCode; }
    // 0 for a code outside 1..13.
    static uint32_t BaudRateOfCode(uint8_t rateCode);
    // The rate of the line the devices are on until one is given a rate of its own: the rate code's,
    // unless set here (a front end that opens the line itself at any rate); 0 returns to the code's.
    void SetLineBaud(uint32_t baudRate) { FLineBaud = baudRate; }
    uint32_t LineBaud() const { return FLineBaud ? FLineBaud : BaudRateOfCode(FRateCode); }
    // The line's parity and stop bits, as the devices report them (0 none / 0 one stop bit).
    uint8_t LineParity = 0;
    uint8_t LineStopBits = 0;
    // True when some device listens at this rate (the line's own, or one a master moved it to).
    bool ListensAt(uint32_t baudRate) const;
    TClock& Clock() const { return *FClock; }
    // When the emulator started, on the clock's tick: machine time 0.
    uint64_t StartTick() const { return FStartTick; }

    // 0 = Tarkal, 1 = Modbus RTU; other values answer nothing.
    uint8_t Protocol = 0;
    // (bytes, length, direction): 1 = received from the line, 0 = sent.
    TTrafficEvent OnTraffic;

    // One frame received from the line (traffic notification, then HandleFrame).
    void ReceiveFrame(const uint8_t* data, size_t length);
    // Handles one received frame, sent at baudRate (0: the line's rate), and returns the reply that
    // went to the line; empty: no reply. The frame is offered to the devices that speak Tarkal
    // and then, through the converter, to those that speak Modbus RTU; each device hears only
    // its own protocol and rate. The span points into the manager and stays valid until the next frame.
    std::span<const uint8_t> HandleFrame(const uint8_t* data, size_t length, uint32_t baudRate = 0);
    // The same, with the reply copied out (a reused vector does not allocate again).
    bool HandleFrame(const uint8_t* data, size_t length, std::vector<uint8_t>& reply, uint32_t baudRate = 0);

    // The 11-byte Tarkal frame in the buffer: checked, parsed, answered in place. True: the answer
    // is in TarkalFrame().
    bool ProcessFrame();
    uint8_t* TarkalFrame() { return FFrame; }
    void SetTarkalFillPosition(uint8_t value) { FFramePosition = value; }
    const TVirtualRequest& Request() const { return FRequest; }
    TConverterMO& Converter() { return *FConverter; }

private:
    static constexpr uint32_t TimerPeriodMs = 10;

    static constexpr uint8_t AnyProtocol = 0xFF;

    void StartTimer();
    void StopTimer();
    void TimerTick();

    std::vector<std::unique_ptr<TVirtualDevice>> FDevices;
    uint16_t FAddressCounter = 1;
    bool FActive = false;
    std::unique_ptr<TEmulatorLine> FLine;
    std::unique_ptr<TConverterMO> FConverter;
    TTimerService* FTimers;
    TTimerId FTimer = 0;
    bool FTimerRunning = false;
    uint16_t FPortNumber = 1;
    uint8_t FRateCode = 7;  // 9600 bit/s
    uint8_t FFrame[11] = {};
    uint8_t FFramePosition = 0;
    TVirtualRequest FRequest;
    uint32_t FLineBaud = 0;
    TClock* FClock;
    uint64_t FStartTick;
    // Who may answer the frame being handled: its protocol and rate (any, outside a frame).
    uint8_t FFrameProtocol = AnyProtocol;
    uint32_t FFrameBaud = 0;
};

}  // namespace zevo
