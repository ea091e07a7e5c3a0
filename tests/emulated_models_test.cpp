// Every model the emulator makes, read and written through the master's own engines: the module
// object of the model's class reads the system object and every object the way the device and object
// windows do, and writes back what it read, in Tarkal and in Modbus RTU.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "devices/analog_channels.h"
#include "devices/ao_channel.h"
#include "devices/discrete_channels.h"
#include "devices/model_table.h"
#include "devices/models.h"
#include "devices/object_parameters.h"
#include "emulator/virtual_device_manager.h"
#include "platform/clock.h"
#include "registry/device_register.h"
#include "tests/support/emulator_frames.h"

using namespace zevo;

namespace {

bool Emulable(TObjectKind kind)
{
    switch (kind) {
        case TObjectKind::Simple:
        case TObjectKind::AO:
        case TObjectKind::DI:
        case TObjectKind::DO:
        case TObjectKind::DIOManager:
        case TObjectKind::DIOManagerExt: return true;
        default: return false;
    }
}

// What the object's window writes when the user applies what it showed.
std::string WriteBack(TModuleObject& object, TObjectKind kind)
{
    std::string message;
    switch (kind) {
        case TObjectKind::Simple: return dynamic_cast<TSimpleChannel&>(object).WriteParameters(14);
        case TObjectKind::AO: return dynamic_cast<TAOChannel&>(object).WriteParameters(14);
        case TObjectKind::DI:
            dynamic_cast<TDIChannel&>(object).WriteParameters(TDIChannel::AllParameters, message);
            return message;
        case TObjectKind::DO:
            dynamic_cast<TDOChannel&>(object).WriteParameters(TDOChannel::AllParameters, message);
            return message;
        case TObjectKind::DIOManager: {
            auto& manager = dynamic_cast<TDIOManager&>(object);
            if (!manager.WriteSafeMode(message)) return message;
            return manager.WriteOutputs(0) ? std::string() : "outputs not written";
        }
        case TObjectKind::DIOManagerExt: {
            auto& manager = dynamic_cast<TDIOManagerExt&>(object);
            if (!manager.WriteSafeMode(message)) return message;
            return manager.WriteOutputWord(0, 0) ? std::string() : "output word not written";
        }
        default: return "not an emulated kind";
    }
}

// The properties an object's read-all and write-back go through, where a master's own Modbus map can
// lack one (a discrete input's map stops at property 11, the ORN-DOR-BUS manager's at 3): such an
// object cannot be read whole in Modbus RTU from any module, emulated or not.
std::vector<uint16_t> PropertiesOfReadAll(TObjectKind kind)
{
    switch (kind) {
        case TObjectKind::DI: return {9, 10, 11, 3, 2, 8, 6, 12, 5, 7};
        case TObjectKind::DO: return {3, 5, 6, 7, 8};
        case TObjectKind::DIOManager: return {3, 0, 4, 1};
        case TObjectKind::DIOManagerExt: return {9, 0, 1, 2, 3, 4, 5, 6, 7};
        default: return {};
    }
}

bool MasterMapCarries(TBrevisModule& module, uint8_t object, TObjectKind kind)
{
    uint16_t reg = 0;
    for (uint16_t property : PropertiesOfReadAll(kind))
        if (!module.Protocol().Translator().Map().FindRegister(object, property, reg)) return false;
    return true;
}

}  // namespace

TEST(EmulatedModels, EveryTableModelWithOnlyEmulableObjectsIsEmulatedUnderItsRegisterName)
{
    for (int code = 0; code < 256; ++code) {
        SCOPED_TRACE(code);
        const TModelLayout* layout = ModelLayout(ModelClassOfType(static_cast<uint16_t>(code)));
        bool emulable = layout != nullptr;
        for (const TObjectRun& run : layout ? layout->Objects : std::vector<TObjectRun>{})
            emulable = emulable && Emulable(run.Kind);
        const bool emulated = *VirtualModelName(code) != '\0';
        if (emulable) {
            EXPECT_TRUE(emulated) << ModelClassOfType(static_cast<uint16_t>(code));
        }
        if (emulated) {
            EXPECT_EQ(VirtualModelName(code), ModelName(static_cast<uint16_t>(code)));
        }
    }
}

TEST(EmulatedModels, EveryObjectAnswersTheMastersReadsAndTakesItsWrites)
{
    TVirtualDeviceManager mgr;
    // The master's pauses between exchanges pass on this clock without waiting.
    TFakeClock clock;
    int checkedInModbus = 0;
    for (int code : EmulatedModelCodes()) mgr.AddDevices(code, 1);
    ASSERT_EQ(mgr.DeviceCount(), static_cast<int>(EmulatedModelCodes().size()));
    test::TEmulatorAccessPoint ap(mgr);
    for (const auto protocol : {TTransferProtocol::tpTarkal, TTransferProtocol::tpModbus}) {
        mgr.Protocol = protocol == TTransferProtocol::tpModbus ? 1 : 0;
        for (int i = 0; i < mgr.DeviceCount(); ++i) {
            const TVirtualDevice& device = *mgr.Devices(i);
            const auto code = static_cast<uint16_t>(device.ModelCode());
            SCOPED_TRACE(std::string(VirtualModelName(code)) + (mgr.Protocol ? " Modbus" : " Tarkal"));
            std::unique_ptr<TBrevisModule> module = CreateModel(ModelClassOfType(code), clock);
            ASSERT_NE(module, nullptr);
            module->SetAP(&ap);
            module->SetAddress(device.Address());
            module->SetTransferProtocol(protocol);

            const TSystemReading system = ReadSystemParameters(*module);
            EXPECT_TRUE(system.Ok()) << (system.Failures.empty() ? "" : system.Failures.front());
            EXPECT_EQ(system.ModelCode(), code);

            for (int k = 0; k < device.ChannelCount(); ++k) {
                const uint8_t object = device.Channels(k)->ObjectNumber();
                SCOPED_TRACE("object " + std::to_string(object));
                const std::optional<TObjectKind> kind = module->KindOfObject(object);
                ASSERT_TRUE(kind) << "the model class has no such object";
                if (protocol == TTransferProtocol::tpModbus) {
                    if (!MasterMapCarries(*module, object, *kind)) continue;
                    ++checkedInModbus;
                }
                const TObjectReading reading = ReadObjectParameters(*module, object);
                EXPECT_TRUE(reading.Ok) << reading.Message;
                if (!reading.Ok) continue;
                EXPECT_EQ(WriteBack(*module->ObjectByNumber(object), *kind), "");
            }
        }
    }
    EXPECT_GT(checkedInModbus, 100) << "most objects are read whole in Modbus RTU too";
}
