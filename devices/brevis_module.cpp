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

TBrevisModule::~TBrevisModule() = default;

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

void TBrevisModule::CreateSystemChannel()
{
    if (!FSystemChannel) FSystemChannel = std::make_unique<TSystemChannel>(*this);
}

}  // namespace zevo
