#include "emulator/virtual_device_manager.h"

#include <algorithm>
#include <cstring>

#include "protocol/buffer.h"

namespace zevo {

TVirtualDeviceManager::TVirtualDeviceManager(TTimerService* timers, std::unique_ptr<TEmulatorLine> line, TClock& clock)
    : FLine(std::move(line)),
      FConverter(std::make_unique<TConverterMO>(this)),
      FTimers(timers),
      FClock(&clock),
      FStartTick(clock.TickMs())
{
    if (FLine) {
        FLine->OnFrame = [this](const uint8_t* data, size_t length) { ReceiveFrame(data, length); };
        FLine->ListensAt = [this](uint32_t baud) { return ListensAt(baud); };
    }
}

TVirtualDeviceManager::~TVirtualDeviceManager()
{
    SetActive(false);
    ClearDevices();
}

void TVirtualDeviceManager::ClearDevices()
{
    FDevices.clear();
    FAddressCounter = 1;
}

void TVirtualDeviceManager::AddDevices(int modelCode, int count)
{
    for (int i = 0; i < count && FAddressCounter < 256; ++i) {
        std::unique_ptr<TVirtualDevice> device = CreateVirtualDevice(modelCode, this);
        if (device) {
            device->System().SetAddress(static_cast<uint8_t>(FAddressCounter));
            device->System().SetSerialNumber(FAddressCounter + 1245u);
            FDevices.push_back(std::move(device));
        }
        ++FAddressCounter;
    }
}

TVirtualDevice* TVirtualDeviceManager::Devices(int index) const
{
    if (index < 0 || index >= DeviceCount()) return nullptr;
    return FDevices[index].get();
}

TVirtualDevice* TVirtualDeviceManager::DeviceByAddress(uint8_t address) const
{
    for (const auto& device : FDevices)
        if (device->Address() == address) return device.get();
    return nullptr;
}

TVirtualDevice* TVirtualDeviceManager::ListeningDevice(uint8_t address) const
{
    for (const auto& device : FDevices)
        if (device->Address() == address &&
            (FFrameProtocol == AnyProtocol || device->Hears(FFrameProtocol, FFrameBaud)))
            return device.get();
    return nullptr;
}

bool TVirtualDeviceManager::ListensAt(uint32_t baudRate) const
{
    if (baudRate == LineBaud()) return true;
    for (const auto& device : FDevices)
        if (device->System().BaudRate() == baudRate) return true;
    return false;
}

std::string TVirtualDeviceManager::DeviceName(int index) const
{
    const TVirtualDevice* device = Devices(index);
    if (device == nullptr) return "Out of range!";
    return VirtualModelName(device->ModelCode());
}

int TVirtualDeviceManager::CountChannelsOfKind(int index, TVirtualChannelKind kind) const
{
    const TVirtualDevice* device = Devices(index);
    return device ? device->CountChannelsOfKind(kind) : 0;
}

// --- the line ----------------------------------------------------------------------------------

uint32_t TVirtualDeviceManager::BaudRateOfCode(uint8_t rateCode)
{
    static constexpr uint32_t rates[] = {110,   300,   600,   1200,  2400,  4800,  9600,
                                         14400, 19200, 38400, 56000, 57600, 115200};
    if (rateCode < 1 || rateCode > std::size(rates)) return 0;
    return rates[rateCode - 1];
}

void TVirtualDeviceManager::SetPortAndRate(uint16_t portNumber, uint8_t rateCode)
{
    if (FActive) return;
    FPortNumber = portNumber;
    FRateCode = rateCode;
}

void TVirtualDeviceManager::SetActive(bool on)
{
    if (on == FActive) return;
    if (on) {
        if (FLine == nullptr || FTimers == nullptr) return;
        if (!FLine->Open(FPortNumber, BaudRateOfCode(FRateCode))) return;
        FActive = true;
        StartTimer();
    } else {
        FActive = false;
        StopTimer();
        FLine->Close();
    }
}

void TVirtualDeviceManager::StartTimer()
{
    FTimer = FTimers->AddTimer(TimerPeriodMs, false, [this] { TimerTick(); });
    FTimerRunning = true;
}

void TVirtualDeviceManager::StopTimer()
{
    if (!FTimerRunning) return;
    FTimers->RemoveTimer(FTimer);
    FTimerRunning = false;
}

void TVirtualDeviceManager::TimerTick()
{
    // A one-shot timer that restarts itself: a slow frame never piles up ticks behind it.
    FTimerRunning = false;
    FLine->CheckSilence();
    if (FActive && !FTimerRunning) StartTimer();
}

// --- frames ------------------------------------------------------------------------------------

void TVirtualDeviceManager::ReceiveFrame(const uint8_t* data, size_t length)
{
    if (OnTraffic) OnTraffic(data, static_cast<uint16_t>(std::min<size_t>(length, UINT16_MAX)), DirectionReceived);
    HandleFrame(data, length, FLine ? FLine->FrameBaudRate() : 0);
}

std::span<const uint8_t> TVirtualDeviceManager::HandleFrame(const uint8_t* data, size_t length, uint32_t baudRate)
{
    std::span<const uint8_t> reply;
    FFrameBaud = baudRate ? baudRate : LineBaud();
    // A frame longer than 11 bytes is no Tarkal request, one longer than 70 no Modbus request the
    // converter takes; which protocol a frame is in, only the device at its address can tell (an
    // 11-byte Modbus write of one register checks as a Tarkal frame too).
    if (length <= TBuffer::FrameSize) {
        FFrameProtocol = 0;
        if (length) std::memcpy(FFrame, data, length);
        FFramePosition = static_cast<uint8_t>(length);
        if (ProcessFrame()) reply = {FFrame, TBuffer::FrameSize};
        FFramePosition = 0;
    }
    if (reply.empty() && length <= TConverterMO::BufferSize) {
        FFrameProtocol = 1;
        FConverter->Clear();
        if (FConverter->Append(data, length) && FConverter->HandleRequest())
            reply = {FConverter->Buffer(), FConverter->FillPosition()};
    }
    FFrameProtocol = AnyProtocol;
    FFrameBaud = 0;
    if (!reply.empty()) {
        if (OnTraffic) OnTraffic(reply.data(), static_cast<uint16_t>(reply.size()), DirectionSent);
        if (FActive && FLine) FLine->Write(reply.data(), reply.size());
    }
    FFramePosition = 0;
    FConverter->Clear();
    return reply;
}

bool TVirtualDeviceManager::HandleFrame(const uint8_t* data, size_t length, std::vector<uint8_t>& reply,
                                        uint32_t baudRate)
{
    const std::span<const uint8_t> r = HandleFrame(data, length, baudRate);
    reply.assign(r.begin(), r.end());
    return !r.empty();
}

bool TVirtualDeviceManager::ProcessFrame()
{
    if (FFramePosition != TBuffer::FrameSize) {
        if (FFramePosition > TBuffer::FrameSize) FFramePosition = 0;
        return false;
    }
    // 0 addr | 1 op | 2 object | 3-4 property | 5-8 value | 9-10 CRC low byte first
    const uint16_t checksum = static_cast<uint16_t>(FFrame[9] << 8 | FFrame[10]);
    if (Crc16(FFrame, 9) != checksum) {
        FFramePosition = 0;
        return false;
    }
    FRequest.Address = FFrame[0];
    FRequest.Operation = FFrame[1];
    FRequest.ObjectNumber = FFrame[2];
    FRequest.PropertyNumber = static_cast<uint16_t>(FFrame[3] << 8 | FFrame[4]);
    FRequest.Value = static_cast<uint32_t>(FFrame[5]) << 24 | static_cast<uint32_t>(FFrame[6]) << 16 |
                     static_cast<uint32_t>(FFrame[7]) << 8 | FFrame[8];
    FRequest.Checksum = checksum;

    bool answered = false;
    for (const auto& device : FDevices)
        if ((FFrameProtocol == AnyProtocol || device->Hears(FFrameProtocol, FFrameBaud)) &&
            device->HandleRequest(FRequest)) {
            answered = true;
            break;
        }
    if (!answered) return false;

    FFrame[0] = FRequest.Address;
    FFrame[1] = FRequest.Operation;
    FFrame[2] = FRequest.ObjectNumber;
    FFrame[3] = static_cast<uint8_t>(FRequest.PropertyNumber >> 8);
    FFrame[4] = static_cast<uint8_t>(FRequest.PropertyNumber);
    FFrame[5] = static_cast<uint8_t>(FRequest.Value >> 24);
    FFrame[6] = static_cast<uint8_t>(FRequest.Value >> 16);
    FFrame[7] = static_cast<uint8_t>(FRequest.Value >> 8);
    FFrame[8] = static_cast<uint8_t>(FRequest.Value);
    PutCrc16(FFrame, 9);
    return true;
}

}  // namespace zevo
