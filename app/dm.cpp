#include "app/dm.h"

#include "emulator/port_emulator_line.h"
#include "options/admin_options.h"
#include "registry/device_settings.h"

namespace zevo {

TDm::TDm(TAdminOptions& options, TQtEventPump& pump, TTimerService& timers, TClock& clock,
         std::unique_ptr<TSerialPort> busPort)
    : FOptions(&options), FPump(&pump), FTimers(&timers), FClock(&clock)
{
    FBus = std::make_unique<TPowerRsBus>(std::move(busPort), clock, pump);
    FBus->SetHwFlow(THwFlowControl::hfRTSTOGGLE);
    FBus->SetTryCount(0);

    FPlugAdLink = std::make_unique<TPlugAdLink>();
    FModules = std::make_unique<TModuleSet>(clock);
    for (const auto& module : FModules->All()) {
        module->SetAddress(1);
        module->SetAdLinkPlug(FPlugAdLink.get());
    }
    AIK().SetTransferProtocol(TTransferProtocol::tpModbus);

    FModule = std::make_unique<TTarkalModule>(clock);
    FModule->Address = 1;
    FModule->TransferProtocol = TTransferProtocol::tpModbus;
    FModule->AdLinkPlug = FPlugAdLink.get();
    FPlugAdLink->TarkalModule = FModule.get();

    FLauncher = std::make_unique<TLauncher>();

    FCnl = std::make_unique<TTarkalChannel>(clock);
    FCnl->Module = FModule.get();
    FCnl->ObjectNumber = 0;
    FCnl->DataType = TBrevisDataType::dtInteger;

    FUdpClient = std::make_unique<TUdpClientSocket>();
    FUdpServer = std::make_unique<TUdpServerSocket>();
    FUdpServer->SetBindAddress(TUdpServerSocket::AllAddresses);
    FUdpServer->SetDefaultPort(TUdpServerSocket::DefaultListenPort);

    auto emulatorLine = std::make_unique<TPortEmulatorLine>(nullptr, clock, timers);
    FEmulatorPortLine = emulatorLine.get();
    FVDMgr = std::make_unique<TVirtualDeviceManager>(&timers, std::move(emulatorLine));

    FComAccessPoint = std::make_unique<TComPortAccessPoint>();
    FComAccessPoint->SetBus(FBus.get());
    FUdpAccessPoint = std::make_unique<TUdpPortAccessPoint>(clock, pump);
    FUdpAccessPoint->SetUDPClient(FUdpClient.get());
    FUdpAccessPoint->SetUDPServer(FUdpServer.get());
    FModbus = std::make_unique<TModbus>();
    FModbus->Bus = FBus.get();
    FExchangeWatch.Watch(*FBus);
    FExchangeWatch.Watch(*FComAccessPoint, FBus.get());
    FExchangeWatch.Watch(*FUdpAccessPoint);
    EmulatorActive = false;
    GroupLock = true;
    FDeviceRegister = std::make_unique<TDeviceRegister>();
    FillDeviceRegister(*FDeviceRegister, LanguageID);
    FPrTbl = std::make_unique<TPrTbl>();
    FPrTbl->Fill(LanguageID);
    FDevicePropsList = std::make_unique<TDevicePropsList>();
    // A cleared list takes the selected device with it; nothing may point into it afterwards.
    FDevicePropsList->OnClear = [this](TDevicePropsList&) { SelectedDevice = nullptr; };
    FChannelMask = std::make_unique<TChannelMask>();

    FTargets.Module = FModule.get();
    FTargets.Devices = FDevicePropsList.get();
    FTargets.Register = FDeviceRegister.get();
}

TDm::~TDm()
{
    FUdpServerWatch.Stop();
    // The virtual devices' threads and timers go before anything they might still reach.
    FVDMgr->SetActive(false);
    FPrTbl.reset();
    FDeviceRegister.reset();
    FDevicePropsList.reset();
    FChannelMask.reset();
    FModbus.reset();
    FUdpAccessPoint.reset();
    FComAccessPoint.reset();
}

void TDm::ChooseModule()
{
    if (!SelectedDevice)
        return;
    const TDeviceProps& device = *SelectedDevice;
    if (TBrevisModule* module = FModules->ForType(device.DeviceType))
        CurrentModule = module;
    // Rate codes outside the bus's table (a module that reported nonsense) leave the bus as it is.
    // An open port is reconfigured by every rate change, so an unchanged rate is not set again:
    // the connection test chooses its device every 50 ms.
    if (device.BaudRate >= 1 && device.BaudRate < BaudRateCount &&
        FBus->BaudRate() != static_cast<TBaudRate>(device.BaudRate))
        FBus->SetBaudRate(static_cast<TBaudRate>(device.BaudRate));
    if (!CurrentModule)
        return;
    CurrentModule->SetAP(CurrentAccessPoint());
    CurrentModule->SetAddress(device.Address);
    if (device.Protocol <= static_cast<uint8_t>(TTransferProtocol::tpAdLinkCheckSum))
        CurrentModule->SetTransferProtocol(static_cast<TTransferProtocol>(device.Protocol));
    CurrentModule->Modified = false;
}

uint8_t TDm::SetLanguage(int requested)
{
    const uint8_t id = AcceptedLanguageID(requested);
    FOptions->SetLanguageID(id);
    LanguageID = id;
    // Rebuilt before the windows hear of the switch, so that their updates find the new names.
    FillDeviceRegister(*FDeviceRegister, id);
    FPrTbl->Fill(id);
    AppLanguage().SetLanguage(id);
    return id;
}

void TDm::ReadOptionalSettings(TDeviceProps& device)
{
    // The module answers in the protocol it was found in; the protocol module may still be set to
    // whatever the last scan used.
    if (device.Protocol <= static_cast<uint8_t>(TTransferProtocol::tpAdLinkCheckSum))
        FModule->TransferProtocol = static_cast<TTransferProtocol>(device.Protocol);
    TDeviceSettings settings;
    settings.ByteOrder = device.ByteOrder;
    settings.ResponseTimeout = device.ResponseTimeout;
    ReadSettingsExtras(*FModule, device.Address, settings);
    device.ByteOrder = settings.ByteOrder;
    device.ResponseTimeout = settings.ResponseTimeout;
}

std::string TDm::EmulatorPortError() const { return FEmulatorPortLine ? FEmulatorPortLine->LastError() : std::string(); }

std::string TDm::ApplicationTitle(bool lite) const
{
    const Tdm_unitLanguage& texts = dm_unitLanguage().Current();
    return lite ? texts.LiteTitle : texts.FullTitle;
}

void TDm::WatchUdpServer()
{
    if (FUdpServer->Active()) {
        if (FUdpServerWatch.Fd() != FUdpServer->Fd())
            FUdpServerWatch.Watch(FUdpServer->Fd(), [this] { FUdpServer->DrainPending(); });
    } else {
        FUdpServerWatch.Stop();
    }
}

}  // namespace zevo
