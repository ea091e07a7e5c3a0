#include "devices/brevis_module.h"

#include <fmt/format.h>

namespace zevo {

TSystemChannel::TSystemChannel(TBrevisModule& owner) : TModuleObject(owner, 0, 0), FChannel(owner.Clock())
{
    FChannel.Module = &owner.Protocol();
    FChannel.ObjectNumber = 0;
}

bool TSystemChannel::Exchange(TChannelDirection direction, uint16_t property, int32_t value)
{
    FChannel.ChannelDirection = direction;
    FChannel.PropertyNumber = property;
    if (direction == TChannelDirection::cdOutput)
        FChannel.SetAsInteger(value);
    else
        FChannel.DataType = TBrevisDataType::dtInteger;
    FChannel.Execute();
    FOwner.ExchangeOk = FChannel.Valid;
    return FChannel.Valid;
}

int32_t TSystemChannel::ConnectionTest()
{
    return Exchange(TChannelDirection::cdInput, 1, 0) ? FChannel.GetAsInteger() : 0;
}

bool TSystemChannel::SaveToFlash()
{
    const bool ok = Exchange(TChannelDirection::cdOutput, 5, 0);
    FOwner.Modified = !ok;
    return ok;
}

bool TSystemChannel::RestoreFromFlash()
{
    const bool ok = Exchange(TChannelDirection::cdOutput, 6, 0);
    FOwner.Modified = true;
    return ok;
}

uint32_t TSystemChannel::FirmwareVersion()
{
    return Exchange(TChannelDirection::cdInput, 100, 0) ? static_cast<uint32_t>(FChannel.GetAsInteger()) : 0;
}

uint32_t TSystemChannel::ReadMachineTime()
{
    return Exchange(TChannelDirection::cdInput, 102, 0) ? static_cast<uint32_t>(FChannel.GetAsInteger()) : 0;
}

bool TSystemChannel::WriteMachineTime(uint32_t seconds)
{
    return Exchange(TChannelDirection::cdOutput, 102, static_cast<int32_t>(seconds));
}

std::string FirmwareVersionText(uint32_t word)
{
    std::string text = fmt::format("20{:02}.{:02}.{:02}::i", word & 0xFF, (word >> 8) & 0xFF, (word >> 16) & 0x1F);
    const uint32_t major = word >> 24;
    if (major != 0) text += std::to_string(major);
    text += '.';
    text += std::to_string((word >> 21) & 0x7);
    return text;
}

std::string MachineTimeText(uint32_t seconds)
{
    return fmt::format("{}:{:02}:{:02}:{:02}", (seconds / 86400) % 256, (seconds / 3600) % 24, (seconds / 60) % 60,
                       seconds % 60);
}

TBrevisModule::TBrevisModule(TClock& clock) : FClock(&clock), FProtocol(std::make_unique<TTarkalModule>(clock)) {}

// Objects first: they refer to the protocol module.
TBrevisModule::~TBrevisModule()
{
    FObjects.clear();
    FSystemChannel.reset();
}

void TBrevisModule::SetAddress(uint8_t address)
{
    if (address != 255) FProtocol->Address = address;
}

void TBrevisModule::SetAdLinkPlug(TPlugAdLink* plug)
{
    FProtocol->AdLinkPlug = plug;
    if (plug) plug->TarkalModule = FProtocol.get();
}

void TBrevisModule::SetTransferProtocol(TTransferProtocol protocol)
{
    FProtocol->TransferProtocol = protocol;
    if (protocol != TTransferProtocol::tpAdLink && protocol != TTransferProtocol::tpAdLinkCheckSum) return;
    const std::optional<uint16_t> code = AdLinkSelectCode();
    if (code && FProtocol->AdLinkPlug) FProtocol->AdLinkPlug->SelectDevice = *code;
}

void TBrevisModule::RegisterMap(const std::vector<TMapRow>& rows)
{
    TModbusPOD& map = ModbusMap();
    for (const TMapRow& row : rows) {
        const auto entries = PropertySetEntries(row.Set, row.SeqCount);
        for (int n = row.From; n <= row.To; ++n) {
            const int32_t base = row.Mult * n + row.Add;
            for (const auto& [offset, property] : entries)
                map.AddMapping(static_cast<uint16_t>(base + offset), static_cast<uint8_t>(n), property);
        }
    }
}

void TBrevisModule::AddObjects(const TObjectRun& run)
{
    for (int i = 0; i < run.Count; ++i) {
        const auto object = static_cast<uint8_t>(run.First + i);
        FObjects.push_back(CreateModuleObject(run.Kind, *this, object, run.FirstIndex + i));
        FObjectKinds.push_back(run.Kind);
        FByKind[static_cast<size_t>(run.Kind)].push_back(FObjects.back().get());
    }
}

void TBrevisModule::BuildModel(const TModelLayout& layout)
{
    FLayout = &layout;
    RegisterMap(layout.Map);
    CreateSystemChannel();
    for (const TObjectRun& run : layout.Objects) AddObjects(run);
}

TModuleObject* TBrevisModule::ObjectByNumber(uint8_t objectNumber) const
{
    for (const auto& o : FObjects)
        if (o->ObjectNumber() == objectNumber) return o.get();
    return nullptr;
}

std::optional<TObjectKind> TBrevisModule::KindOfObject(uint8_t objectNumber) const
{
    for (size_t i = 0; i < FObjects.size(); ++i)
        if (FObjects[i]->ObjectNumber() == objectNumber) return FObjectKinds[i];
    return std::nullopt;
}

TModuleObject* TBrevisModule::ObjectOfKind(TObjectKind kind, int index) const
{
    const auto& list = FByKind[static_cast<size_t>(kind)];
    if (index < 0 || static_cast<size_t>(index) >= list.size()) return nullptr;
    return list[static_cast<size_t>(index)];
}

int TBrevisModule::CountOfKind(TObjectKind kind) const
{
    return static_cast<int>(FByKind[static_cast<size_t>(kind)].size());
}

void TBrevisModule::CreateSystemChannel()
{
    if (!FSystemChannel) FSystemChannel = std::make_unique<TSystemChannel>(*this);
}

}  // namespace zevo
