// Where the model table's object kinds meet the channel classes.
#include "devices/analog_channels.h"
#include "devices/brevis_module.h"
#include "devices/discrete_channels.h"
#include "devices/file_objects.h"
#include "devices/integrity_controllers.h"
#include "devices/models.h"

namespace zevo {

namespace {

// Every kind's class is built from the same three arguments: the owning module, the object number
// and the index within its kind. The result is returned through the common TModuleObject base.
template <typename T>
std::unique_ptr<TModuleObject> Make(TBrevisModule& owner, uint8_t objectNumber, int index)
{
    return std::make_unique<T>(owner, objectNumber, index);
}

// The cast is unchecked. It holds only when the object found under kind really is a T, so each
// accessor below must pass the kind that CreateModuleObject pairs with that class. A null result
// stays null.
template <typename T>
T* Typed(const TBrevisModule& m, TObjectKind kind, int index)
{
    return static_cast<T*>(m.ObjectOfKind(kind, index));
}

}  // namespace

// Each kind maps to exactly one class. Changing a pairing here means changing the matching
// accessor below as well, since their casts assume it.
std::unique_ptr<TModuleObject> CreateModuleObject(TObjectKind kind, TBrevisModule& owner, uint8_t objectNumber,
                                                  int index)
{
    switch (kind) {
        case TObjectKind::Simple: return Make<TSimpleChannel>(owner, objectNumber, index);
        case TObjectKind::AO: return Make<TAOChannel>(owner, objectNumber, index);
        case TObjectKind::Termo: return Make<TTermoChannel>(owner, objectNumber, index);
        case TObjectKind::TermoMultiSensor: return Make<TTermoMultiSensorChannel>(owner, objectNumber, index);
        case TObjectKind::TermoMultiSensorAlarm:
            return Make<TTermoMultiSensorAlarmChannel>(owner, objectNumber, index);
        case TObjectKind::Flow: return Make<TFlowChannel>(owner, objectNumber, index);
        case TObjectKind::GMax: return Make<TGMaxChannel>(owner, objectNumber, index);
        case TObjectKind::Flame: return Make<TFlameChannel>(owner, objectNumber, index);
        case TObjectKind::FotoSensor: return Make<TFotoSensorChannel>(owner, objectNumber, index);
        case TObjectKind::AlarmSystem: return Make<TAlarmSystemChannel>(owner, objectNumber, index);
        case TObjectKind::DI: return Make<TDIChannel>(owner, objectNumber, index);
        case TObjectKind::DO: return Make<TDOChannel>(owner, objectNumber, index);
        case TObjectKind::DIOManager: return Make<TDIOManager>(owner, objectNumber, index);
        case TObjectKind::DIOManagerExt: return Make<TDIOManagerExt>(owner, objectNumber, index);
        case TObjectKind::DOS12Integrity: return Make<TDOS12IntachnessCtrlChannel>(owner, objectNumber, index);
        case TObjectKind::DOFIntegrity: return Make<TDOFIntachnessCtrlChannel>(owner, objectNumber, index);
        case TObjectKind::AOIntegrity: return Make<TAOIntachnessCtrlChannel>(owner, objectNumber, index);
        case TObjectKind::W720Integrity: return Make<TW720IntachnessCtrlChannel>(owner, objectNumber, index);
        case TObjectKind::ICDIO24Terra: return Make<TICDIO24Terra>(owner, objectNumber, index);
        case TObjectKind::ICDIOApex: return Make<TICDIOApex>(owner, objectNumber, index);
        case TObjectKind::ICMIOApex: return Make<TICMIOApex>(owner, objectNumber, index);
        case TObjectKind::FileManager: return Make<TFileMgrObject>(owner, objectNumber, index);
        case TObjectKind::DataStream: return Make<TAIKDataStreamController>(owner, objectNumber, index);
    }
    // Reached only for a kind value that matches no case, such as one cast from an unlisted
    // integer. Callers must check for the null.
    return nullptr;
}

// Indexed accessors pass i unchanged as the index within the kind, so AI, AO, DI and DO channels
// are each counted in their own sequence.
TSimpleChannel* TBrevisModule::AIChannel(int i) const { return Typed<TSimpleChannel>(*this, TObjectKind::Simple, i); }
TAOChannel* TBrevisModule::AOChannel(int i) const { return Typed<TAOChannel>(*this, TObjectKind::AO, i); }
TDIChannel* TBrevisModule::DIChannel(int i) const { return Typed<TDIChannel>(*this, TObjectKind::DI, i); }
TDOChannel* TBrevisModule::DOChannel(int i) const { return Typed<TDOChannel>(*this, TObjectKind::DO, i); }
TTermoChannel* TBrevisModule::TermoChannel(int i) const { return Typed<TTermoChannel>(*this, TObjectKind::Termo, i); }
TFlowChannel* TBrevisModule::FlowChannel(int i) const { return Typed<TFlowChannel>(*this, TObjectKind::Flow, i); }
TTermoMultiSensorChannel* TBrevisModule::TermoMultiSensorChannel(int i) const
{
    return Typed<TTermoMultiSensorChannel>(*this, TObjectKind::TermoMultiSensor, i);
}
TFotoSensorChannel* TBrevisModule::FotoSensorChannel(int i) const
{
    return Typed<TFotoSensorChannel>(*this, TObjectKind::FotoSensor, i);
}
// The index-less accessors always ask for index 0 of their kind.
TTermoMultiSensorAlarmChannel* TBrevisModule::TermoMultiSensorAlarmChannel() const
{
    return Typed<TTermoMultiSensorAlarmChannel>(*this, TObjectKind::TermoMultiSensorAlarm, 0);
}
TGMaxChannel* TBrevisModule::GMaxChannel() const { return Typed<TGMaxChannel>(*this, TObjectKind::GMax, 0); }
TFlameChannel* TBrevisModule::FlameChannel() const { return Typed<TFlameChannel>(*this, TObjectKind::Flame, 0); }
TAlarmSystemChannel* TBrevisModule::AlarmSystemChannel() const
{
    return Typed<TAlarmSystemChannel>(*this, TObjectKind::AlarmSystem, 0);
}
TDIOManager* TBrevisModule::DIOManager() const { return Typed<TDIOManager>(*this, TObjectKind::DIOManager, 0); }
TDIOManagerExt* TBrevisModule::DIOManagerExt() const
{
    return Typed<TDIOManagerExt>(*this, TObjectKind::DIOManagerExt, 0);
}
// Each of the seven integrity kinds is read through the base TIntachnessCtrlChannel. The first
// kind present in this order wins, so a module holding both a DOS12 and a DOF controller yields
// the DOS12 one. If none is present the result is nullptr.
TIntachnessCtrlChannel* TBrevisModule::IntegrityController() const
{
    for (TObjectKind kind : {TObjectKind::DOS12Integrity, TObjectKind::DOFIntegrity, TObjectKind::AOIntegrity,
                             TObjectKind::W720Integrity, TObjectKind::ICDIO24Terra, TObjectKind::ICDIOApex,
                             TObjectKind::ICMIOApex})
        if (auto* c = Typed<TIntachnessCtrlChannel>(*this, kind, 0)) return c;
    return nullptr;
}
TFileMgrObject* TBrevisModule::FileManager() const
{
    return Typed<TFileMgrObject>(*this, TObjectKind::FileManager, 0);
}
TAIKDataStreamController* TBrevisModule::DataStreamController() const
{
    return Typed<TAIKDataStreamController>(*this, TObjectKind::DataStream, 0);
}

// Widens the byte index to int and forwards it, so Channel(n) on any TCustomORNDIBUS model returns
// the same object as DIChannel(n).
TDIChannel* TCustomORNDIBUS::Channel(uint8_t index) const { return DIChannel(index); }
// The same forwarding for analog outputs: Channel(n) on a TCustomORNAOBUS model equals
// AOChannel(n).
TAOChannel* TCustomORNAOBUS::Channel(uint8_t index) const { return AOChannel(index); }

}  // namespace zevo
