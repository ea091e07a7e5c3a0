#include "app/dm.h"

#include "emulator/port_emulator_line.h"
#include "localization/main_unit_language.h"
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
    FExchangeWatch.Watch(*FUdpAccessPoint, nullptr, [this] { return FUdpAccessPoint->LastError(); });
    // A port found lost by an exchange, a gateway that refused or answered: the state may have changed.
    auto transfer = FBus->OnDataTransfer;
    FBus->OnDataTransfer = [this, transfer](const uint8_t* tx, uint16_t txSize, const uint8_t* rx, uint16_t rxSize) {
        if (transfer) transfer(tx, txSize, rx, rxSize);
        if (FBus->PortLost()) LineEvent();
    };
    // Whoever opens or closes the port (a connection, a scan trying another rate, closing the window),
    // the watch follows its descriptor: a notifier left on a closed one could fire for whatever file
    // gets its number next.
    FBus->OnChangeStatus = [this] { WatchBusLine(); };
    // A request to a port already lost goes nowhere and the bus reports no attempt: the request tells.
    auto request = FComAccessPoint->OnTraffic;
    FComAccessPoint->OnTraffic = [this, request](const uint8_t* buffer, uint16_t length, uint8_t direction) {
        if (request) request(buffer, length, direction);
        if (direction == tdRequest && FBus->PortLost()) LineEvent();
    };
    auto traffic = FUdpAccessPoint->OnTraffic;
    FUdpAccessPoint->OnTraffic = [this, traffic](const uint8_t* buffer, uint16_t length, uint8_t direction) {
        if (traffic) traffic(buffer, length, direction);
        if (direction == tdRequest || direction == tdReply) LineEvent();
    };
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
    OnLineEvent = nullptr;
    FBus->OnChangeStatus = nullptr;
    if (FLineEventTimer != 0) FTimers->RemoveTimer(FLineEventTimer);
    FPump->UnwatchLine();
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

std::string TDm::LineStoppedText() const
{
    const TMainUnitLanguage& t = MainUnitLanguage().Current();
    const std::string& cause = FExchangeWatch.LineDown();
    return cause.empty() ? t.StoppedLineDown : t.StoppedLineDown + " (" + LossText(cause) + ")";
}

void TDm::LineEvent()
{
    if (FLineEventTimer != 0) return;
    // The exchange that found it is still on the stack (and the window that asked may go on asking):
    // the main window hears of it from the event loop, once no exchange waits.
    FLineEventTimer = FTimers->AddTimer(0, false, [this] {
        FLineEventTimer = 0;
        if (FPump->ExchangeRunning()) {
            FLineEventTimer = FTimers->AddTimer(50, false, [this] {
                FLineEventTimer = 0;
                LineEvent();
            });
            return;
        }
        if (OnLineEvent) OnLineEvent();
    });
}

void TDm::BusLineEvent()
{
    // Readable between exchanges: a hang-up, or bytes nobody asked for (a late reply, another
    // master). Looking at the line tells which; bytes are left to the next exchange.
    const bool readable = FBus->SerialPort().WaitReadable(0);
    if (FBus->PortLost()) {
        FPump->UnwatchLine();
        if (OnLineEvent) OnLineEvent();
    } else if (readable) {
        FPump->PauseLineWatch();
    }
}

void TDm::WatchBusLine()
{
    const int fd = FBus->PortOpened() && !FBus->PortLost() ? FBus->SerialPort().Descriptor() : -1;
    if (fd < 0)
        FPump->UnwatchLine();
    else
        FPump->WatchLine(fd, [this] { BusLineEvent(); });
}

}  // namespace zevo
