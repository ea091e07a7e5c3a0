#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/timers.h"
#include "transport/modbus_link.h"

namespace zevo {

// A device reached purely in Modbus RTU as a block of holding registers that carries named
// parameters one after another. The space keeps a local image of the block, writes what changed,
// refreshes the image on a timer and hands out typed values. Only functions 3 and 16 are used.

enum class TModbusParamByteOrder : uint8_t { mbo3210, mbo0123, mbo1032, mbo2301 };
enum class TModbusParamType : uint8_t { mptSingle, mptWord, mptInteger };
enum class TModbusParamAccess : uint8_t { mpaReadOnly, mpaWriteOnly, mpaReadWrite };
enum class TModbusTransportType : uint8_t { mttCOM, mttLAN };

// The request and, after the transfer, the reply of one exchange.
struct TRequest {
    static constexpr size_t Capacity = 1052;
    uint8_t Data[Capacity] = {};
    // Bytes of the request to send, or of the reply expected/received.
    uint16_t Length = 0;
};

class TModbusSpace;

// aOut is true just before a request leaves and false after a reply came (the reply then in the
// request's buffer, its length the reply length).
using TOnModbusRequest = std::function<void(bool aOut, TRequest& aRequest)>;

// How a request reaches the device. The base transport reaches nothing.
class TModbusTransport {
public:
    TModbusTransport() = default;
    TModbusTransport(const TModbusTransport&) = delete;
    TModbusTransport& operator=(const TModbusTransport&) = delete;
    virtual ~TModbusTransport();

    TModbusTransportType TransportType() const { return TModbusTransportType::mttCOM; }
    TModbusSpace* Space() const { return FSpace; }
    TOnModbusRequest OnRequest;

    // Sends request.Length bytes and reads replyLength bytes back into request.Data.
    virtual bool TransferRequest(TRequest& request, uint16_t replyLength);

private:
    friend class TModbusSpace;
    // The space last attached; a transport may serve several spaces on one line, and every one
    // of them is let go when the transport goes.
    TModbusSpace* FSpace = nullptr;
    std::vector<TModbusSpace*> FUsers;
};

class TCOMPortTransport final : public TModbusTransport {
public:
    TModbusLink* Bus = nullptr;
    bool TransferRequest(TRequest& request, uint16_t replyLength) override;
};

class TModbusParameter;

// Typed view of one parameter's bytes in its space's image. A parameter outside a space, or one
// whose bytes lie beyond the image, reads 0 and ignores stores.
class TModbusData {
public:
    explicit TModbusData(TModbusParameter& parameter) : FParameter(parameter) {}

    uint16_t WordValue() const;
    uint32_t DWordValue() const;
    int32_t IntegerValue() const { return static_cast<int32_t>(DWordValue()); }
    float FloatValue() const;

    // A store of the value already held changes nothing, so nothing is written for it.
    void SetWordValue(uint16_t value);
    void SetDWordValue(uint32_t value);
    void SetIntegerValue(int32_t value) { SetDWordValue(static_cast<uint32_t>(value)); }
    void SetFloatValue(float value);

private:
    uint8_t* Bytes(size_t count) const;
    TModbusParameter& FParameter;
};

// One named value in a space's register block.
class TModbusParameter {
public:
    TModbusParameter();
    TModbusParameter(const TModbusParameter&) = delete;
    TModbusParameter& operator=(const TModbusParameter&) = delete;
    ~TModbusParameter();

    std::string Name;
    TModbusParamByteOrder ByteOrder = TModbusParamByteOrder::mbo3210;
    std::string Description;
    std::string FloatMask = "0.00";
    TModbusParamAccess Access = TModbusParamAccess::mpaReadWrite;
    std::string UnitOfMeasure;
    // A new value was stored and has not been written yet.
    bool Modified = false;

    TModbusSpace* ModbusSpace() const { return FSpace; }
    // Inserts the parameter into the space's list (leaving the previous one) and renumbers.
    void SetModbusSpace(TModbusSpace* space);
    uint16_t Index() const { return FIndex; }
    // Inside a space the parameter moves to its new place and the space is renumbered.
    void SetIndex(uint16_t value);
    TModbusParamType ParamType() const { return FParamType; }
    void SetParamType(TModbusParamType value);

    // 1 for a word, 2 for a single or an integer.
    uint16_t RegisterCount() const { return FParamType == TModbusParamType::mptWord ? 1 : 2; }
    uint16_t RegisterOffset() const { return FRegisterOffset; }
    uint16_t RegisterAddress() const { return FRegisterAddress; }

    TModbusData& Data() { return FData; }
    const TModbusData& Data() const { return FData; }
    // The value as a window shows it: a single through FloatMask, a word or an integer in decimal.
    std::string ValueText() const;

private:
    friend class TModbusSpace;
    void Relocate();

    TModbusSpace* FSpace = nullptr;
    uint16_t FIndex = 0;
    TModbusParamType FParamType = TModbusParamType::mptWord;
    TModbusData FData{*this};
    uint16_t FRegisterOffset = 0;
    uint16_t FRegisterAddress = 0;
};

// The parameters of one space in Index order; it refers to them, their owners keep them.
class TModbusParamList {
public:
    // Goes after every parameter with an equal or smaller Index.
    void Add(TModbusParameter* parameter);
    void Remove(TModbusParameter* parameter);
    size_t Count() const { return FItems.size(); }
    // nullptr outside the list.
    TModbusParameter* Items(size_t index) const { return index < FItems.size() ? FItems[index] : nullptr; }
    void ClearModified();

private:
    std::vector<TModbusParameter*> FItems;
};

class TModbusSpaceManager;

// One register block of one device: image, parameters, read and write strategy, transport.
class TModbusSpace {
public:
    static constexpr size_t ImageSize = 1025;
    // Function 3 carries at most 125 registers, function 16 at most 123 (byte count 246).
    static constexpr uint16_t MaxBlockRead = 125;
    static constexpr uint16_t MaxBlockWrite = 123;

    explicit TModbusSpace(TTimerService& timers);
    TModbusSpace(const TModbusSpace&) = delete;
    TModbusSpace& operator=(const TModbusSpace&) = delete;
    ~TModbusSpace();

    TModbusSpaceManager* ModbusSpaceManager() const { return FManager; }
    // Leaves the previous manager and registers with the new one.
    void SetModbusSpaceManager(TModbusSpaceManager* manager);
    TModbusTransport* ModbusTransport() const { return FTransport; }
    // Also points the transport back at this space.
    void SetModbusTransport(TModbusTransport* transport);

    uint8_t DeviceAddress = 1;
    uint16_t BaseAddress() const { return FBaseAddress; }
    void SetBaseAddress(uint16_t value);
    int ReadInterval() const { return FReadInterval; }
    // Restarts the read timer with the new period.
    void SetReadInterval(int value);
    int WriteInterval = 100;
    bool Enabled = true;
    bool RefreshIAC = false;
    bool WriteIAC = false;
    int RestoreConnection = 0;
    bool SingleWriteMode = true;
    bool SingleReadMode = false;
    bool IsSlave = false;
    std::function<void()> OnAfterRefresh;

    TModbusParamList& Params() { return FParams; }
    const TModbusParamList& Params() const { return FParams; }
    uint16_t RegisterTotal() const { return FRegisterTotal; }
    uint8_t* Image() { return FImage; }
    const uint8_t* Image() const { return FImage; }
    const TRequest& Request() const { return FRequest; }
    bool ReadDue() const { return FReadDue; }

    void Renumber();
    // One cycle: write what changed, read when due. True when the whole cycle succeeded.
    bool Refresh();

private:
    friend class TModbusParameter;
    friend class TModbusTransport;
    friend class TModbusSpaceManager;

    void StartReadTimer();
    void StopReadTimer();
    bool WriteParameter(const TModbusParameter& p);
    bool WriteBlock();
    bool ReadParameter(const TModbusParameter& p);
    bool ReadBlock();
    // Sends the request built so far (CRC appended) and checks the reply's CRC.
    bool Transfer(uint16_t length, uint16_t replyLength);

    TTimerService& FTimers;
    TModbusSpaceManager* FManager = nullptr;
    TModbusTransport* FTransport = nullptr;
    uint16_t FBaseAddress = 4096;
    int FReadInterval = 100;
    TRequest FRequest;
    TModbusParamList FParams;
    TTimerId FReadTimer = 0;
    bool FReadTimerActive = false;
    bool FReadDue = false;
    uint16_t FRegisterTotal = 0;
    uint8_t FImage[ImageSize] = {};
};

// Refreshes every registered space every 50 ms, in registration order.
class TModbusSpaceManager {
public:
    static constexpr uint32_t ProcessIntervalMs = 50;

    explicit TModbusSpaceManager(TTimerService& timers) : FTimers(timers) {}
    TModbusSpaceManager(const TModbusSpaceManager&) = delete;
    TModbusSpaceManager& operator=(const TModbusSpaceManager&) = delete;
    ~TModbusSpaceManager();

    // Only while the manager is stopped; false (and nothing changes) otherwise or when already there.
    bool Register(TModbusSpace* space);
    void Unregister(TModbusSpace* space);
    size_t Count() const { return FSpaces.size(); }
    bool Running() const { return FRunning; }
    // Switching on renumbers every space before the first tick.
    void SetRunning(bool value);
    // One tick of the process, as the timer runs it.
    void Process();

private:
    TTimerService& FTimers;
    std::vector<TModbusSpace*> FSpaces;
    TTimerId FTimer = 0;
    bool FRunning = false;
};

}  // namespace zevo
