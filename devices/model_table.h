#pragma once
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace zevo {

// Every kind of object a module model can have on a protocol object.
enum class TObjectKind : uint8_t {
    Simple,                 // TSimpleChannel (analog input)
    AO,                     // TAOChannel
    Termo,                  // TTermoChannel
    TermoMultiSensor,       // TTermoMultiSensorChannel
    TermoMultiSensorAlarm,  // TTermoMultiSensorAlarmChannel
    Flow,                   // TFlowChannel
    GMax,                   // TGMaxChannel
    Flame,                  // TFlameChannel
    FotoSensor,             // TFotoSensorChannel
    AlarmSystem,            // TAlarmSystemChannel
    DI,                     // TDIChannel
    DO,                     // TDOChannel
    DIOManager,             // TDIOManager
    DIOManagerExt,          // TDIOManagerExt
    DOS12Integrity,         // TDOS12IntachnessCtrlChannel
    DOFIntegrity,           // TDOFIntachnessCtrlChannel
    AOIntegrity,            // TAOIntachnessCtrlChannel
    W720Integrity,          // TW720IntachnessCtrlChannel
    ICDIO24Terra,           // TICDIO24Terra
    ICDIOApex,              // TICDIOApex
    ICMIOApex,              // TICMIOApex
    FileManager,            // TFileMgrObject
    DataStream,             // TAIKDataStreamController
};
constexpr int ObjectKindCount = static_cast<int>(TObjectKind::DataStream) + 1;

// The class name of a kind ("TSimpleChannel").
std::string_view ObjectKindClassName(TObjectKind kind);

// Objects First .. First+Count-1 of one kind, with channel indices FirstIndex, FirstIndex+1, ...
struct TObjectRun {
    uint8_t First;
    uint8_t Count;
    TObjectKind Kind;
    uint8_t FirstIndex;
};

// The register layouts a model's objects repeat.
enum class TPropertySet : uint8_t { AI1, AI2, AI3, AI3Short, AO8, Seq, TC, TCMS };

// One row of a model's Modbus register map: for objects n = From..To, the set at base Mult*n + Add.
struct TMapRow {
    uint8_t From;
    uint8_t To;
    TPropertySet Set;
    uint8_t SeqCount;  // for Seq, TC and TCMS
    int32_t Mult;
    int32_t Add;
};

struct TModelLayout {
    std::string_view ClassName;
    std::vector<TObjectRun> Objects;
    std::vector<TMapRow> Map;
};

// The (offset, property) pairs of a register set, in registration order.
std::vector<std::pair<uint16_t, uint16_t>> PropertySetEntries(TPropertySet set, uint8_t seqCount);

// The layout of a model class by its name ("TORNAIKBUS"); nullptr for an unknown name.
const TModelLayout* ModelLayout(std::string_view className);
// Every model class, in the order of the model table.
const std::vector<TModelLayout>& ModelLayouts();

}  // namespace zevo
