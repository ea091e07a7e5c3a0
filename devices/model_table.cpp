/*
 * Holds the static description of every module model: for each class name, the runs of protocol
 * objects it exposes and the Modbus register map that places their properties. BuildLayouts
 * assembles the table once, on the first call to ModelLayouts. ModelLayout then searches that
 * table by name and returns pointers into its lasting storage. Each map row names a property set,
 * which PropertySetEntries expands into (register offset, property) pairs, and the row's Mult and
 * Add give each object's base register. ObjectKindClassName turns a run's kind into the class name
 * that implements it.
 */
#include "devices/model_table.h"

namespace zevo {

namespace {

using K = TObjectKind;
using S = TPropertySet;

// Rows of the register maps, written as the model table gives them: objects n From..To, the set
// at Mult*n + Add. A single object at an absolute address has Mult 0.
constexpr TMapRow Row(uint8_t from, uint8_t to, S set, int32_t mult, int32_t add, uint8_t seq = 0)
{
    // The arguments put seq last rather than in field order, and it defaults to 0 for sets that
    // ignore it. For example, Row(1, 4, S::AO8, 32, -16) puts object 1 at 32*1-16 = 16 and object
    // 4 at 112.
    return TMapRow{from, to, set, seq, mult, add};
}
constexpr TMapRow Seq(uint8_t from, uint8_t to, uint8_t count, int32_t mult, int32_t add)
{
    // Each object of the row gets count consecutive properties: Seq(3, 10, 9, 256, 16) puts object
    // 3 at base 784, with properties 0-8 at offsets 0-16, and object 10 at base 2576.
    return TMapRow{from, to, S::Seq, count, mult, add};
}
constexpr TMapRow SeqAt(uint8_t object, uint8_t count, int32_t address)
{
    // With Mult 0 the base is the address itself, whatever the object number; SeqAt(5, 7, 1280)
    // places properties 0-6 of object 5 at registers 1280-1292.
    return TMapRow{object, object, S::Seq, count, 0, address};
}

std::vector<TModelLayout> BuildLayouts()
{
    // Vectors named here are used by several models below, and each layout that names one gets its
    // own copy.
    const std::vector<TObjectRun> aik = {{1, 4, K::Simple, 0}, {5, 1, K::DataStream, 0}};
    // Object n of this AI2 row sits at 256*n, so object 1 starts at 256 and object 4 at 1024; the
    // single object 5 is fixed at 1280.
    const std::vector<TMapRow> aikMap = {Row(1, 4, S::AI2, 256, 0), SeqAt(5, 7, 1280)};
    const std::vector<TObjectRun> diBus = {
        {1, 8, K::DI, 0}, {9, 2, K::DO, 0}, {11, 1, K::DIOManager, 0}};
    // FirstIndex numbers channels per run: objects 19-20 are Simple with indices 2 and 3,
    // following objects 1-2 with indices 0 and 1.
    const std::vector<TObjectRun> w720 = {
        {1, 2, K::Simple, 0},        {3, 8, K::DO, 0},          {11, 4, K::DI, 0},
        {15, 2, K::AO, 0},           {17, 1, K::DIOManager, 0}, {18, 1, K::FileManager, 0},
        {19, 2, K::Simple, 2},       {21, 1, K::W720Integrity, 0}, {22, 4, K::TermoMultiSensor, 0}};
    const std::vector<TMapRow> w720Map = {
        Row(1, 2, S::AI3, 256, 0),      Seq(3, 10, 9, 256, 16),  Seq(11, 14, 12, 256, 16),
        Row(15, 16, S::AO8, 256, 16),   SeqAt(17, 5, 4368),      SeqAt(18, 11, 4624),
        Row(19, 20, S::AI3Short, 256, 0), SeqAt(21, 6, 5376),    Seq(22, 25, 14, 256, 0)};
    const std::vector<TObjectRun> ai4 = {{1, 4, K::Simple, 0}, {5, 1, K::DataStream, 0}};
    const std::vector<TObjectRun> dioApex = {
        {1, 4, K::DI, 0}, {5, 4, K::DO, 0}, {9, 1, K::DIOManagerExt, 0}, {10, 1, K::ICDIOApex, 0}};
    const std::vector<TMapRow> dioApexMap = {Seq(1, 4, 12, 256, 16), Seq(5, 8, 9, 256, 16), SeqAt(9, 10, 2320),
                                             SeqAt(10, 5, 2576)};
    const std::vector<TObjectRun> doBus = {{1, 8, K::DO, 0}, {9, 1, K::DIOManager, 0}, {10, 1, K::DOS12Integrity, 0}};
    const std::vector<TMapRow> doBusMap = {Seq(1, 8, 9, 256, 16), SeqAt(9, 5, 2320), SeqAt(10, 5, 2576)};

    // Each entry is {class name, object runs, map rows}. Entries may share run or map vectors, but
    // ModelLayout returns only the first entry with a given name.
    return {
        {"TORNAIKBUS", aik, aikMap},
        {"TORNAI8BUS", {{1, 8, K::Simple, 0}}, {Row(1, 8, S::AI1, 256, 0)}},
        {"TORNAOBUS", {{1, 4, K::AO, 0}, {5, 1, K::AOIntegrity, 0}},
         {Row(1, 4, S::AO8, 32, -16), SeqAt(5, 5, 144)}},
        {"TORNAO6BUS", {{1, 6, K::AO, 0}, {7, 1, K::AOIntegrity, 0}},
         {Row(1, 6, S::AO8, 32, -16), SeqAt(7, 5, 208)}},
        {"TORNDIBUS", diBus, {Seq(1, 8, 12, 256, 16), Seq(9, 10, 9, 256, 16), SeqAt(11, 5, 2832)}},
        {"TORNDOBUS", doBus, doBusMap},
        {"TORNDIOBUS",
         {{1, 8, K::DI, 0}, {9, 8, K::DO, 0}, {17, 1, K::DIOManager, 0}, {18, 1, K::DOS12Integrity, 0}},
         {Seq(1, 8, 12, 256, 16), Seq(9, 16, 9, 256, 16), SeqAt(17, 5, 4368), SeqAt(18, 5, 4624)}},
        {"TORNDOSBUS", doBus, doBusMap},
        {"TORNDORBUS", {{1, 4, K::DO, 0}, {5, 1, K::DIOManager, 0}, {6, 1, K::DOS12Integrity, 0}},
         {Seq(1, 4, 9, 256, 16), SeqAt(5, 4, 1296), SeqAt(6, 5, 1552)}},
        {"TORNAPeak", {{1, 4, K::Simple, 0}, {5, 1, K::DataStream, 0}, {2, 1, K::GMax, 0}}, aikMap},
        {"TORNDOS12BUS", {{1, 12, K::DO, 0}, {13, 1, K::DIOManager, 0}, {14, 1, K::DOS12Integrity, 0}},
         {Seq(1, 12, 9, 256, 16), SeqAt(13, 5, 3344), SeqAt(14, 5, 3600)}},
        {"TORNDI14BUS", {{1, 15, K::DI, 0}, {16, 1, K::DIOManagerExt, 0}},
         {Seq(1, 15, 13, 256, 16), SeqAt(16, 10, 4112)}},
        {"TORNDOFBUS",
         {{1, 2, K::DI, 0},
          {3, 6, K::DO, 0},
          {9, 1, K::DIOManager, 0},
          {10, 4, K::DI, 2},
          {14, 2, K::DO, 6},
          {16, 1, K::DOFIntegrity, 0}},
         {Seq(1, 2, 12, 256, 16), Seq(3, 8, 9, 256, 16), SeqAt(9, 5, 2320), Seq(10, 13, 12, 256, 16),
          Seq(14, 15, 9, 256, 16), SeqAt(16, 6, 4096)}},
        {"TW720BUS", w720, w720Map},
        {"TORNTCBUS", {{1, 13, K::Termo, 0}}, {Row(1, 13, S::TC, 256, 0, 11)}},
        {"TORNRSBUS", {{1, 13, K::Flow, 0}}, {Seq(1, 13, 23, 256, 0)}},
        {"TORNAPeak_EXT", {{1, 1, K::Simple, 0}, {2, 1, K::AO, 0}},
         {Row(1, 1, S::AI2, 0, 256), Row(2, 2, S::AO8, 0, 48)}},
        {"TORNAIK12BUS", {{1, 12, K::Simple, 0}, {13, 1, K::AlarmSystem, 0}, {14, 1, K::DataStream, 0}},
         {Row(1, 12, S::AI1, 256, 0), SeqAt(13, 11, 3328), SeqAt(14, 4, 3584)}},
        {"TORNFLAMEBUS",
         {{1, 2, K::Simple, 0}, {3, 4, K::DO, 0}, {7, 1, K::AO, 0}, {8, 1, K::DIOManager, 0}, {9, 1, K::Flame, 0}},
         {Row(1, 2, S::AI1, 256, 0), Seq(3, 6, 9, 256, 16), Row(7, 7, S::AO8, 0, 1808), SeqAt(8, 5, 2064),
          SeqAt(9, 12, 2304)}},
        {"TORNFLAMEDETECTORBUS",
         {{1, 2, K::FotoSensor, 0},
          {3, 4, K::DO, 0},
          {7, 1, K::AO, 0},
          {8, 1, K::DIOManager, 0},
          {9, 1, K::Flame, 0}},
         {Seq(1, 2, 22, 256, 0), Seq(3, 6, 9, 256, 16), Row(7, 7, S::AO8, 0, 1808), SeqAt(8, 5, 2064),
          SeqAt(9, 22, 2304)}},
        {"TORN2APeak", {{1, 1, K::Simple, 0}, {2, 2, K::AO, 0}},
         {Row(1, 1, S::AI2, 0, 256), Row(2, 3, S::AO8, 256, 16)}},
        {"TORN2ARPeak", {{1, 2, K::Simple, 0}, {3, 2, K::AO, 0}},
         {Row(1, 2, S::AI2, 256, 0), Row(3, 4, S::AO8, 256, 16)}},
        {"TORNTCMSBUS", {{1, 12, K::TermoMultiSensor, 0}, {13, 1, K::TermoMultiSensorAlarm, 12}},
         {Row(1, 12, S::TCMS, 256, 0, 14), SeqAt(13, 8, 3328)}},
        {"TORN3DPeak", {{1, 3, K::Simple, 0}, {4, 3, K::DO, 0}, {7, 1, K::DIOManager, 0}},
         {Row(1, 3, S::AI3, 256, 0), Seq(3, 6, 9, 256, 16), SeqAt(7, 5, 4368)}},
        {"TN960BUS",
         {{1, 6, K::Simple, 0},
          {7, 8, K::DI, 0},
          {15, 12, K::DO, 0},
          {27, 1, K::DIOManager, 0},
          {28, 1, K::DOS12Integrity, 0}},
         {Row(1, 6, S::AI3, 256, 0), Seq(7, 14, 12, 256, 16), Seq(15, 26, 9, 256, 16), SeqAt(27, 5, 6928),
          SeqAt(28, 5, 7184)}},
        {"TORNAO2Apex", {{1, 2, K::AO, 0}, {7, 1, K::AOIntegrity, 0}},
         {Row(1, 2, S::AO8, 32, -16), SeqAt(7, 5, 208)}},
        {"TORNTCApex", {{1, 4, K::TermoMultiSensor, 0}}, {Seq(1, 4, 14, 256, 0)}},
        {"TORNnHubApex", {}, {}},
        {"TORNAI4Apex", ai4, aikMap},
        {"TMIOApex",
         {{1, 1, K::Simple, 0},
          {2, 1, K::AO, 0},
          {3, 2, K::DI, 0},
          {5, 2, K::DO, 0},
          {7, 1, K::DIOManager, 0},
          {8, 1, K::ICMIOApex, 0}},
         {Row(1, 1, S::AI3, 0, 256), Row(2, 2, S::AO8, 0, 528), Seq(3, 4, 12, 256, 16), Seq(5, 6, 9, 256, 16),
          SeqAt(7, 5, 1808), SeqAt(8, 6, 2048)}},
        {"TORNDIOApex", dioApex, dioApexMap},
        {"TORNRSApex", {{1, 4, K::Flow, 0}}, {Seq(1, 4, 23, 256, 0)}},
        {"TORNAIApex", ai4, aikMap},
        {"TORNAI7Apex", {{1, 7, K::Simple, 0}, {8, 1, K::DataStream, 0}},
         {Row(1, 7, S::AI2, 256, 0), SeqAt(8, 7, 2048)}},
        {"TMIOExApex",
         {{1, 3, K::Simple, 0},
          {4, 3, K::DI, 0},
          {7, 1, K::AO, 0},
          {8, 3, K::DO, 0},
          {11, 1, K::DIOManagerExt, 0},
          {12, 1, K::ICMIOApex, 0}},
         {Row(1, 3, S::AI3, 256, 0), Seq(4, 6, 12, 256, 16), Row(7, 7, S::AO8, 0, 1808), Seq(8, 10, 9, 256, 16),
          SeqAt(11, 10, 2832), SeqAt(12, 5, 3072)}},
        {"TW721BUS", w720, w720Map},
        {"TORNDIO24Terra",
         {{1, 24, K::DI, 0}, {25, 24, K::DO, 0}, {49, 1, K::DIOManagerExt, 0}, {50, 1, K::ICDIO24Terra, 0}},
         {Seq(1, 24, 12, 256, 16), Seq(25, 48, 9, 256, 16), SeqAt(49, 10, 12560), SeqAt(50, 5, 12816)}},
        {"TORNAI24Terra", {{1, 24, K::Simple, 0}}, {Row(1, 24, S::AI2, 256, 0)}},
        {"TORNAO16Terra", {{1, 16, K::AO, 0}, {17, 1, K::AOIntegrity, 0}},
         {Row(1, 16, S::AO8, 32, -16), SeqAt(17, 5, 512)}},
        {"TORNDIO4Terra",
         {{1, 4, K::DI, 0}, {5, 4, K::DO, 0}, {9, 1, K::DIOManagerExt, 0}, {10, 1, K::ICDIO24Terra, 0}},
         dioApexMap},
        {"TORNAI8Terra", {{1, 8, K::Simple, 0}}, {Row(1, 8, S::AI2, 256, 0)}},
        {"TORNMIOTerra",
         {{1, 8, K::Simple, 0},
          {9, 6, K::AO, 0},
          {15, 1, K::AOIntegrity, 0},
          {16, 8, K::DI, 0},
          {24, 8, K::DO, 0},
          {32, 1, K::DIOManagerExt, 0},
          {33, 1, K::ICDIO24Terra, 0}},
         {Row(1, 8, S::AI2, 256, 0), Row(9, 14, S::AO8, 256, 0), SeqAt(15, 5, 3840), Seq(16, 23, 12, 256, 16),
          Seq(24, 31, 9, 256, 16), SeqAt(32, 10, 8208), SeqAt(33, 5, 8464)}},
        {"TORNAITerra", {{1, 2, K::Simple, 0}}, {Row(1, 2, S::AI2, 256, 0)}},
    };
}

// Offsets advance by 2 and properties by 1, so AddPairs(e, 18, 37, 5) yields (18,37), (20,38) up
// to (26,41). A count of 0 or less adds nothing.
void AddPairs(std::vector<std::pair<uint16_t, uint16_t>>& out, uint16_t firstOffset, uint16_t firstProperty,
              int count)
{
    for (int i = 0; i < count; ++i)
        out.emplace_back(static_cast<uint16_t>(firstOffset + 2 * i), static_cast<uint16_t>(firstProperty + i));
}

}  // namespace

std::vector<std::pair<uint16_t, uint16_t>> PropertySetEntries(TPropertySet set, uint8_t seqCount)
{
    std::vector<std::pair<uint16_t, uint16_t>> e;
    // The first rows every analog-input set shares: 0..10 -> 0..5, 12 -> 16, 14 -> 14, 16 -> 15,
    // 18..26 -> 37..41 (user polynomial and LED levels).
    auto aiHead = [&e] {
        AddPairs(e, 0, 0, 6);
        e.emplace_back(12, 16);
        e.emplace_back(14, 14);
        e.emplace_back(16, 15);
        AddPairs(e, 18, 37, 5);
    };
    // AI1 and AI2 each add 5 pairs to the 14 head pairs, 19 in all, ending at offset 36. AI3 has
    // 24 pairs ending at 46, and AI3Short drops the last two for 22 ending at 42.
    switch (set) {
        case TPropertySet::AI1:
            aiHead();
            AddPairs(e, 28, 48, 3);
            e.emplace_back(34, 64);
            e.emplace_back(36, 65);
            break;
        case TPropertySet::AI2:
            aiHead();
            AddPairs(e, 28, 48, 4);
            e.emplace_back(36, 52);
            break;
        case TPropertySet::AI3:
        case TPropertySet::AI3Short:
            aiHead();
            AddPairs(e, 28, 48, 3);
            AddPairs(e, 34, 32, 5);
            if (set == TPropertySet::AI3) {
                e.emplace_back(44, 51);
                e.emplace_back(46, 52);
            }
            break;
        case TPropertySet::AO8:
            // Assignment replaces the vector, which is still empty here, so the set is exactly
            // these eight pairs; their properties are not consecutive, so AddPairs cannot produce
            // them.
            e = {{0, 0}, {2, 1}, {4, 2}, {6, 16}, {8, 14}, {10, 15}, {12, 48}, {14, 49}};
            break;
        case TPropertySet::Seq:
            // seqCount comes from the map row: a count of 9 yields offsets 0-16 for properties
            // 0-8, and 0 yields an empty set.
            AddPairs(e, 0, 0, seqCount);
            break;
        case TPropertySet::TC:
            // With the table's sequence of 11 for TC, the sequence ends at offset 20, and there
            // are no pairs for offsets 22-26 before 28 and 30.
            AddPairs(e, 0, 0, seqCount);
            e.emplace_back(28, 20);
            e.emplace_back(30, 15);
            break;
        case TPropertySet::TCMS:
            // The pairs match TC's but are listed with offset 30 before 28, and the result keeps
            // that registration order; the table uses a sequence of 14 here, ending at offset 26.
            AddPairs(e, 0, 0, seqCount);
            e.emplace_back(30, 15);
            e.emplace_back(28, 20);
            break;
    }
    return e;
}

const std::vector<TModelLayout>& ModelLayouts()
{
    // A function-local static is built once, on the first call, with initialization C++ makes
    // thread-safe; the returned reference and the pointers ModelLayout hands out stay valid for
    // the rest of the program.
    static const std::vector<TModelLayout> layouts = BuildLayouts();
    return layouts;
}

const TModelLayout* ModelLayout(std::string_view className)
{
    // Linear search with exact, case-sensitive comparison; the first matching entry wins, and a
    // name differing only in case gives nullptr.
    for (const TModelLayout& s : ModelLayouts())
        if (s.ClassName == className) return &s;
    return nullptr;
}

std::string_view ObjectKindClassName(TObjectKind kind)
{
    // Indexed by the enum's value, so the entries must stay in TObjectKind's declaration order; a
    // new kind needs its name at the same position here.
    static constexpr std::string_view names[ObjectKindCount] = {
        "TSimpleChannel",
        "TAOChannel",
        "TTermoChannel",
        "TTermoMultiSensorChannel",
        "TTermoMultiSensorAlarmChannel",
        "TFlowChannel",
        "TGMaxChannel",
        "TFlameChannel",
        "TFotoSensorChannel",
        "TAlarmSystemChannel",
        "TDIChannel",
        "TDOChannel",
        "TDIOManager",
        "TDIOManagerExt",
        "TDOS12IntachnessCtrlChannel",
        "TDOFIntachnessCtrlChannel",
        "TAOIntachnessCtrlChannel",
        "TW720IntachnessCtrlChannel",
        "TICDIO24Terra",
        "TICDIOApex",
        "TICMIOApex",
        "TFileMgrObject",
        "TAIKDataStreamController",
    };
    // The kind must be a declared enumerator; a value at or above ObjectKindCount has no entry in
    // the array.
    return names[static_cast<int>(kind)];
}

}  // namespace zevo
