#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "devices/model_table.h"
#include "platform/clock.h"
#include "protocol/brevis_channel.h"
#include "protocol/buffer.h"
#include "protocol/tarkal_module.h"
#include "transport/access_point.h"

namespace zevo {

class TBrevisModule;
class TSimpleChannel;
class TAOChannel;
class TDIChannel;
class TDOChannel;
class TTermoChannel;
class TFlowChannel;
class TTermoMultiSensorChannel;
class TTermoMultiSensorAlarmChannel;
class TFotoSensorChannel;
class TGMaxChannel;
class TFlameChannel;
class TAlarmSystemChannel;
class TDIOManager;
class TDIOManagerExt;
class TIntachnessCtrlChannel;
class TFileMgrObject;
class TAIKDataStreamController;

// Base of everything a module object owns on one protocol object: channels, DIO managers,
// line-integrity controllers, stream controllers, the file manager object.
class TModuleObject {
public:
    TModuleObject(TBrevisModule& owner, uint8_t objectNumber, int index)
        : FOwner(owner), FObjectNumber(objectNumber), FIndex(index) {}
    TModuleObject(const TModuleObject&) = delete;
    TModuleObject& operator=(const TModuleObject&) = delete;
    virtual ~TModuleObject() = default;

    TBrevisModule& Owner() const { return FOwner; }
    uint8_t ObjectNumber() const { return FObjectNumber; }
    // Position within the channels of its kind on the module (0-based).
    int Index() const { return FIndex; }

protected:
    TBrevisModule& FOwner;
    uint8_t FObjectNumber;
    int FIndex;
};

// Object 0 of every module: identification, flash, firmware version and the machine clock.
// Every operation is one exchange whose success lands in the module's ExchangeOk.
class TSystemChannel final : public TModuleObject {
public:
    explicit TSystemChannel(TBrevisModule& owner);

    // Property 1 (the serial number); 0 on failure.
    int32_t ConnectionTest();
    // Property 5; Modified is cleared on success and set on failure.
    bool SaveToFlash();
    // Property 6; Modified is set either way.
    bool RestoreFromFlash();
    // Property 100; 0 on failure.
    uint32_t FirmwareVersion();
    // Property 102, seconds; 0 on failure.
    uint32_t ReadMachineTime();
    bool WriteMachineTime(uint32_t seconds);

    TTarkalChannel& Channel() { return FChannel; }

private:
    bool Exchange(TChannelDirection direction, uint16_t property, int32_t value);
    TTarkalChannel FChannel;
};

// "20YY.MM.DD::iR.r": build date from bytes 0, 1 and bits 16-20, revisions from bits 24-31 (shown
// only when not zero) and bits 21-23.
std::string FirmwareVersionText(uint32_t word);
// "D:HH:MM:SS" with the days taken modulo 256.
std::string MachineTimeText(uint32_t seconds);

// The application-side image of one physical module: its protocol module (address, access point,
// transfer protocol, Modbus register map), its status flags and the objects of its model.
class TBrevisModule {
public:
    explicit TBrevisModule(TClock& clock = SystemClock());
    TBrevisModule(const TBrevisModule&) = delete;
    TBrevisModule& operator=(const TBrevisModule&) = delete;
    virtual ~TBrevisModule();

    uint8_t Address() const { return FProtocol->Address; }
    // 255 is the broadcast address of no module; it is ignored.
    void SetAddress(uint8_t address);
    TAccessPoint* AP() const { return FProtocol->AP; }
    void SetAP(TAccessPoint* ap) { FProtocol->AP = ap; }
    TPlugAdLink* AdLinkPlug() const { return FProtocol->AdLinkPlug; }
    void SetAdLinkPlug(TPlugAdLink* plug);
    TTransferProtocol TransferProtocol() const { return FProtocol->TransferProtocol; }
    void SetTransferProtocol(TTransferProtocol protocol);

    // Byte order that analog-output values and integer results travel with.
    TByteOrder ByteOrder = TByteOrder::boNAN;
    // The last parameter exchange through any channel of the module succeeded.
    bool ExchangeOk = false;
    // Settings were written since the last successful save to flash.
    bool Modified = false;

    TTarkalModule& Protocol() { return *FProtocol; }
    TModbusPOD& ModbusMap() { return FProtocol->Translator().Map(); }
    TSystemChannel& SystemChannel() { return *FSystemChannel; }
    TClock& Clock() const { return *FClock; }

    // The device-kind code the AdLink dialect selects for this class, if it has one.
    virtual std::optional<uint16_t> AdLinkSelectCode() const { return std::nullopt; }

    // The model class name ("TORNAIKBUS"); empty for the bare base.
    std::string_view ClassName() const { return FLayout ? FLayout->ClassName : std::string_view{}; }
    const TModelLayout* Layout() const { return FLayout; }

    // Every object the model owns (not the system channel), in creation order.
    const std::vector<std::unique_ptr<TModuleObject>>& Objects() const { return FObjects; }
    // The kind of each entry of Objects().
    const std::vector<TObjectKind>& ObjectKinds() const { return FObjectKinds; }
    // The object on a protocol object number; nullptr when the model has none there.
    TModuleObject* ObjectByNumber(uint8_t objectNumber) const;
    // The kind of the object on a protocol object number (the first created there).
    std::optional<TObjectKind> KindOfObject(uint8_t objectNumber) const;
    // The index-th object of a kind; nullptr when index is not below the kind's count.
    TModuleObject* ObjectOfKind(TObjectKind kind, int index) const;
    int CountOfKind(TObjectKind kind) const;

    // Typed accessors, one per kind; nullptr when the index is not below the kind's count on
    // this model (or the model has no such object).
    TSimpleChannel* AIChannel(int index) const;
    TAOChannel* AOChannel(int index) const;
    TDIChannel* DIChannel(int index) const;
    TDOChannel* DOChannel(int index) const;
    TTermoChannel* TermoChannel(int index) const;
    TFlowChannel* FlowChannel(int index) const;
    TTermoMultiSensorChannel* TermoMultiSensorChannel(int index) const;
    TFotoSensorChannel* FotoSensorChannel(int index) const;
    TTermoMultiSensorAlarmChannel* TermoMultiSensorAlarmChannel() const;
    TGMaxChannel* GMaxChannel() const;
    TFlameChannel* FlameChannel() const;
    TAlarmSystemChannel* AlarmSystemChannel() const;
    TDIOManager* DIOManager() const;
    TDIOManagerExt* DIOManagerExt() const;
    // The line-integrity controller, whatever its kind.
    TIntachnessCtrlChannel* IntegrityController() const;
    TFileMgrObject* FileManager() const;
    TAIKDataStreamController* DataStreamController() const;

protected:
    // Model constructors: registers the model's Modbus map, then creates the system channel, then
    // the objects in the order of the model's object list.
    void BuildModel(const TModelLayout& layout);
    // For models that extend their parent's layout (TORNAPeak adds its GMax channel).
    void AddObjects(const TObjectRun& run);
    void RegisterMap(const std::vector<TMapRow>& rows);
    // Model constructors create the system channel at the point their construction order wants it.
    void CreateSystemChannel();

private:
    TClock* FClock;
    std::unique_ptr<TTarkalModule> FProtocol;
    std::unique_ptr<TSystemChannel> FSystemChannel;
    const TModelLayout* FLayout = nullptr;
    std::vector<std::unique_ptr<TModuleObject>> FObjects;
    std::vector<TObjectKind> FObjectKinds;  // parallel to FObjects
    std::vector<std::vector<TModuleObject*>> FByKind = std::vector<std::vector<TModuleObject*>>(ObjectKindCount);
};

// Creates the object of one kind on one protocol object (defined with the channel classes).
std::unique_ptr<TModuleObject> CreateModuleObject(TObjectKind kind, TBrevisModule& owner, uint8_t objectNumber,
                                                  int index);

}  // namespace zevo
