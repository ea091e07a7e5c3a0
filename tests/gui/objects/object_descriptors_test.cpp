// The object windows' table: every class name the device window's dispatch can pick (but the three
// windows built elsewhere) has a window here; every object the model register lists finds its
// module object; the editor reads all, writes exactly one parameter, and keeps the old value and
// names the failure when the module refuses; typed texts are checked before anything is sent.
#include <QtTest>

#include <algorithm>
#include <bit>
#include <set>
#include <string>
#include <vector>

#include "app/device/channel_dispatch.h"
#include "app/objects/object_descriptors.h"
#include "app/objects/object_editor.h"
#include "devices/analog_channels.h"
#include "devices/ao_channel.h"
#include "devices/discrete_channels.h"
#include "devices/integrity_controllers.h"
#include "devices/models.h"
#include "devices/pr_tbl.h"
#include "registry/device_register.h"
#include "tests/support/property_device.h"

using namespace zevo;
using zevo::test::TPropertyDevice;
using TOp = TPropertyDevice::TOp;

Q_DECLARE_METATYPE(TObjectKind)

namespace {

// The windows other families build.
const std::set<std::string> kBuiltElsewhere = {"TORN_AI8_ChannelForm", "TORN_DO_ChannelForm", "TORN_DI_ChannelForm",
                                               AIObjectPropertiesWindow};

// Every (object type, device type) pair the dispatch can be asked for: each object of each model
// in the register, and every object type with every listed device type besides.
std::vector<std::pair<uint8_t, uint16_t>> DispatchPairs(const TDeviceRegister& reg)
{
    std::vector<std::pair<uint8_t, uint16_t>> pairs;
    for (int r = 0; r + 1 < reg.Count(); ++r) {
        const TDeviceRegisterRecord& record = *reg.Items(r);
        for (int type = 0; type < 64; ++type) pairs.emplace_back(static_cast<uint8_t>(type), record.Code);
    }
    return pairs;
}

int Index(const TObjectEditor& editor, const std::string& name)
{
    for (int i = 0; i < editor.Count(); ++i)
        if (editor.Field(i).Name == name) return i;
    return -1;
}

// An AO channel whose module reports two ranges and a current one.
struct TAoModule {
    TAoModule()
    {
        module.SetAP(&device);
        module.SetAddress(1);
        module.SetTransferProtocol(TTransferProtocol::tpTarkal);
        device.Set(1, 16, 3);   // accuracy
        device.Set(1, 1, 149);  // current range
        device.Set(1, 14, 2);   // two ranges
        // Item k of range r sits at cursor k + 256 r: code, (item 1), lower limit, upper limit.
        std::vector<int32_t> items(256 + 4, 0);
        const auto put = [&items](int r, int16_t code, float lower, float upper) {
            items[static_cast<size_t>(256 * r)] = code;
            items[static_cast<size_t>(256 * r + 2)] = std::bit_cast<int32_t>(lower);
            items[static_cast<size_t>(256 * r + 3)] = std::bit_cast<int32_t>(upper);
        };
        put(0, 149, 0.0f, 20.0f);
        put(1, 150, 4.0f, 20.0f);
        device.SetList(1, 48, 49, items);
        device.Set(1, 0, std::bit_cast<int32_t>(7.5f));  // output value
    }
    TPropertyDevice device;
    TModuleSet modules;
    TBrevisModule& module = *modules.ForType(2);  // ORN-AO-BUS
};

}  // namespace

class TObjectDescriptorsTest : public QObject {
    Q_OBJECT

private slots:
    void EveryDispatchedNameHasAWindow();
    void EveryRegisteredObjectFindsItsModuleObject();
    void EveryWindowReadsAndWritesItsOwnObject();
    void ReadsAllAndWritesExactlyOne();
    void RefusedWriteKeepsTheOldValue_data();
    void RefusedWriteKeepsTheOldValue();
    void ValueBeyondTheFieldsTypeIsNotSent();
    void WriteThatThrowsIsNotShownAsDone();
    void FailedOpenNamesTheRead();
    void TypedTexts_data();
    void TypedTexts();
    void RangeNamesAndUnits();
};

void TObjectDescriptorsTest::EveryDispatchedNameHasAWindow()
{
    TDeviceRegister reg;
    FillDeviceRegister(reg, 9);
    std::set<std::string> names;
    for (const auto& [objectType, deviceType] : DispatchPairs(reg)) {
        const std::string name = ChannelWindowClassName(objectType, deviceType);
        if (!name.empty()) names.insert(name);
    }
    // Both tables: the line-integrity windows by device type are among them.
    QVERIFY(names.count("TIntactnessControllerW720Dlg") == 1);
    QVERIFY(names.count("TAIK12DataStreamControllerDlg") == 1);
    int ours = 0;
    for (const std::string& name : names) {
        if (kBuiltElsewhere.count(name)) continue;
        ++ours;
        QVERIFY2(FindObjectWindowClass(name) != nullptr, name.c_str());
    }
    // And nothing registered here that the dispatch never opens.
    QCOMPARE(static_cast<int>(ObjectWindowClasses().size()), ours);
    for (const TObjectWindowClass& window : ObjectWindowClasses()) {
        QVERIFY2(names.count(std::string(window.Name)) == 1, std::string(window.Name).c_str());
        QVERIFY(!kBuiltElsewhere.count(std::string(window.Name)));
    }
}

void TObjectDescriptorsTest::EveryRegisteredObjectFindsItsModuleObject()
{
    TDeviceRegister reg;
    FillDeviceRegister(reg, 9);
    TModuleSet modules;
    int checked = 0;
    int missing = 0;
    for (int r = 0; r + 1 < reg.Count(); ++r) {
        const TDeviceRegisterRecord& record = *reg.Items(r);
        TBrevisModule* module = modules.ForType(record.Code);
        if (!module || module->Objects().empty()) continue;
        std::vector<uint8_t> types;
        for (int i = 0; i < record.Objects.Count(); ++i) types.push_back(record.Objects.Items(i)->ObjectType);
        for (int i = 0; i < record.Objects.Count(); ++i) {
            const uint8_t type = record.Objects.Items(i)->ObjectType;
            const std::string name = ChannelWindowClassName(type, record.Code);
            const TObjectWindowClass* window = FindObjectWindowClass(name);
            if (!window || window->Use == TObjectWindowUse::owNoEngine || window->Lookup == TObjectLookup::olUMMC)
                continue;
            const std::string where = record.Name + " object " + std::to_string(i + 1) + " " + name;
            TModuleObject* object = FindWindowObject(*module, *window, static_cast<uint8_t>(i + 1), type, types);
            // Some register lists run past what the model class builds (the MIO-Apex lists two
            // more analog inputs than it has): there is no module object to find.
            if (!object && window->Lookup == TObjectLookup::olByNumber &&
                !module->ObjectByNumber(static_cast<uint8_t>(i + 1))) {
                ++missing;
                continue;
            }
            QVERIFY2(object != nullptr, where.c_str());
            // Its kind has a descriptor with something to show.
            const auto kind = KindOfModuleObject(*object);
            QVERIFY2(kind.has_value(), where.c_str());
            QVERIFY2(!DescriptorOfVariant(window->Variant, *kind).Fields.empty(), where.c_str());
            ++checked;
        }
    }
    QVERIFY(checked > 100);
    QVERIFY(missing < 10);
}

void TObjectDescriptorsTest::EveryWindowReadsAndWritesItsOwnObject()
{
    // Every object of every model with a window here, against a module whose properties are all
    // 0: the window's read succeeds, and a change of each parameter to the value it shows is
    // accepted and written to that object alone.
    TDeviceRegister reg;
    FillDeviceRegister(reg, 9);
    int fields = 0;
    for (int r = 0; r + 1 < reg.Count(); ++r) {
        const TDeviceRegisterRecord& record = *reg.Items(r);
        TPropertyDevice device;
        // The channels pace their exchanges and the signalling system waits between entries: on
        // a clock that only moves when they wait, thousands of exchanges cost no time.
        TFakeClock clock;
        TModuleSet modules(clock);
        TBrevisModule* module = modules.ForType(record.Code);
        if (!module || module->Objects().empty()) continue;
        module->SetAP(&device);
        module->SetTransferProtocol(TTransferProtocol::tpTarkal);
        std::vector<uint8_t> types;
        for (int i = 0; i < record.Objects.Count(); ++i) types.push_back(record.Objects.Items(i)->ObjectType);
        for (int i = 0; i < record.Objects.Count(); ++i) {
            const TObjectWindowClass* window = FindObjectWindowClass(ChannelWindowClassName(types[static_cast<size_t>(i)], record.Code));
            if (!window || window->Use == TObjectWindowUse::owNoEngine || window->Lookup == TObjectLookup::olUMMC) continue;
            TModuleObject* object = FindWindowObject(*module, *window, static_cast<uint8_t>(i + 1), types[static_cast<size_t>(i)], types);
            if (!object) continue;
            const std::string where = record.Name + " object " + std::to_string(i + 1);
            TObjectEditor editor(*object, DescriptorOfVariant(window->Variant, *KindOfModuleObject(*object)));
            std::string message;
            QVERIFY2(editor.Open(NullPump(), message), (where + ": " + message).c_str());
            for (int f = 0; f < editor.Count(); ++f) {
                if (!editor.Field(f).Editable()) continue;
                device.Log.clear();
                const std::string failure = editor.Change(f, *editor.Value(f));
                const std::string what = where + " " + editor.Field(f).Name;
                QVERIFY2(failure.empty(), (what + ": " + failure).c_str());
                const auto writes = device.Writes();
                QVERIFY2(!writes.empty(), what.c_str());
                for (const auto& w : writes) QVERIFY2(w.Object == object->ObjectNumber(), what.c_str());
                ++fields;
            }
        }
    }
    QVERIFY(fields > 200);
}

void TObjectDescriptorsTest::ReadsAllAndWritesExactlyOne()
{
    TAoModule m;
    TModuleObject* object = m.module.ObjectByNumber(1);
    QVERIFY(object);
    TObjectEditor editor(*object, DescriptorOfKind(TObjectKind::AO));
    std::string message;
    QVERIFY(editor.Open(NullPump(), message));
    QCOMPARE(message, std::string());
    const int range = Index(editor, "Current range");
    const int output = Index(editor, "Output value");
    QCOMPARE(*editor.Value(range), double(149));
    QCOMPARE(*editor.Value(output), 7.5);
    QCOMPARE(*editor.Value(Index(editor, "Accuracy")), 3.0);
    QCOMPARE(*editor.Value(Index(editor, "Range count")), 2.0);
    // The output may only take the current range's span.
    QCOMPARE(editor.Limits(output)->first, 0.0);
    QCOMPARE(editor.Limits(output)->second, 20.0);

    m.device.Log.clear();
    QCOMPARE(editor.Change(output, 12.25), std::string());
    const auto writes = m.device.Writes();
    QCOMPARE(writes.size(), size_t(1));
    QCOMPARE(int(writes[0].Property), 0);
    QCOMPARE(std::bit_cast<float>(writes[0].Value), 12.25f);
    // Read back from the module.
    QCOMPARE(int(m.device.Log.back().Op), int(TOp::Read));
    QCOMPARE(*editor.Value(output), 12.25);

    // A range change writes the range alone, and the output's limits follow it.
    m.device.Log.clear();
    QCOMPARE(editor.Change(range, 150), std::string());
    QCOMPARE(m.device.Writes().size(), size_t(1));
    QCOMPARE(int(m.device.Writes()[0].Property), 1);
    QCOMPARE(m.device.Get(1, 1), 150);
    QCOMPARE(editor.Limits(output)->first, 4.0);
}

void TObjectDescriptorsTest::RefusedWriteKeepsTheOldValue_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("object");
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("property");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("failure");
    // ORN-AO-BUS: object 1 an analog output, 5 its line-integrity controller.
    QTest::newRow("AO range") << 2 << 1 << "Current range" << 1 << double(150) << "Current range recording error!";
    QTest::newRow("AO output") << 2 << 1 << "Output value" << 0 << 3.0 << "Output value recording error!";
    QTest::newRow("integrity") << 2 << 5 << "Control enabled" << 1 << 1.0 << "Control enabled recording error!";
    // ORN-DIO-BUS: object 1 a discrete input, 9 a discrete output.
    QTest::newRow("DI response") << 6 << 1 << "Response time" << 10 << 40.0 << "Time response recording error!";
    QTest::newRow("DO safe mode") << 6 << 9 << "Safe mode" << 3 << 1.0 << "Safemode property recording error!";
}

void TObjectDescriptorsTest::RefusedWriteKeepsTheOldValue()
{
    QFETCH(int, type);
    QFETCH(int, object);
    QFETCH(QString, field);
    QFETCH(int, property);
    QFETCH(double, value);
    QFETCH(QString, failure);

    TAoModule m;  // its device answers every property not set with 0
    m.device.Set(1, 10, 25);  // a DI response time
    TBrevisModule& module = *m.modules.ForType(static_cast<uint16_t>(type));
    module.SetAP(&m.device);
    module.SetAddress(1);
    module.SetTransferProtocol(TTransferProtocol::tpTarkal);
    TModuleObject* target = module.ObjectByNumber(static_cast<uint8_t>(object));
    QVERIFY(target);
    TObjectEditor editor(*target, DescriptorOfKind(*KindOfModuleObject(*target)));
    std::string message;
    QVERIFY2(editor.Open(NullPump(), message), message.c_str());
    const int i = Index(editor, field.toStdString());
    QVERIFY(i >= 0);
    const std::optional<double> before = editor.Value(i);
    QVERIFY(before.has_value());

    m.device.FailOn(TOp::Write, static_cast<uint8_t>(object), static_cast<uint16_t>(property));
    QCOMPARE(QString::fromStdString(editor.Change(i, value)), failure);
    QCOMPARE(editor.Value(i), before);
    // The object's cache too still holds what the module holds: a later read-back agrees.
    QCOMPARE(editor.Field(i).Read(*target), before);
}

void TObjectDescriptorsTest::ValueBeyondTheFieldsTypeIsNotSent()
{
    // The DI's hardware range is written from a 32-bit field, the DataStream's polled channels
    // from a 16-bit mask: 70000 must not reach the module as 4464.
    TAoModule m;
    TBrevisModule& aik = *m.modules.ForType(0);
    aik.SetAP(&m.device);
    aik.SetTransferProtocol(TTransferProtocol::tpTarkal);
    TModuleObject* stream = aik.ObjectByNumber(5);
    QVERIFY(stream);
    TObjectEditor editor(*stream, DescriptorOfKind(TObjectKind::DataStream));
    std::string message;
    QVERIFY2(editor.Open(NullPump(), message), message.c_str());
    const int polled = Index(editor, "Polled channels");
    double value = 0;
    QCOMPARE(int(editor.Parse(polled, "70000", value)), int(TObjectEditor::TParse::OutOfRange));
    m.device.Log.clear();
    QCOMPARE(editor.Change(polled, 70000), std::string("Value out of range: Polled channels"));
    QVERIFY(m.device.Log.empty());
    QCOMPARE(editor.Change(polled, 0x0F), std::string());
    QCOMPARE(m.device.Writes(), (std::vector<TPropertyDevice::TExchange>{{TOp::Write, 5, 1, 0x0F}}));
}

void TObjectDescriptorsTest::WriteThatThrowsIsNotShownAsDone()
{
    // The analog family swallows a write's exception without a text; the window says it failed.
    TAoModule m;
    TObjectEditor editor(*m.module.ObjectByNumber(1), DescriptorOfKind(TObjectKind::AO));
    std::string message;
    QVERIFY(editor.Open(NullPump(), message));
    const int range = Index(editor, "Current range");
    m.device.ThrowOn(TOp::Write, 1, 1);
    QCOMPARE(editor.Change(range, 150), std::string("Channel data recording error!"));
    QCOMPARE(*editor.Value(range), 149.0);
    QCOMPARE(int(m.module.AOChannel(0)->CurrentRange), 149);
}

void TObjectDescriptorsTest::FailedOpenNamesTheRead()
{
    TAoModule m;
    m.device.FailOn(TOp::Read, 1, 14);
    TObjectEditor editor(*m.module.ObjectByNumber(1), DescriptorOfKind(TObjectKind::AO));
    std::string message;
    QVERIFY(!editor.Open(NullPump(), message));
    QCOMPARE(message, std::string("Ranges list length reading error!"));

    // An object whose fields read themselves names the field.
    TAoModule n;
    n.device.FailOn(TOp::Read, 5, 1);
    TObjectEditor integrity(*n.module.ObjectByNumber(5), DescriptorOfKind(TObjectKind::AOIntegrity));
    QVERIFY(!integrity.Open(NullPump(), message));
    QCOMPARE(message, std::string("Control enabled reading error!"));
}

void TObjectDescriptorsTest::TypedTexts_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("result");
    QTest::addColumn<double>("value");
    using P = TObjectEditor::TParse;
    QTest::newRow("point") << "Output value" << " 12.5 " << int(P::Ok) << 12.5;
    QTest::newRow("comma") << "Output value" << "12,5" << int(P::NotANumber) << 0.0;
    QTest::newRow("above the range") << "Output value" << "20.5" << int(P::OutOfRange) << 0.0;
    QTest::newRow("below the range") << "Output value" << "-1" << int(P::OutOfRange) << 0.0;
    QTest::newRow("word") << "Output value" << "abc" << int(P::NotANumber) << 0.0;
    QTest::newRow("integer") << "Accuracy" << "7" << int(P::Ok) << 7.0;
    QTest::newRow("fraction for an integer") << "Accuracy" << "7.5" << int(P::NotANumber) << 0.0;
    QTest::newRow("a range of the module") << "Current range" << "150" << int(P::Ok) << 150.0;
    QTest::newRow("a range it does not offer") << "Current range" << "151" << int(P::OutOfRange) << 0.0;
}

void TObjectDescriptorsTest::TypedTexts()
{
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(int, result);
    QFETCH(double, value);
    TAoModule m;
    TObjectEditor editor(*m.module.ObjectByNumber(1), DescriptorOfKind(TObjectKind::AO));
    std::string message;
    QVERIFY(editor.Open(NullPump(), message));
    const size_t before = m.device.Log.size();
    double parsed = 0;
    QCOMPARE(int(editor.Parse(Index(editor, field.toStdString()), text.toStdString(), parsed)), result);
    if (result == int(TObjectEditor::TParse::Ok)) QCOMPARE(parsed, value);
    QCOMPARE(m.device.Log.size(), before);  // nothing sent
}

void TObjectDescriptorsTest::RangeNamesAndUnits()
{
    TAoModule m;
    TObjectEditor editor(*m.module.ObjectByNumber(1), DescriptorOfKind(TObjectKind::AO));
    std::string message;
    QVERIFY(editor.Open(NullPump(), message));
    for (int language : {9, 34}) {
        TPrTbl ranges;
        ranges.Fill(language);
        const int range = Index(editor, "Current range");
        const int output = Index(editor, "Output value");
        QCOMPARE(editor.ValueText(range, ranges, "on", "off"), ranges.NameByCode(149));
        TPrRec record;
        QVERIFY(ranges.CopyRec(149, record));
        QVERIFY(!record.Unit.empty());
        QCOMPARE(editor.UnitText(output, ranges), record.Unit);
        // The choices are the module's ranges, in its order.
        const auto choices = editor.Choices(range, ranges, "on", "off");
        QCOMPARE(choices.size(), size_t(2));
        QCOMPARE(choices[1].Value, double(150));
        QVERIFY(choices[1].Text.find(ranges.NameByCode(150)) != std::string::npos);
    }
}

QTEST_MAIN(TObjectDescriptorsTest)
#include "object_descriptors_test.moc"
