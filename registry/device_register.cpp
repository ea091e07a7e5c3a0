#include "registry/device_register.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "helper/helper.h"

namespace zevo {

// ---- lists ----

const TChannelRecord* TChannel::Items(int index) const
{
    return index >= 0 && index < Count() ? FItems[static_cast<std::size_t>(index)].get() : nullptr;
}

void TChannel::Add(std::unique_ptr<TChannelRecord> record)
{
    if (!record || FItems.size() >= kMaxObjects) return;
    FItems.push_back(std::move(record));
}

int TChannel::CountOfType(uint8_t objectType) const
{
    return static_cast<int>(std::count_if(FItems.begin(), FItems.end(),
                                          [&](const auto& record) { return record->ObjectType == objectType; }));
}

const TDeviceRegisterRecord* TDeviceRegister::Items(int index) const
{
    return index >= 0 && index < Count() ? FItems[static_cast<std::size_t>(index)].get() : nullptr;
}

void TDeviceRegister::Add(std::unique_ptr<TDeviceRegisterRecord> record)
{
    if (record) FItems.push_back(std::move(record));
}

const TDeviceRegisterRecord* TDeviceRegister::FindByCode(uint16_t code) const
{
    if (FItems.empty()) return nullptr;
    const uint8_t low = static_cast<uint8_t>(code & 0xFF);
    // The fallback is never matched by code, so a module reporting 0xFFFF (not identified) lands on
    // it like any other unknown model.
    for (std::size_t i = 0; i + 1 < FItems.size(); ++i)
        if (FItems[i]->Code == low) return FItems[i].get();
    return FItems.back().get();
}

int TDeviceRegister::IndexOfCode(uint16_t code) const
{
    const uint8_t low = static_cast<uint8_t>(code & 0xFF);
    for (int i = 0; i < Count(); ++i)
        if (FItems[static_cast<std::size_t>(i)]->Code == low) return i;
    return Count() - 1;
}

uint8_t TDeviceRegister::ObjectTypeOf(uint16_t code, int index) const
{
    const TDeviceRegisterRecord* record = FindByCode(code);
    const TChannelRecord* object = record ? record->Objects.Items(index) : nullptr;
    return object ? object->ObjectType : 0;
}

// ---- built-in models ----

namespace {

constexpr TLanguageId kUkrainian = 34;

struct TTexts {
    const char* AnalogOutput;
    const char* PerChannelIsolation;
    const char* DiscreteInput;
    const char* GroupIsolation;
    const char* DiscreteOutput;
    const char* LoadCurrent;
    const char* Relay;
    const char* Comma;
    const char* NormallyOff;
    const char* Switching;
    const char* Current;
    const char* FiveAmps;
    const char* AnalogInput;
    const char* DioManager;
    const char* GMax;
    const char* ImpulseGenerator;
    const char* FileManager;
    const char* Temperature;
    const char* ControllerTemperature;
    const char* Flowmeter;
    const char* FlameRegulator;
    const char* FlameController;
    const char* Photosensor;
    const char* HealthController;
    const char* Signalling;
    const char* StreamInput;
    const char* SmModbusMap;
    const char* Ummc;
    const char* UmmcNote;
    const char* AnalogInputSystem;
    const char* NotSupported;
};

constexpr TTexts kEnglish{
    .AnalogOutput = "Analog output channel",
    .PerChannelIsolation = "Per channel isolation",
    .DiscreteInput = "Discrete input channel",
    .GroupIsolation = "Group isolation",
    .DiscreteOutput = "Discrete output channel",
    .LoadCurrent = "Load current 100mA",
    .Relay = "Relay",
    .Comma = ", ",
    .NormallyOff = "normally off",
    .Switching = "switching",
    .Current = "current",
    .FiveAmps = " 5A",
    .AnalogInput = "Analog input channel",
    .DioManager = "Manager of discrete input/output",
    .GMax = "GMax protection unit",
    .ImpulseGenerator = "Impulse generator channel",
    .FileManager = "File manager",
    .Temperature = "Temperature channel",
    .ControllerTemperature = "Controller's temperature",
    .Flowmeter = "Flowmeter's channel",
    .FlameRegulator = "Flame regulator",
    .FlameController = "Flame controller channel",
    .Photosensor = "Photosensor's channel",
    .HealthController = "System health controller",
    .Signalling = "The system of signalling",
    .StreamInput = "Stream input controller",
    .SmModbusMap = "SM Controller Modbus Map",
    .Ummc = "UMMC",
    .UmmcNote = "Universal Modbus Map Constructor",
    .AnalogInputSystem = "Analog Input system",
    .NotSupported = "Device not supported",
};

constexpr TTexts kUkrainianTexts{
    .AnalogOutput = "Канал аналогового виходу",
    .PerChannelIsolation = "Поканальна ізоляція",
    .DiscreteInput = "Канал дискретного входу",
    .GroupIsolation = "Групова ізоляція",
    .DiscreteOutput = "Канал дискретного виходу",
    .LoadCurrent = "Струм навантаження 100мА",
    .Relay = "Реле",
    .Comma = ", ",
    .NormallyOff = "нормально розімкнене",
    .Switching = "перемикальне",
    .Current = "струм",
    .FiveAmps = " 5А",
    .AnalogInput = "Канал аналогового входу",
    .DioManager = "Менеджер дискретних входів/виходів",
    .GMax = "Блок захисту GMax",
    .ImpulseGenerator = "Канал генератора імпульсів",
    .FileManager = "Файловий менеджер",
    .Temperature = "Температурний канал",
    .ControllerTemperature = "Температура контролера",
    .Flowmeter = "Канал витратоміра",
    .FlameRegulator = "Регулятор полум'я",
    .FlameController = "Канал контролера полум'я",
    .Photosensor = "Канал фотодатчика",
    .HealthController = "Контролер справності системи",
    .Signalling = "Система сигналізації",
    .StreamInput = "Контролер потокового введення",
    .SmModbusMap = "Карта Modbus контролера SM",
    .Ummc = "UMMC",
    .UmmcNote = "Універсальний конструктор карти Modbus",
    .AnalogInputSystem = "Система аналогових входів",
    .NotSupported = "Пристрій не підтримується",
};

const TTexts& TextsFor(TLanguageId language)
{
    return language == kUkrainian ? kUkrainianTexts : kEnglish;
}

struct TObjectRun {
    uint8_t Type;
    uint8_t Count;
};

struct TModelRow {
    uint8_t Code;
    const char* Name;
    int Icon;
    std::vector<TObjectRun> Objects;
};

// In the order the register is built; the order decides which record a shared low byte finds.
const TModelRow kModels[] = {
    {20, "ORN-AIK-BUS", 1, {{9, 2}, {10, 2}}},
    {0, "ORN-AIK-BUS", 1, {{9, 4}, {23, 1}}},
    {1, "ORN-AIK8-BUS", 1, {{11, 8}}},
    {2, "ORN-AO-BUS", 2, {{2, 4}, {21, 1}}},
    {3, "ORN-AO6-BUS", 2, {{3, 6}, {21, 1}}},
    {4, "ORN-DI-BUS", 3, {{4, 8}, {6, 2}, {12, 1}}},
    {5, "ORN-DO-BUS", 4, {{6, 8}, {12, 1}, {21, 1}}},
    {6, "ORN-DIO-BUS", 3, {{5, 8}, {6, 8}, {12, 1}, {21, 1}}},
    {7, "ORN-DOS-BUS", 4, {{7, 8}, {12, 1}, {21, 1}, {27, 1}}},
    {8, "ORN-DOR-BUS", 4, {{8, 4}, {12, 1}, {21, 1}}},
    {10, "ORN-DIDC-BUS", 3, {{5, 8}, {6, 2}, {12, 1}, {27, 1}}},
    {15, "ORN-A-Peak", 1, {{9, 1}, {14, 1}}},
    {17, "ORN-DOS12-BUS", 4, {{7, 12}, {12, 1}, {21, 1}}},
    {18, "ORN-DI14-BUS", 3, {{5, 15}, {12, 1}}},
    {19, "ORN-DOF-BUS", 4, {{5, 2}, {6, 4}, {15, 2}, {12, 1}, {5, 4}, {6, 2}, {21, 1}}},
    {21, "ORN-W720-BUS", 4,
     {{9, 2}, {6, 8}, {5, 4}, {3, 2}, {12, 1}, {16, 1}, {9, 2}, {21, 1}, {17, 4}, {27, 1}}},
    {32, "ORN-3D-Peak", 4, {{9, 3}, {6, 3}, {12, 1}}},
    {22, "ORN-TC-BUS", 4, {{17, 13}}},
    {30, "ORN-TC-BUS", 4, {{17, 12}, {24, 1}}},
    {23, "ORN-RS-BUS", 3, {{18, 12}}},
    {40, "ORN-RS-Apex", 3, {{18, 4}, {27, 1}}},
    {27, "ORN-FLAME-BUS", 4, {{20, 2}, {6, 4}, {3, 1}, {12, 1}, {19, 1}}},
    {26, "ORN-FLAME-BUS", 4, {{9, 2}, {6, 4}, {3, 1}, {12, 1}, {19, 1}}},
    {24, "ORN-AJ-Peak", 1, {{9, 1}, {3, 1}}},
    {28, "ORN-2A-Peak", 1, {{9, 1}, {3, 2}}},
    {29, "ORN-2AR-BUS", 1, {{9, 2}, {3, 2}}},
    {25, "ORN-AIK12-BUS", 1, {{9, 12}, {22, 1}, {28, 1}}},
    {31, "ORN-STEP-BUS", 4, {{25, 1}}},
    {33, "ORN-N960-BUS", 4, {{9, 6}, {5, 8}, {6, 12}, {12, 1}, {21, 1}, {27, 1}}},
    {34, "ORN-AO2-Apex", 2, {{3, 2}, {21, 1}}},
    {35, "ORN-TC-Apex", 4, {{17, 4}, {27, 1}}},
    {36, "ORN-nHub-Apex", 4, {}},
    {42, "ORN-AI7-Apex", 1, {{9, 7}, {27, 1}}},
    {37, "ORN-AI4-Apex", 1, {{9, 4}, {27, 1}}},
    {41, "ORN-AI-Apex", 1, {{9, 4}}},
    {64, "ORN-DIO24-Terra", 3, {{5, 24}, {7, 24}, {12, 1}, {21, 1}, {27, 1}}},
    {67, "ORN-DIO4-Terra", 3, {{5, 4}, {7, 4}, {12, 1}, {21, 1}, {27, 1}}},
    {38, "ORN-MIO-Apex", 4, {{9, 1}, {3, 1}, {5, 2}, {6, 2}, {12, 1}, {21, 1}, {9, 2}, {27, 1}}},
    {43, "ORN-MIO-Apex", 4,
     {{9, 1}, {5, 1}, {6, 1}, {9, 1}, {5, 1}, {6, 1}, {3, 1}, {9, 1}, {5, 1}, {6, 1}, {12, 1}, {21, 1}, {27, 1}}},
    {65, "ORN-AI24-Terra", 1, {{9, 24}, {23, 1}, {27, 1}}},
    {68, "ORN-AI8-Terra", 1, {{9, 8}, {27, 1}}},
    {72, "ORN-AI-Terra", 1, {{9, 2}, {27, 1}}},
    {39, "ORN-DIO-Apex", 3, {{5, 4}, {6, 4}, {12, 1}, {21, 1}, {27, 1}}},
    {66, "ORN-AO16-Terra", 2, {{3, 16}, {21, 1}, {27, 1}}},
    {69, "ORN-MIO-Terra", 4, {{9, 8}, {3, 6}, {21, 1}, {5, 8}, {7, 8}, {12, 1}, {26, 1}, {27, 1}}},
    {44, "ORN-W721-BUS", 4, {{9, 2}, {6, 8}, {5, 4}, {3, 2}, {12, 1}, {16, 1}, {9, 2}, {21, 1}, {17, 4}}},
};

// How the inputs and outputs of a model are told apart in the object list.
enum class TNumbering : uint8_t {
    None,
    Numero,  // " №1" ... on the mixed discrete module
    Hash,    // "#1" ... on the DOF module
};

TNumbering NumberingOf(uint8_t model)
{
    switch (model) {
    case 6: return TNumbering::Numero;
    case 19: return TNumbering::Hash;
    default: return TNumbering::None;
    }
}

std::string RelayNote(const TTexts& t, const char* kind)
{
    return std::string(t.Relay) + t.Comma + kind + t.Comma + t.Current + t.FiveAmps;
}

class TRecordBuilder {
public:
    TRecordBuilder(TDeviceRegisterRecord& record, const TTexts& texts)
        : FRecord(record), FTexts(texts), FNumbering(NumberingOf(record.Code))
    {
    }

    void Add(uint8_t type)
    {
        std::string name = TypeName(type);
        std::string note = Note(type);
        const bool input = type == 4 || type == 5;
        const bool output = type == 6 || type == 7 || type == 8;
        if (FNumbering == TNumbering::Numero && (input || output))
            name += " №" + IntToStr(input ? ++FInputs : ++FOutputs);
        else if (FNumbering == TNumbering::Hash && (input || output))
            name += "#" + IntToStr(input ? ++FInputs : ++FOutputs);
        else if (type == 15)
            name += "№" + IntToStr(++FGenerators);
        FRecord.Objects.Add(std::make_unique<TChannelRecord>(type, std::move(name), std::move(note)));
    }

private:
    std::string TypeName(uint8_t type) const
    {
        const TTexts& t = FTexts;
        switch (type) {
        case 2: case 3: return t.AnalogOutput;
        case 4: case 5: return t.DiscreteInput;
        case 6: case 7: case 8: return t.DiscreteOutput;
        case 9: case 10: case 11: return t.AnalogInput;
        case 12: return t.DioManager;
        case 14: return t.GMax;
        case 15: return t.ImpulseGenerator;
        case 16: return t.FileManager;
        case 17: return t.Temperature;
        case 18: return t.Flowmeter;
        // The flame module regulates; the flame detector only watches the flame.
        case 19: return FRecord.Code == 26 ? t.FlameRegulator : t.FlameController;
        case 20: return t.Photosensor;
        case 21: case 26: return t.HealthController;
        case 22: case 24: return t.Signalling;
        case 23: return t.StreamInput;
        case 25: return t.SmModbusMap;
        case 27: return t.Ummc;
        case 28: return t.AnalogInputSystem;
        default: return {};
        }
    }

    std::string Note(uint8_t type)
    {
        const TTexts& t = FTexts;
        switch (type) {
        case 2: case 3: case 9: case 20: return t.PerChannelIsolation;
        case 4: case 5: case 10: case 11: case 25: return t.GroupIsolation;
        case 6: return t.LoadCurrent;
        case 7: return RelayNote(t, t.NormallyOff);
        case 8: return RelayNote(t, t.Switching);
        // Channel 1 of the thermocouple module measures its own cold junction.
        case 17: return FRecord.Code == 22 && FTemperatures++ == 0 ? t.ControllerTemperature : "";
        case 26: return t.DiscreteOutput;
        case 27: return t.UmmcNote;
        default: return {};
        }
    }

    TDeviceRegisterRecord& FRecord;
    const TTexts& FTexts;
    TNumbering FNumbering;
    int FInputs = 0;
    int FOutputs = 0;
    int FGenerators = 0;
    int FTemperatures = 0;
};

struct TModelName {
    uint16_t Code;
    const char* Name;
};

constexpr TModelName kModelNames[] = {
    {0, "ORN-AIK-BUS"},       {1, "ORN-AIK8-BUS"},      {2, "ORN-AO-BUS"},         {3, "ORN-AO6-BUS"},
    {4, "ORN-DI-BUS"},        {5, "ORN-DO-BUS"},        {6, "ORN-DIO-BUS"},        {7, "ORN-DOS-BUS"},
    {8, "ORN-DOR-BUS"},       {10, "ORN-DIDC-BUS"},     {13, "ORN-EM-BUS"},        {15, "ORN-A-Peak"},
    {17, "ORN-DOS12-BUS"},    {18, "ORN-DI14-BUS"},     {19, "ORN-DOF-BUS"},       {20, "ORN-HC-BUS"},
    {21, "ORN-W720-BUS"},     {22, "ORN-TC-BUS"},       {23, "ORN-RS-BUS"},        {24, "ORN-AJ-Peak"},
    {25, "ORN-AIK12-BUS"},    {26, "ORN-FLAME-BUS"},    {27, "ORN-FD-BUS"},        {28, "ORN-2A-Peak"},
    {29, "ORN-2AR-BUS"},      {30, "ORN-TCMS-BUS"},     {31, "ORN-SM-BUS"},        {32, "ORN-3D-Peak"},
    {33, "ORN-N960-BUS"},     {34, "ORN-AO2-Apex"},     {35, "ORN-TC-Apex"},       {36, "ORN-nHub-Apex"},
    {37, "ORN-AI4-Apex"},     {38, "ORN-MIO-Apex"},     {39, "ORN-DIO-Apex"},      {40, "ORN-RS-Apex"},
    {41, "ORN-AI-Apex"},      {42, "ORN-AI7-Apex"},     {43, "ORN-MIOEx-Apex"},    {44, "ORN-W721-BUS"},
    {64, "ORN-DIO24-Terra"},  {65, "ORN-AI24-Terra"},   {66, "ORN-AO16-Terra"},    {67, "ORN-DIO4-Terra"},
    {68, "ORN-AI8-Terra"},    {69, "ORN-MIO-Terra"},    {70, "ORN-RS24-Terra"},    {71, "ORN-TC24-Terra"},
    {72, "ORN-AI-Terra"},     {128, "ORN-CONV-BUS"},    {129, "ORN-CONV-Terra"},   {130, "ORN-CONV-Peak"},
    {131, "ORN-CONV-Apex"},   {132, "ORN-CONV-PRO"},    {133, "ORN-CONV-UNI"},
};

}  // namespace

std::string DeviceNotSupportedText(TLanguageId language)
{
    return TextsFor(language).NotSupported;
}

void FillDeviceRegister(TDeviceRegister& reg, TLanguageId language)
{
    const TTexts& texts = TextsFor(language);
    reg.Clear();
    for (const TModelRow& row : kModels) {
        auto record = std::make_unique<TDeviceRegisterRecord>(row.Code, row.Name, row.Icon);
        TRecordBuilder builder(*record, texts);
        for (const TObjectRun& run : row.Objects)
            for (int i = 0; i < run.Count; ++i)
                builder.Add(run.Type);
        reg.Add(std::move(record));
    }
    // 0xFFFF, "not identified", kept in the record's byte.
    reg.Add(std::make_unique<TDeviceRegisterRecord>(static_cast<uint8_t>(0xFFFF), texts.NotSupported, 0));
}

std::string ModelName(uint16_t code)
{
    for (const TModelName& entry : kModelNames)
        if (entry.Code == code) return entry.Name;
    return {};
}

}  // namespace zevo
