// Every model: its class, the objects it owns, accessor bounds and its Modbus register map.
#include <gtest/gtest.h>

#include <string>

#include "devices/analog_channels.h"
#include "devices/discrete_channels.h"
#include "devices/file_objects.h"
#include "devices/integrity_controllers.h"
#include "devices/models.h"

using namespace zevo;

namespace {

// "1-4:TSimpleChannel[0];5:TAIKDataStreamController[0]": runs of consecutive objects of one kind
// with consecutive indices, written as the model table lists them.
std::string Layout(const TBrevisModule& m)
{
    // Walks the objects in order, growing a run while object number, kind and Index each go up by
    // one per step; each run becomes its first number, its last number when longer than one, the
    // class name and its first Index.
    std::string out;
    const auto& objects = m.Objects();
    for (size_t i = 0; i < objects.size();) {
        const uint8_t first = objects[i]->ObjectNumber();
        const int firstIndex = objects[i]->Index();
        // ObjectKinds() is indexed in parallel with Objects().
        const TObjectKind kind = m.ObjectKinds()[i];
        size_t j = i + 1;
        // j - i counts the steps from the run's start. For TORNDOFBUS, objects 10-13 are inputs
        // with Index 2-5 and make one run, 10-13:TDIChannel[2], while object 14 is an output and
        // starts the next.
        while (j < objects.size() && objects[j]->ObjectNumber() == first + (j - i) && m.ObjectKinds()[j] == kind &&
               objects[j]->Index() == firstIndex + int(j - i))
            ++j;
        if (!out.empty()) out += ';';
        out += std::to_string(first);
        if (j - i > 1) out += "-" + std::to_string(first + (j - i) - 1);
        out += ':';
        out += ObjectKindClassName(kind);
        out += '[' + std::to_string(firstIndex) + ']';
        i = j;
    }
    // A model with no objects gives an empty string.
    return out;
}

int RegisterOf(TBrevisModule& m, uint8_t object, uint16_t property)
{
    uint16_t reg = 0;
    // The register is widened to int so -1 can mark a pair with no mapping without clashing with
    // any uint16_t register.
    return m.ModbusMap().FindRegister(object, property, reg) ? reg : -1;
}

}  // namespace

TEST(Models, EveryTypeSelectsItsClassWithItsObjects)
{
    struct Case {
        uint16_t Type;
        const char* Class;
        const char* Objects;
    };
    const Case cases[] = {
        {0, "TORNAIKBUS", "1-4:TSimpleChannel[0];5:TAIKDataStreamController[0]"},
        {1, "TORNAI8BUS", "1-8:TSimpleChannel[0]"},
        {2, "TORNAOBUS", "1-4:TAOChannel[0];5:TAOIntachnessCtrlChannel[0]"},
        {3, "TORNAO6BUS", "1-6:TAOChannel[0];7:TAOIntachnessCtrlChannel[0]"},
        {4, "TORNDIBUS", "1-8:TDIChannel[0];9-10:TDOChannel[0];11:TDIOManager[0]"},
        {5, "TORNDOBUS", "1-8:TDOChannel[0];9:TDIOManager[0];10:TDOS12IntachnessCtrlChannel[0]"},
        {6, "TORNDIOBUS",
         "1-8:TDIChannel[0];9-16:TDOChannel[0];17:TDIOManager[0];18:TDOS12IntachnessCtrlChannel[0]"},
        {7, "TORNDOSBUS", "1-8:TDOChannel[0];9:TDIOManager[0];10:TDOS12IntachnessCtrlChannel[0]"},
        {8, "TORNDORBUS", "1-4:TDOChannel[0];5:TDIOManager[0];6:TDOS12IntachnessCtrlChannel[0]"},
        {10, "TORNDIBUS", "1-8:TDIChannel[0];9-10:TDOChannel[0];11:TDIOManager[0]"},
        {15, "TORNAPeak", "1-4:TSimpleChannel[0];5:TAIKDataStreamController[0];2:TGMaxChannel[0]"},
        {17, "TORNDOS12BUS", "1-12:TDOChannel[0];13:TDIOManager[0];14:TDOS12IntachnessCtrlChannel[0]"},
        {18, "TORNDI14BUS", "1-15:TDIChannel[0];16:TDIOManagerExt[0]"},
        {19, "TORNDOFBUS",
         "1-2:TDIChannel[0];3-8:TDOChannel[0];9:TDIOManager[0];10-13:TDIChannel[2];14-15:TDOChannel[6];"
         "16:TDOFIntachnessCtrlChannel[0]"},
        {20, "TORNAIKBUS", "1-4:TSimpleChannel[0];5:TAIKDataStreamController[0]"},
        {21, "TW720BUS",
         "1-2:TSimpleChannel[0];3-10:TDOChannel[0];11-14:TDIChannel[0];15-16:TAOChannel[0];17:TDIOManager[0];"
         "18:TFileMgrObject[0];19-20:TSimpleChannel[2];21:TW720IntachnessCtrlChannel[0];"
         "22-25:TTermoMultiSensorChannel[0]"},
        {22, "TORNTCBUS", "1-13:TTermoChannel[0]"},
        {23, "TORNRSBUS", "1-13:TFlowChannel[0]"},
        {24, "TORNAPeak_EXT", "1:TSimpleChannel[0];2:TAOChannel[0]"},
        {25, "TORNAIK12BUS", "1-12:TSimpleChannel[0];13:TAlarmSystemChannel[0];14:TAIKDataStreamController[0]"},
        {26, "TORNFLAMEBUS",
         "1-2:TSimpleChannel[0];3-6:TDOChannel[0];7:TAOChannel[0];8:TDIOManager[0];9:TFlameChannel[0]"},
        {27, "TORNFLAMEDETECTORBUS",
         "1-2:TFotoSensorChannel[0];3-6:TDOChannel[0];7:TAOChannel[0];8:TDIOManager[0];9:TFlameChannel[0]"},
        {28, "TORN2APeak", "1:TSimpleChannel[0];2-3:TAOChannel[0]"},
        {29, "TORN2ARPeak", "1-2:TSimpleChannel[0];3-4:TAOChannel[0]"},
        {30, "TORNTCMSBUS", "1-12:TTermoMultiSensorChannel[0];13:TTermoMultiSensorAlarmChannel[12]"},
        {31, "TORNAIKBUS", "1-4:TSimpleChannel[0];5:TAIKDataStreamController[0]"},
        {32, "TORN3DPeak", "1-3:TSimpleChannel[0];4-6:TDOChannel[0];7:TDIOManager[0]"},
        {33, "TN960BUS",
         "1-6:TSimpleChannel[0];7-14:TDIChannel[0];15-26:TDOChannel[0];27:TDIOManager[0];"
         "28:TDOS12IntachnessCtrlChannel[0]"},
        {34, "TORNAO2Apex", "1-2:TAOChannel[0];7:TAOIntachnessCtrlChannel[0]"},
        {35, "TORNTCApex", "1-4:TTermoMultiSensorChannel[0]"},
        {36, "TORNnHubApex", ""},
        {37, "TORNAI4Apex", "1-4:TSimpleChannel[0];5:TAIKDataStreamController[0]"},
        {38, "TMIOApex",
         "1:TSimpleChannel[0];2:TAOChannel[0];3-4:TDIChannel[0];5-6:TDOChannel[0];7:TDIOManager[0];"
         "8:TICMIOApex[0]"},
        {39, "TORNDIOApex", "1-4:TDIChannel[0];5-8:TDOChannel[0];9:TDIOManagerExt[0];10:TICDIOApex[0]"},
        {40, "TORNRSApex", "1-4:TFlowChannel[0]"},
        {41, "TORNAIApex", "1-4:TSimpleChannel[0];5:TAIKDataStreamController[0]"},
        {42, "TORNAI7Apex", "1-7:TSimpleChannel[0];8:TAIKDataStreamController[0]"},
        {43, "TMIOExApex",
         "1-3:TSimpleChannel[0];4-6:TDIChannel[0];7:TAOChannel[0];8-10:TDOChannel[0];11:TDIOManagerExt[0];"
         "12:TICMIOApex[0]"},
        {44, "TW721BUS",
         "1-2:TSimpleChannel[0];3-10:TDOChannel[0];11-14:TDIChannel[0];15-16:TAOChannel[0];17:TDIOManager[0];"
         "18:TFileMgrObject[0];19-20:TSimpleChannel[2];21:TW720IntachnessCtrlChannel[0];"
         "22-25:TTermoMultiSensorChannel[0]"},
        {64, "TORNDIO24Terra", "1-24:TDIChannel[0];25-48:TDOChannel[0];49:TDIOManagerExt[0];50:TICDIO24Terra[0]"},
        {65, "TORNAI24Terra", "1-24:TSimpleChannel[0]"},
        {66, "TORNAO16Terra", "1-16:TAOChannel[0];17:TAOIntachnessCtrlChannel[0]"},
        {67, "TORNDIO4Terra", "1-4:TDIChannel[0];5-8:TDOChannel[0];9:TDIOManagerExt[0];10:TICDIO24Terra[0]"},
        {68, "TORNAI8Terra", "1-8:TSimpleChannel[0]"},
        {69, "TORNMIOTerra",
         "1-8:TSimpleChannel[0];9-14:TAOChannel[0];15:TAOIntachnessCtrlChannel[0];16-23:TDIChannel[0];"
         "24-31:TDOChannel[0];32:TDIOManagerExt[0];33:TICDIO24Terra[0]"},
        {72, "TORNAITerra", "1-2:TSimpleChannel[0]"},
    };
    // Modules are looked up by type code; some codes share one instance, as the next test shows.
    TModuleSet set;
    for (const Case& c : cases) {
        TBrevisModule* m = set.ForType(c.Type);
        ASSERT_NE(m, nullptr) << c.Type;
        EXPECT_EQ(m->ClassName(), c.Class) << c.Type;
        EXPECT_EQ(Layout(*m), c.Objects) << c.Type;
        // Object 0 never appears in the layouts, which all start at 1, yet every model has it as
        // its system channel.
        EXPECT_EQ(m->SystemChannel().ObjectNumber(), 0);
    }
    // Unused codes, both between the listed ones and beyond them, give nullptr.
    for (uint16_t type : {9, 11, 13, 70, 71, 128, 133, 255, 1000}) EXPECT_EQ(set.ForType(type), nullptr) << type;
}

TEST(Models, SharedAndSeparateObjects)
{
    TModuleSet set;
    // Types 0, 20 and 31 map to one shared instance.
    EXPECT_EQ(set.ForType(0), set.ForType(20));
    EXPECT_EQ(set.ForType(0), set.ForType(31));
    // Types 4 and 10 have the same class but separate instances.
    EXPECT_NE(set.ForType(4), set.ForType(10));
    EXPECT_EQ(set.ForType(4)->ClassName(), set.ForType(10)->ClassName());
    ASSERT_NE(set.SpareDOF(), nullptr);
    // The spare DOF module is a separate instance from the one type 19 returns.
    EXPECT_NE(set.SpareDOF(), set.ForType(19));
    // 43 classes, one of them twice, plus the spare.
    EXPECT_EQ(set.All().size(), 45u);
}

TEST(Models, AccessorBounds)
{
    struct Case {
        const char* Class;
        TObjectKind Kind;
        int Count;
    };
    // Counts include every run of a kind: TORNDOFBUS has inputs on 1-2 and 10-13, hence 6, and
    // TW720BUS analog inputs on 1-2 and 19-20, hence 4.
    const Case cases[] = {
        {"TORNDI14BUS", TObjectKind::DI, 15}, {"TORNAO2Apex", TObjectKind::AO, 2},
        {"TMIOApex", TObjectKind::DO, 2},     {"TORNDOFBUS", TObjectKind::DI, 6},
        {"TORNDOFBUS", TObjectKind::DO, 8},   {"TW720BUS", TObjectKind::Simple, 4},
        {"TORNAIKBUS", TObjectKind::AO, 0},
    };
    for (const Case& c : cases) {
        auto m = CreateModel(c.Class);
        EXPECT_EQ(m->CountOfKind(c.Kind), c.Count) << c.Class;
        if (c.Count > 0) {
            // The last valid index is Count - 1; Count itself and -1 both give nullptr.
            EXPECT_NE(m->ObjectOfKind(c.Kind, c.Count - 1), nullptr) << c.Class;
        }
        EXPECT_EQ(m->ObjectOfKind(c.Kind, c.Count), nullptr) << c.Class;
        EXPECT_EQ(m->ObjectOfKind(c.Kind, -1), nullptr) << c.Class;
    }
    // The DOF module's second run of inputs keeps its indices 2-5 on objects 10-13.
    auto dof = CreateModel("TORNDOFBUS");
    EXPECT_EQ(dof->ObjectOfKind(TObjectKind::DI, 2)->ObjectNumber(), 10);
    // Outputs 3-8 carry Index 0-5, so Index 6 is the first of the second run, object 14.
    EXPECT_EQ(dof->ObjectOfKind(TObjectKind::DO, 6)->ObjectNumber(), 14);
    auto di14 = CreateModel("TORNDI14BUS");
    auto* di = dynamic_cast<TCustomORNDIBUS*>(di14.get());
    ASSERT_NE(di, nullptr);
    // TORNDI14BUS has 15 input channels, so 14 is the last valid position.
    EXPECT_NE(di->Channel(14), nullptr);
    EXPECT_EQ(di->Channel(15), nullptr);
    auto ao2 = CreateModel("TORNAO2Apex");
    auto* ao = dynamic_cast<TCustomORNAOBUS*>(ao2.get());
    ASSERT_NE(ao, nullptr);
    // TORNAO2Apex has two output channels, 0 and 1.
    EXPECT_NE(ao->Channel(1), nullptr);
    EXPECT_EQ(ao->Channel(2), nullptr);
}

TEST(Models, RegisterMaps)
{
    struct Case {
        const char* Class;
        uint8_t Object;
        uint16_t Property;
        int Register;  // -1: not mapped
    };
    // Worked examples: under AI-1, object 3 property 15 is 3 * 256 + 16 = 784; under the AO
    // layout, object 4 property 49 is 32 * 4 - 16 + 14 = 126, and the controller on object 5
    // starts at 32 * 5 - 16 = 144.
    const Case cases[] = {
        // The system object is common to all.
        {"TORNAI8BUS", 0, 160, 160},
        {"TORNAI8BUS", 0, 102, 36},
        // AI-1 at n*256: property 1 at +2, 15 at +16, 41 at +26, 65 at +36.
        {"TORNAI8BUS", 1, 1, 258},
        {"TORNAI8BUS", 3, 15, 784},
        {"TORNAI8BUS", 8, 41, 2074},
        {"TORNAI8BUS", 8, 65, 2084},
        {"TORNAI8BUS", 1, 51, -1},
        // AI-2: 48..51 at +28..+34, 52 at +36; no 64/65.
        {"TORNAIKBUS", 4, 51, 1058},
        {"TORNAIKBUS", 4, 52, 1060},
        {"TORNAIKBUS", 1, 64, -1},
        {"TORNAIKBUS", 5, 6, 1292},
        // AI-3: 32..36 at +34..+42, 51 at +44, 52 at +46; the short form stops at 36.
        {"TW720BUS", 2, 32, 546},
        {"TW720BUS", 2, 52, 558},
        {"TW720BUS", 19, 36, 4906},
        {"TW720BUS", 19, 51, -1},
        {"TW720BUS", 18, 10, 4644},
        {"TW720BUS", 25, 13, 6426},
        // AO models: channels at 32n-16, the controller at its own object's address.
        {"TORNAOBUS", 1, 0, 16},
        {"TORNAOBUS", 4, 49, 126},
        {"TORNAOBUS", 5, 0, 144},
        {"TORNAOBUS", 5, 4, 152},
        {"TORNAO6BUS", 7, 0, 208},
        {"TORNAO2Apex", 7, 0, 208},
        {"TORNAO2Apex", 2, 16, 54},
        {"TORNAO16Terra", 16, 0, 496},
        {"TORNAO16Terra", 17, 0, 512},
        // The 3D module's DIO manager sits at 4368-4376, and object 3's discrete entries all collide
        // with its analog-input registers.
        {"TORN3DPeak", 7, 0, 4368},
        {"TORN3DPeak", 7, 4, 4376},
        {"TORN3DPeak", 3, 6, -1},
        {"TORN3DPeak", 3, 8, -1},
        {"TORN3DPeak", 3, 0, 768},
        {"TORN3DPeak", 4, 0, 1040},
        // Temperature sets with their two extra rows, in either order.
        {"TORNTCBUS", 13, 20, 3356},
        {"TORNTCBUS", 13, 15, 3358},
        {"TORNTCMSBUS", 1, 15, 286},
        {"TORNTCMSBUS", 1, 13, 282},
        {"TORNTCMSBUS", 13, 7, 3342},
        // Discrete and mixed models.
        {"TORNDOFBUS", 16, 5, 4106},
        {"TORNDOFBUS", 13, 11, 3366},
        {"TORNDIO24Terra", 48, 8, 12320},
        {"TORNDIO24Terra", 50, 4, 12824},
        {"TMIOApex", 2, 49, 542},
        {"TMIOExApex", 12, 4, 3080},
        {"TORNMIOTerra", 14, 49, 3598},
        {"TORNMIOTerra", 33, 0, 8464},
        {"TORN2APeak", 3, 0, 784},
        {"TORNAPeak_EXT", 2, 49, 62},
        {"TORNFLAMEDETECTORBUS", 9, 21, 2346},
        {"TN960BUS", 28, 4, 7192},
        {"TORNnHubApex", 1, 0, -1},
    };
    for (const Case& c : cases) {
        auto m = CreateModel(c.Class);
        ASSERT_NE(m, nullptr) << c.Class;
        // Each miss names class, object and property; the object is printed as int so it isn't
        // shown as a character.
        EXPECT_EQ(RegisterOf(*m, c.Object, c.Property), c.Register)
            << c.Class << " object " << int(c.Object) << " property " << c.Property;
    }
}

TEST(Models, AdLinkSelectsTheClassCode)
{
    // The plug takes the class code in SelectDevice and a pointer to the module's protocol in
    // TarkalModule.
    TPlugAdLink plug;
    TModuleSet set;
    struct Case {
        uint16_t Type;
        int Code;  // -1: left unchanged
    };
    const Case cases[] = {{0, 0}, {15, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 10}, {10, 10}, {6, 6},
                          {7, 7}, {8, 8}, {17, 17}, {22, 22}, {5, -1}, {19, -1}, {41, -1}};
    for (const Case& c : cases) {
        TBrevisModule* m = set.ForType(c.Type);
        m->SetAdLinkPlug(&plug);
        // Reset to 999 before each case so a case that writes nothing shows 999 afterwards.
        plug.SelectDevice = 999;
        m->SetTransferProtocol(TTransferProtocol::tpModbus);
        // Switching to Modbus never writes a code.
        EXPECT_EQ(plug.SelectDevice, 999) << c.Type;
        m->SetTransferProtocol(TTransferProtocol::tpAdLinkCheckSum);
        // The AdLink checksum protocol writes the class code: types 0 and 15 give 0, types 4 and
        // 10 give 10, and types 5, 19 and 41 write none.
        EXPECT_EQ(plug.SelectDevice, c.Code < 0 ? 999 : c.Code) << c.Type;
        // Whatever the code, the plug ends up pointing at the module's own protocol object.
        EXPECT_EQ(plug.TarkalModule, &m->Protocol());
    }
}

TEST(Models, AddressIgnores255)
{
    auto m = CreateModel("TORNAI8BUS");
    m->SetAddress(17);
    // 255 is refused, so the earlier address 17 stays.
    m->SetAddress(255);
    EXPECT_EQ(m->Address(), 17);
}

TEST(Models, TypedAccessorsReachTheRightObjects)
{
    auto mio = CreateModel("TMIOApex");
    ASSERT_NE(mio->AIChannel(0), nullptr);
    // The MIO model has one analog input, so index 1 is out of range.
    EXPECT_EQ(mio->AIChannel(1), nullptr);
    EXPECT_EQ(mio->DOChannel(1)->ObjectNumber(), 6);
    EXPECT_EQ(mio->DOChannel(2), nullptr);
    EXPECT_EQ(mio->IntegrityController()->ObjectNumber(), 8);
    // It has a plain TDIOManager, not the extended one, so DIOManagerExt is nullptr.
    EXPECT_EQ(mio->DIOManagerExt(), nullptr);
    auto peak = CreateModel("TORNAPeak");
    ASSERT_NE(peak->GMaxChannel(), nullptr);
    EXPECT_EQ(peak->GMaxChannel()->ObjectNumber(), 2);
    // TORNAPeak's second analog input and its GMax channel both carry object number 2.
    EXPECT_EQ(peak->AIChannel(1)->ObjectNumber(), 2);
    EXPECT_EQ(peak->DataStreamController()->ObjectNumber(), 5);
    auto w720 = CreateModel("TW720BUS");
    EXPECT_EQ(w720->FileManager()->ObjectNumber(), 18);
    // Analog inputs 2-3 live on objects 19-20, so index 3 is object 20.
    EXPECT_EQ(w720->AIChannel(3)->ObjectNumber(), 20);
    EXPECT_EQ(w720->TermoMultiSensorChannel(3)->ObjectNumber(), 25);
    auto tcms = CreateModel("TORNTCMSBUS");
    EXPECT_EQ(tcms->TermoMultiSensorAlarmChannel()->ObjectNumber(), 13);
    EXPECT_EQ(CreateModel("TORNAIK12BUS")->AlarmSystemChannel()->ObjectNumber(), 13);
    EXPECT_EQ(CreateModel("TORNFLAMEDETECTORBUS")->FotoSensorChannel(1)->ObjectNumber(), 2);
}
