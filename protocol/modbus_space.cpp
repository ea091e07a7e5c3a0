#include "protocol/modbus_space.h"

#include <algorithm>
#include <bit>

#include "helper/helper.h"
#include "helper/number_format.h"
#include "protocol/buffer.h"

namespace zevo {

// ---------------------------------------------------------------------------------------------
// Transports

TModbusTransport::~TModbusTransport()
{
    for (TModbusSpace* space : FUsers)
        if (space->FTransport == this) space->FTransport = nullptr;
}

bool TModbusTransport::TransferRequest(TRequest&, uint16_t) { return false; }

bool TCOMPortTransport::TransferRequest(TRequest& request, uint16_t replyLength)
{
    if (Bus == nullptr || request.Length > TRequest::Capacity || replyLength > TRequest::Capacity) return false;
    // Half a frame is no request: the device would only answer it with silence after a time-out.
    if (Bus->SendData(request.Data, request.Length) != request.Length) return false;
    return Bus->ReadData(request.Data, replyLength) == replyLength;
}

// ---------------------------------------------------------------------------------------------
// Values

uint8_t* TModbusData::Bytes(size_t count) const
{
    TModbusSpace* space = FParameter.ModbusSpace();
    const size_t first = 2u * FParameter.RegisterOffset();
    if (space == nullptr || first + count > TModbusSpace::ImageSize) return nullptr;
    return space->Image() + first;
}

uint16_t TModbusData::WordValue() const
{
    const uint8_t* b = Bytes(2);
    if (b == nullptr) return 0;
    if (FParameter.ByteOrder == TModbusParamByteOrder::mbo3210) return static_cast<uint16_t>(b[0] << 8 | b[1]);
    return static_cast<uint16_t>(b[1] << 8 | b[0]);
}

void TModbusData::SetWordValue(uint16_t value)
{
    uint8_t* b = Bytes(2);
    if (b == nullptr || value == WordValue()) return;
    FParameter.Modified = true;
    const auto high = static_cast<uint8_t>(value >> 8);
    const auto low = static_cast<uint8_t>(value);
    const bool bigEndian = FParameter.ByteOrder == TModbusParamByteOrder::mbo3210;
    b[0] = bigEndian ? high : low;
    b[1] = bigEndian ? low : high;
}

// The image bytes are taken least significant first and the order's conversion is applied on top;
// every conversion is its own inverse, so the store applies the same one.
uint32_t TModbusData::DWordValue() const
{
    const uint8_t* b = Bytes(4);
    if (b == nullptr) return 0;
    const uint32_t raw = static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                         static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
    return ConvertOrder(static_cast<uint8_t>(FParameter.ByteOrder), raw);
}

void TModbusData::SetDWordValue(uint32_t value)
{
    uint8_t* b = Bytes(4);
    if (b == nullptr || value == DWordValue()) return;
    FParameter.Modified = true;
    const uint32_t raw = ConvertOrder(static_cast<uint8_t>(FParameter.ByteOrder), value);
    for (int i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(raw >> (8 * i));
}

float TModbusData::FloatValue() const { return std::bit_cast<float>(DWordValue()); }

void TModbusData::SetFloatValue(float value) { SetDWordValue(std::bit_cast<uint32_t>(value)); }

// ---------------------------------------------------------------------------------------------
// Parameters

TModbusParameter::TModbusParameter() = default;

TModbusParameter::~TModbusParameter() { SetModbusSpace(nullptr); }

void TModbusParameter::SetModbusSpace(TModbusSpace* space)
{
    if (space == FSpace) return;
    if (FSpace != nullptr) {
        FSpace->FParams.Remove(this);
        FSpace->Renumber();
    }
    FSpace = space;
    FRegisterOffset = 0;
    FRegisterAddress = 0;
    if (FSpace != nullptr) {
        FSpace->FParams.Add(this);
        FSpace->Renumber();
    }
}

void TModbusParameter::SetIndex(uint16_t value)
{
    FIndex = value;
    Relocate();
}

void TModbusParameter::SetParamType(TModbusParamType value)
{
    FParamType = value;
    if (FSpace != nullptr) FSpace->Renumber();
}

void TModbusParameter::Relocate()
{
    if (FSpace == nullptr) return;
    FSpace->FParams.Remove(this);
    FSpace->FParams.Add(this);
    FSpace->Renumber();
}

std::string TModbusParameter::ValueText() const
{
    switch (FParamType) {
        case TModbusParamType::mptSingle: return FormatFloat(FloatMask, FData.FloatValue());
        case TModbusParamType::mptWord: return IntToStr(FData.WordValue());
        default: return IntToStr(FData.IntegerValue());
    }
}

void TModbusParamList::Add(TModbusParameter* parameter)
{
    if (parameter == nullptr || std::find(FItems.begin(), FItems.end(), parameter) != FItems.end()) return;
    auto at = std::find_if(FItems.begin(), FItems.end(),
                           [&](const TModbusParameter* p) { return p->Index() > parameter->Index(); });
    FItems.insert(at, parameter);
}

void TModbusParamList::Remove(TModbusParameter* parameter)
{
    FItems.erase(std::remove(FItems.begin(), FItems.end(), parameter), FItems.end());
}

void TModbusParamList::ClearModified()
{
    for (TModbusParameter* p : FItems) p->Modified = false;
}

// ---------------------------------------------------------------------------------------------
// Space

TModbusSpace::TModbusSpace(TTimerService& timers) : FTimers(timers) { StartReadTimer(); }

TModbusSpace::~TModbusSpace()
{
    StopReadTimer();
    if (FManager != nullptr) FManager->Unregister(this);
    SetModbusTransport(nullptr);
    for (size_t i = 0; i < FParams.Count(); ++i) FParams.Items(i)->FSpace = nullptr;
}

void TModbusSpace::SetModbusSpaceManager(TModbusSpaceManager* manager)
{
    if (manager == FManager) return;
    if (FManager != nullptr) FManager->Unregister(this);
    // Register sets FManager; a running manager refuses and the space stays without one.
    if (manager != nullptr) manager->Register(this);
}

void TModbusSpace::SetModbusTransport(TModbusTransport* transport)
{
    if (FTransport != nullptr) {
        auto& users = FTransport->FUsers;
        users.erase(std::remove(users.begin(), users.end(), this), users.end());
        if (FTransport->FSpace == this) FTransport->FSpace = users.empty() ? nullptr : users.back();
    }
    FTransport = transport;
    if (transport != nullptr) {
        transport->FUsers.push_back(this);
        transport->FSpace = this;
    }
}

void TModbusSpace::SetBaseAddress(uint16_t value)
{
    FBaseAddress = value;
    Renumber();
}

void TModbusSpace::SetReadInterval(int value)
{
    FReadInterval = value;
    StartReadTimer();
}

void TModbusSpace::StartReadTimer()
{
    StopReadTimer();
    const auto interval = static_cast<uint32_t>(std::max(FReadInterval, 1));
    FReadTimer = FTimers.AddTimer(interval, false, [this] {
        // A one-shot timer: it is gone once it has fired.
        FReadTimerActive = false;
        FReadDue = true;
    });
    FReadTimerActive = true;
}

void TModbusSpace::StopReadTimer()
{
    if (FReadTimerActive) FTimers.RemoveTimer(FReadTimer);
    FReadTimerActive = false;
}

void TModbusSpace::Renumber()
{
    uint32_t offset = 0;
    for (size_t i = 0; i < FParams.Count(); ++i) {
        TModbusParameter* p = FParams.Items(i);
        p->FRegisterOffset = static_cast<uint16_t>(offset);
        p->FRegisterAddress = static_cast<uint16_t>(offset + FBaseAddress);
        offset = std::min<uint32_t>(offset + p->RegisterCount(), UINT16_MAX);
    }
    FRegisterTotal = static_cast<uint16_t>(offset);
}

bool TModbusSpace::Transfer(uint16_t length, uint16_t replyLength)
{
    PutCrc16(FRequest.Data, length);
    FRequest.Length = static_cast<uint16_t>(length + 2);
    if (FTransport->OnRequest) FTransport->OnRequest(true, FRequest);
    if (!FTransport->TransferRequest(FRequest, replyLength)) return false;
    FRequest.Length = replyLength;
    if (FTransport->OnRequest) FTransport->OnRequest(false, FRequest);
    // Address, function and counts of the reply are not compared: an intact frame is taken.
    return Crc16(FRequest.Data, replyLength) == 0;
}

namespace {

// Address, function, first register (high byte first), register count: the head of both requests.
uint16_t PutHead(uint8_t* d, uint8_t address, uint8_t function, uint16_t reg, uint16_t count)
{
    d[0] = address;
    d[1] = function;
    d[2] = static_cast<uint8_t>(reg >> 8);
    d[3] = static_cast<uint8_t>(reg);
    d[4] = static_cast<uint8_t>(count >> 8);
    d[5] = static_cast<uint8_t>(count);
    return 6;
}

}  // namespace

bool TModbusSpace::WriteParameter(const TModbusParameter& p)
{
    const uint16_t n = p.RegisterCount();
    const size_t first = 2u * p.RegisterOffset();
    if (first + 2u * n > ImageSize) return false;
    uint16_t length = PutHead(FRequest.Data, DeviceAddress, 16, p.RegisterAddress(), n);
    FRequest.Data[length++] = static_cast<uint8_t>(2 * n);
    std::copy_n(FImage + first, 2 * n, FRequest.Data + length);
    length = static_cast<uint16_t>(length + 2 * n);
    return Transfer(length, 8);
}

bool TModbusSpace::WriteBlock()
{
    // Nothing to write is no reason for a request a device would refuse.
    if (FRegisterTotal == 0) return true;
    if (FRegisterTotal > MaxBlockWrite) return false;
    uint16_t length = PutHead(FRequest.Data, DeviceAddress, 16, FBaseAddress, FRegisterTotal);
    FRequest.Data[length++] = static_cast<uint8_t>(2 * FRegisterTotal);
    std::copy_n(FImage, 2 * FRegisterTotal, FRequest.Data + length);
    length = static_cast<uint16_t>(length + 2 * FRegisterTotal);
    return Transfer(length, 8);
}

// Two registers whatever the type: a word parameter also refreshes the register after it.
bool TModbusSpace::ReadParameter(const TModbusParameter& p)
{
    const size_t first = 2u * p.RegisterOffset();
    if (first + 2u * p.RegisterCount() > ImageSize) return false;
    if (!Transfer(PutHead(FRequest.Data, DeviceAddress, 3, p.RegisterAddress(), 2), 9)) return false;
    std::copy_n(FRequest.Data + 3, std::min<size_t>(4, ImageSize - first), FImage + first);
    return true;
}

bool TModbusSpace::ReadBlock()
{
    if (FRegisterTotal == 0) return true;
    if (FRegisterTotal > MaxBlockRead) return false;
    const auto replyLength = static_cast<uint16_t>(2 * FRegisterTotal + 5);
    if (!Transfer(PutHead(FRequest.Data, DeviceAddress, 3, FBaseAddress, FRegisterTotal), replyLength)) return false;
    std::copy_n(FRequest.Data + 3, 2 * FRegisterTotal, FImage);
    return true;
}

bool TModbusSpace::Refresh()
{
    if (!Enabled || FTransport == nullptr || IsSlave) return false;

    if (SingleWriteMode) {
        for (size_t i = 0; i < FParams.Count(); ++i) {
            TModbusParameter* p = FParams.Items(i);
            if (!p->Modified && !WriteIAC) continue;
            // What is not written stays Modified and goes out on the next cycle.
            if (!WriteParameter(*p)) return false;
            p->Modified = false;
        }
    } else {
        bool any = WriteIAC;
        for (size_t i = 0; i < FParams.Count() && !any; ++i) any = FParams.Items(i)->Modified;
        if (any) {
            if (!WriteBlock()) return false;
            FParams.ClearModified();
        }
    }

    if (FReadDue || RefreshIAC) {
        FReadDue = false;
        StartReadTimer();
        if (SingleReadMode) {
            for (size_t i = 0; i < FParams.Count(); ++i) {
                const TModbusParameter* p = FParams.Items(i);
                if (p->Access == TModbusParamAccess::mpaWriteOnly) continue;
                if (!ReadParameter(*p)) return false;
            }
        } else if (!ReadBlock()) {
            return false;
        }
    }

    if (OnAfterRefresh) OnAfterRefresh();
    return true;
}

// ---------------------------------------------------------------------------------------------
// Manager

TModbusSpaceManager::~TModbusSpaceManager()
{
    SetRunning(false);
    for (TModbusSpace* space : FSpaces) space->FManager = nullptr;
}

bool TModbusSpaceManager::Register(TModbusSpace* space)
{
    if (FRunning || space == nullptr || std::find(FSpaces.begin(), FSpaces.end(), space) != FSpaces.end())
        return false;
    if (space->FManager != nullptr) space->FManager->Unregister(space);
    FSpaces.push_back(space);
    space->FManager = this;
    return true;
}

void TModbusSpaceManager::Unregister(TModbusSpace* space)
{
    auto it = std::find(FSpaces.begin(), FSpaces.end(), space);
    if (it == FSpaces.end()) return;
    FSpaces.erase(it);
    space->FManager = nullptr;
}

void TModbusSpaceManager::SetRunning(bool value)
{
    if (value == FRunning) return;
    if (value) {
        for (TModbusSpace* space : FSpaces) space->Renumber();
        FTimer = FTimers.AddTimer(ProcessIntervalMs, true, [this] { Process(); });
    } else {
        FTimers.RemoveTimer(FTimer);
    }
    FRunning = value;
}

void TModbusSpaceManager::Process()
{
    // A handler run by a refresh may let a space go; only spaces still registered are refreshed.
    const std::vector<TModbusSpace*> spaces = FSpaces;
    for (TModbusSpace* space : spaces)
        if (std::find(FSpaces.begin(), FSpaces.end(), space) != FSpaces.end()) space->Refresh();
}

}  // namespace zevo
