#include "emulator/virtual_devices.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string_view>

#include "devices/model_table.h"
#include "devices/models.h"

namespace zevo {

TVirtualDevice::TVirtualDevice(TVirtualDeviceManager* manager, int16_t modelCode)
    : FManager(manager),
      FModelCode(modelCode),
      FSystem(std::make_unique<TVirtualSystemChannel>(this, static_cast<uint32_t>(modelCode), 0))
{
    FSystem->OnSave = [this] { SaveSettings(); };
    FSystem->OnRestore = [this] { RestoreSettings(); };
}

TCustomVirtualChannel* TVirtualDevice::Channels(int index) const
{
    if (index < 0 || index >= ChannelCount()) return nullptr;
    return FObjects[static_cast<size_t>(index)];
}

void TVirtualDevice::AddObject(TCustomVirtualChannel* channel)
{
    FObjects.push_back(channel);
    // The object word grows with the objects; it starts as the model's until a master writes it.
    const uint8_t n = channel->ObjectNumber();
    if (n >= 1 && n <= 32) FSystem->SetObjectWord(FSystem->ObjectWord() | 1u << (n - 1));
}

void TVirtualDevice::AddOwnedObject(std::unique_ptr<TCustomVirtualChannel> channel)
{
    AddObject(channel.get());
    FOwned.push_back(std::move(channel));
}

void TVirtualDevice::AddOwnedRun(uint8_t first, uint8_t count, TVirtualChannelKind kind)
{
    for (uint8_t i = 0; i < count; ++i) {
        const auto object = static_cast<uint8_t>(first + i);
        switch (kind) {
            case TVirtualChannelKind::vkAnalogInput: AddOwnedObject(std::make_unique<TVirtualAIChannel>(this, object)); break;
            case TVirtualChannelKind::vkAnalogOutput: AddOwnedObject(std::make_unique<TVirtualAOChannel>(this, object)); break;
            case TVirtualChannelKind::vkDiscreteInput: AddOwnedObject(std::make_unique<TVirtualDIChannel>(this, object)); break;
            case TVirtualChannelKind::vkDiscreteOutput: AddOwnedObject(std::make_unique<TVirtualDOChannel>(this, object)); break;
            default: break;
        }
    }
}

void TVirtualDevice::SaveSettings()
{
    FSystem->SaveSettings();
    for (TCustomVirtualChannel* channel : FObjects) channel->SaveSettings();
}

void TVirtualDevice::RestoreSettings()
{
    FSystem->RestoreSettings();
    for (TCustomVirtualChannel* channel : FObjects) channel->RestoreSettings();
}

bool TVirtualDevice::Hears(uint8_t protocol, uint32_t baudRate) const
{
    return FSystem->Protocol() == protocol && FSystem->BaudRate() == baudRate;
}

TCustomVirtualChannel* TVirtualDevice::ChannelByObject(uint8_t objectNumber) const
{
    for (TCustomVirtualChannel* channel : FObjects)
        if (channel->ObjectNumber() == objectNumber) return channel;
    return nullptr;
}

bool TVirtualDevice::HandleRequest(TVirtualRequest& request)
{
    if (request.Address != Address()) return false;
    if (request.ObjectNumber == 0) return FSystem->HandleRequest(request);
    TCustomVirtualChannel* channel = ChannelByObject(request.ObjectNumber);
    return channel != nullptr && channel->HandleRequest(request);
}

int TVirtualDevice::CountChannelsOfKind(TVirtualChannelKind kind) const
{
    int count = 0;
    for (const TCustomVirtualChannel* channel : FObjects)
        if (channel->Kind() == kind) ++count;
    return count;
}

void TVirtualDevice::SetSecureSwitching(bool on)
{
    for (TCustomVirtualChannel* channel : FObjects)
        if (channel->Kind() == TVirtualChannelKind::vkDiscreteOutput)
            static_cast<TVirtualDOChannel*>(channel)->SetSecureSwitching(on);
}

// ---------------------------------------------------------------------------------------------

TVirtualORNAIKBUS::TVirtualORNAIKBUS(TVirtualDeviceManager* manager) : TVirtualUniformDevice(manager, 0) {}

bool TVirtualORNAIKBUS::HandleModbus(uint8_t function, uint16_t start, uint16_t quantity, uint8_t* reply)
{
    // Registers 0x1000..0x1009: the four values as singles, most significant byte first, then the
    // single 32.5 (42 02 00 00). A read of no registers is no read.
    if (function != 3 || quantity == 0 || start < ImageStart || start + quantity - 1 > ImageEnd) return false;
    uint8_t image[2 * (ImageEnd - ImageStart + 1)];
    for (int i = 0; i < 5; ++i) {
        const uint32_t v = i < 4 ? Channel(i)->Output() : std::bit_cast<uint32_t>(32.5f);
        image[4 * i] = static_cast<uint8_t>(v >> 24);
        image[4 * i + 1] = static_cast<uint8_t>(v >> 16);
        image[4 * i + 2] = static_cast<uint8_t>(v >> 8);
        image[4 * i + 3] = static_cast<uint8_t>(v);
    }
    std::memcpy(reply + 3, image + 2 * (start - ImageStart), 2u * quantity);
    return true;
}

TVirtualORNAI8BUS::TVirtualORNAI8BUS(TVirtualDeviceManager* manager) : TVirtualUniformDevice(manager, 1) {}
TVirtualORNAOBUS::TVirtualORNAOBUS(TVirtualDeviceManager* manager) : TVirtualUniformDevice(manager, 2) {}
TVirtualORNAO6BUS::TVirtualORNAO6BUS(TVirtualDeviceManager* manager) : TVirtualUniformDevice(manager, 3) {}

TVirtualORNDIBUS::TVirtualORNDIBUS(TVirtualDeviceManager* manager) : TVirtualUniformDevice(manager, 4)
{
    AddOwnedRun(9, 2, TVirtualChannelKind::vkDiscreteOutput);
    AddOwnedObject(std::make_unique<TVirtualDIOManager>(this, 11, false));
}

TVirtualORNDIDCBUS::TVirtualORNDIDCBUS(TVirtualDeviceManager* manager) : TVirtualUniformDevice(manager, 10)
{
    AddOwnedRun(9, 2, TVirtualChannelKind::vkDiscreteOutput);
    AddOwnedObject(std::make_unique<TVirtualDIOManager>(this, 11, false));
}

TVirtualORNDOBUS::TVirtualORNDOBUS(TVirtualDeviceManager* manager) : TVirtualUniformDevice(manager, 5)
{
    AddOwnedObject(std::make_unique<TVirtualDIOManager>(this, 9, false));
}

TVirtualORNDOSBUS::TVirtualORNDOSBUS(TVirtualDeviceManager* manager) : TVirtualUniformDevice(manager, 7)
{
    AddOwnedObject(std::make_unique<TVirtualDIOManager>(this, 9, false));
}

TVirtualORNDOS12BUS::TVirtualORNDOS12BUS(TVirtualDeviceManager* manager) : TVirtualUniformDevice(manager, 17)
{
    AddOwnedObject(std::make_unique<TVirtualDIOManager>(this, 13, false));
}

TVirtualORNDORBUS::TVirtualORNDORBUS(TVirtualDeviceManager* manager) : TVirtualUniformDevice(manager, 8)
{
    AddOwnedObject(std::make_unique<TVirtualDIOManager>(this, 5, false));
}

TVirtualORNDIOBUS::TVirtualORNDIOBUS(TVirtualDeviceManager* manager)
    : TVirtualDevice(manager, 6), FInputs(this, 1), FOutputs(this, 13)
{
    for (int i = 0; i < 4; ++i) AddObject(FInputs[i]);
    for (int i = 0; i < 4; ++i) AddObject(FOutputs[i]);
    AddOwnedObject(std::make_unique<TVirtualDIOManager>(this, 17, false));
}

// ---------------------------------------------------------------------------------------------

namespace {

// The kind of virtual object for a kind of the model table; vkNone for one the emulator has not.
TVirtualChannelKind VirtualKind(TObjectKind kind)
{
    switch (kind) {
        case TObjectKind::Simple: return TVirtualChannelKind::vkAnalogInput;
        case TObjectKind::AO: return TVirtualChannelKind::vkAnalogOutput;
        case TObjectKind::DI: return TVirtualChannelKind::vkDiscreteInput;
        case TObjectKind::DO: return TVirtualChannelKind::vkDiscreteOutput;
        case TObjectKind::DIOManager:
        case TObjectKind::DIOManagerExt: return TVirtualChannelKind::vkDIOManager;
        default: return TVirtualChannelKind::vkNone;
    }
}

struct TModelName {
    int Code;
    const char* Name;
};

// The eleven of the emulator window (in its order, the DC variant beside ORN-DI-BUS), then the
// models of the model table built from their layout. The names are the device register's.
constexpr TModelName kModels[] = {
    {0, "ORN-AIK-BUS"},      {1, "ORN-AIK8-BUS"},    {2, "ORN-AO-BUS"},        {3, "ORN-AO6-BUS"},
    {4, "ORN-DI-BUS"},       {10, "ORN-DIDC-BUS"},   {5, "ORN-DO-BUS"},        {6, "ORN-DIO-BUS"},
    {7, "ORN-DOS-BUS"},      {17, "ORN-DOS12-BUS"},  {8, "ORN-DOR-BUS"},       {18, "ORN-DI14-BUS"},
    {24, "ORN-AJ-Peak"},     {28, "ORN-2A-Peak"},    {29, "ORN-2AR-BUS"},      {32, "ORN-3D-Peak"},
    {36, "ORN-nHub-Apex"},   {65, "ORN-AI24-Terra"}, {68, "ORN-AI8-Terra"},    {72, "ORN-AI-Terra"},
};

// The layout of a model built from the table; nullptr for the eleven and for a model with an
// object the emulator cannot be.
const TModelLayout* BuildableLayout(int modelCode)
{
    const TModelLayout* layout = ModelLayout(ModelClassOfType(static_cast<uint16_t>(modelCode)));
    if (layout == nullptr) return nullptr;
    for (const TObjectRun& run : layout->Objects)
        if (VirtualKind(run.Kind) == TVirtualChannelKind::vkNone) return nullptr;
    return layout;
}

}  // namespace

TVirtualModelDevice::TVirtualModelDevice(TVirtualDeviceManager* manager, int16_t modelCode, const TModelLayout& layout)
    : TVirtualDevice(manager, modelCode), FMap(modelCode, layout)
{
    // Objects in object order, whatever order the table lists its runs in.
    std::vector<TObjectRun> runs = layout.Objects;
    std::sort(runs.begin(), runs.end(), [](const TObjectRun& a, const TObjectRun& b) { return a.First < b.First; });
    for (const TObjectRun& run : runs) {
        const TVirtualChannelKind kind = VirtualKind(run.Kind);
        if (kind == TVirtualChannelKind::vkDIOManager) {
            for (uint8_t i = 0; i < run.Count; ++i)
                AddOwnedObject(std::make_unique<TVirtualDIOManager>(this, static_cast<uint8_t>(run.First + i),
                                                                    run.Kind == TObjectKind::DIOManagerExt));
        } else {
            AddOwnedRun(run.First, run.Count, kind);
        }
    }
}

std::unique_ptr<TVirtualDevice> CreateVirtualDevice(int modelCode, TVirtualDeviceManager* manager)
{
    switch (modelCode) {
        case 0: return std::make_unique<TVirtualORNAIKBUS>(manager);
        case 1: return std::make_unique<TVirtualORNAI8BUS>(manager);
        case 2: return std::make_unique<TVirtualORNAOBUS>(manager);
        case 3: return std::make_unique<TVirtualORNAO6BUS>(manager);
        case 4: return std::make_unique<TVirtualORNDIBUS>(manager);
        case 5: return std::make_unique<TVirtualORNDOBUS>(manager);
        case 6: return std::make_unique<TVirtualORNDIOBUS>(manager);
        case 7: return std::make_unique<TVirtualORNDOSBUS>(manager);
        case 8: return std::make_unique<TVirtualORNDORBUS>(manager);
        case 10: return std::make_unique<TVirtualORNDIDCBUS>(manager);
        case 17: return std::make_unique<TVirtualORNDOS12BUS>(manager);
        default: break;
    }
    if (*VirtualModelName(modelCode) == '\0') return nullptr;
    const TModelLayout* layout = BuildableLayout(modelCode);
    if (layout == nullptr) return nullptr;
    return std::make_unique<TVirtualModelDevice>(manager, static_cast<int16_t>(modelCode), *layout);
}

const char* VirtualModelName(int modelCode)
{
    for (const TModelName& m : kModels)
        if (m.Code == modelCode) return m.Name;
    return "";
}

const std::vector<int>& EmulatedModelCodes()
{
    static const std::vector<int> codes = [] {
        std::vector<int> all;
        for (const TModelName& m : kModels) all.push_back(m.Code);
        return all;
    }();
    return codes;
}

}  // namespace zevo
