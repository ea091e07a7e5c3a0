#include "app/monitor/install_traffic_window.h"

#include <QAction>
#include <QApplication>
#include <QPointer>
#include <QTableView>
#include <QTimer>
#include <QTreeWidget>

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/connection_view.h"
#include "app/dm.h"
#include "app/main_form.h"
#include "app/monitor/traffic_dlg.h"
#include "app/screenshots.h"
#include "localization/language_set.h"
#include "options/admin_options.h"
#include "platform/install_paths.h"
#include "platform/posix_serial_port.h"
#include "platform/virtual_line.h"
#include "protocol/buffer.h"
#include "registry/bus_scan.h"
#include "registry/device_props.h"

namespace zevo {

std::optional<uint8_t> MasterPortOfName(std::string_view port)
{
    if (port.size() < 4 || port.substr(0, 3) != "COM")
        return std::nullopt;
    int number = 0;
    const char* first = port.data() + 3;
    const char* last = port.data() + port.size();
    const auto [end, error] = std::from_chars(first, last, number);
    if (error != std::errc() || end != last || number < 1 || number > 256)
        return std::nullopt;
    return static_cast<uint8_t>(number - 1);
}

namespace {

// "traffic": connected to the emulated line, capturing while the first two addresses are
// identified, then the newest Modbus request chosen with its register field marked in the grid.
void TrafficScenario(TMainForm& form, TDm& dm, TTrafficDlg& window, const QString& folder)
{
    if (!ConnectForScreenshot(form)) {
        EndScreenshotRun();
        return;
    }
    // Opening the window starts the capture.
    window.show();
    TBusScan& scan = form.ComConnection().Scan();
    TFoundDevice found;
    const auto rateCode = static_cast<uint8_t>(dm.Options().AccessPoints()->ComPortAPOptions()->RateID() + 1);
    for (uint8_t address : {uint8_t{1}, uint8_t{2}})
        scan.Identify(address, rateCode, 1, found);
    window.FlushRows();
    // The newest request: the second row from the top (the top one is its reply).
    for (int row = 0; row < window.ListedRows(); ++row) {
        const TContainerItem* item = window.ItemOfRow(row);
        if (item && item->Direction() == 0) {
            window.PackageList->selectRow(row);
            break;
        }
    }
    if (QTreeWidgetItem* node = window.StructureTree->topLevelItem(2))
        window.StructureTree->setCurrentItem(node);
    QTimer::singleShot(200, &window, [&window, folder] {
        SaveScreenshot(window, folder, QStringLiteral("traffic"));
        EndScreenshotRun();
    });
}

// "traffic-unanswered" (and "traffic-unanswered-uk" in Ukrainian): the capture started by opening
// the window, a module identified, then a read of an address where no module is, tried twice; the
// unanswered request chosen.
void UnansweredScenario(TMainForm& form, TDm& dm, TTrafficDlg& window, const QString& folder, const QString& name)
{
    if (name.endsWith(QStringLiteral("-uk")))
        form.SetLanguage(lidUkrainian);
    if (!ConnectForScreenshot(form)) {
        EndScreenshotRun();
        return;
    }
    window.show();
    TBusScan& scan = form.ComConnection().Scan();
    TFoundDevice found;
    const auto rateCode = static_cast<uint8_t>(dm.Options().AccessPoints()->ComPortAPOptions()->RateID() + 1);
    scan.Identify(1, rateCode, 1, found);
    // Nobody answers at address 9.
    uint8_t request[8] = {9, 0x03, 0x00, 0x00, 0x00, 0x02};
    PutCrc16(request, 6);
    uint8_t reply[9] = {};
    dm.ComAccessPoint().SendReceive(request, sizeof request, sizeof reply, reply);
    window.FlushRows();
    for (int row = 0; row < window.ListedRows(); ++row) {
        const TContainerItem* item = window.ItemOfRow(row);
        if (item && item->Direction() == 0 && item->Data()[0] == 9) {
            window.PackageList->selectRow(row);
            break;
        }
    }
    QTimer::singleShot(200, &window, [&window, folder, name] {
        SaveScreenshot(window, folder, name);
        EndScreenshotRun();
    });
}

// "traffic-listen": the window listening to a tap of the emulated line, on which this scenario
// plays another master: the model words of two modules, a serial number, a read nobody answers,
// a reply damaged on the way, a reply repeated out of turn and a burst of noise.
struct TListenPlay {
    enum class TStep : uint8_t { Ask, AskDamaged, Stray, Noise };
    TVirtualLine Tap;
    TPosixSerialPort Line;
    std::vector<std::pair<TStep, std::vector<uint8_t>>> Steps;
    std::vector<uint8_t> LastReply;
    std::size_t Next = 0;
    bool DamageReply = false;
};

std::vector<uint8_t> ModbusRead(uint8_t address, uint16_t start, uint16_t count)
{
    std::vector<uint8_t> frame = {address, 0x03, static_cast<uint8_t>(start >> 8), static_cast<uint8_t>(start),
                                  static_cast<uint8_t>(count >> 8), static_cast<uint8_t>(count), 0, 0};
    PutCrc16(frame.data(), 6);
    return frame;
}

void ListenScenario(TTrafficDlg& window, const QString& folder)
{
    using TStep = TListenPlay::TStep;
    auto play = std::make_shared<TListenPlay>();
    TSerialLineSettings settings;
    settings.Flow = TSerialFlow::None;
    if (!play->Tap.Ok() || !play->Line.Open("COM2") || !play->Line.Configure(settings)) {
        std::fprintf(stderr, "zevozedizoduv: no emulated line to tap: %s\n", play->Line.LastError().c_str());
        EndScreenshotRun();
        return;
    }
    play->Steps = {{TStep::Ask, ModbusRead(1, 0, 2)},        {TStep::Ask, ModbusRead(2, 0, 2)},
                   {TStep::Ask, ModbusRead(1, 2, 2)},        {TStep::Ask, ModbusRead(9, 0, 2)},
                   {TStep::AskDamaged, ModbusRead(2, 2, 2)}, {TStep::Stray, {}},
                   {TStep::Ask, ModbusRead(1, 4, 2)},        {TStep::Noise, {0x55, 0xAA, 0x13}}};
    window.show();
    TListenSettings listen;
    listen.Port = play->Tap.SlavePath();
    listen.Protocol = TListenProtocol::lpModbus;
    listen.TimeoutMs = 1000;
    if (!window.StartListening(listen)) {
        EndScreenshotRun();
        return;
    }
    // What the modules answer passes the tap soon after the request, damaged when it is to be.
    const auto passReply = [play] {
        uint8_t buffer[256];
        const long got = play->Line.Read(buffer, sizeof buffer);
        if (got > 0) {
            play->LastReply.assign(buffer, buffer + got);
            if (play->DamageReply)
                buffer[got - 1] ^= 0x01;
            play->Tap.Write(buffer, static_cast<size_t>(got));
        }
        play->DamageReply = false;
    };
    auto* timer = new QTimer(&window);
    // Longer than the reply time-out, so that the read nobody answers is given up before the next.
    timer->setInterval(1200);
    QObject::connect(timer, &QTimer::timeout, &window, [play, timer, &window, folder, passReply] {
        if (play->Next == play->Steps.size()) {
            timer->stop();
            QTimer::singleShot(500, &window, [&window, folder] {
                window.FlushRows();
                window.PackageList->selectRow(0);
                SaveScreenshot(window, folder, QStringLiteral("traffic-listen"));
                EndScreenshotRun();
            });
            return;
        }
        const auto& [step, bytes] = play->Steps[play->Next++];
        switch (step) {
        case TStep::AskDamaged: play->DamageReply = true; [[fallthrough]];
        case TStep::Ask:
            play->Tap.Write(bytes.data(), bytes.size());
            play->Line.Write(bytes.data(), bytes.size());
            QTimer::singleShot(40, &window, passReply);
            break;
        case TStep::Stray: play->Tap.Write(play->LastReply.data(), play->LastReply.size()); break;
        case TStep::Noise: play->Tap.Write(bytes.data(), bytes.size()); break;
        }
    });
    timer->start();
}

}  // namespace

void InstallTrafficWindow(TMainForm& form, TDm& dm)
{
    // A top-level window of its own, not a child of the main form: the device, channel and object
    // windows are modal to the main form, and whatever sits under the main form is held with it.
    // It goes with the form all the same, and does not keep the application open on its own.
    auto* window = new TTrafficDlg(nullptr);
    window->setAttribute(Qt::WA_QuitOnClose, false);
    QObject::connect(&form, &QObject::destroyed, [guard = QPointer<TTrafficDlg>(window)] { delete guard.data(); });
    auto dock = std::make_unique<TTrafficAttachDockDM>(window->Monitor(), dm.Clock());
    // A profile that does not load leaves the device context without it, nothing else.
    dock->LoadProfiles(DefaultProfileBase());
    dock->Attach(dm.ComAccessPoint());
    dock->Attach(dm.UdpAccessPoint());
    window->SetAttachDock(std::move(dock));
    window->SetCaptureOnShow(dm.Options().TrafficCapture());
    window->OnCaptureChoice = [&dm](bool capture) { dm.Options().SetTrafficCapture(capture); };
    // The line listened to last time is offered again, also after a restart.
    const TTrafficListenOptions& listen = *dm.Options().TrafficListen();
    if (!listen.Port().empty()) {
        TListenSettings& last = window->LastListenSettings;
        last.Port = listen.Port();
        last.Baud = static_cast<uint32_t>(listen.Baud());
        last.Parity = static_cast<TSerialParity>(listen.ParityID());
        last.StopBits = static_cast<TSerialStopBits>(listen.StopBitsID());
        last.Protocol = static_cast<TListenProtocol>(listen.Protocol());
        last.TimeoutMs = static_cast<uint32_t>(listen.Timeout());
    }
    window->OnListenChoice = [&dm](const TListenSettings& chosen) {
        TTrafficListenOptions& kept = *dm.Options().TrafficListen();
        kept.SetPort(chosen.Port);
        kept.SetBaud(static_cast<int>(chosen.Baud));
        kept.SetParityID(static_cast<int>(chosen.Parity));
        kept.SetStopBitsID(static_cast<int>(chosen.StopBits));
        kept.SetProtocol(static_cast<int>(chosen.Protocol));
        kept.SetTimeout(static_cast<int>(chosen.TimeoutMs));
    };
    // The model of a found module at the frame's address; the one selected in the list first.
    window->ModelOfAddress = [&dm](uint8_t address) -> std::string {
        const TDevicePropsList& list = dm.DevicePropsList();
        const TDeviceProps* match = nullptr;
        for (int i = 0; i < list.Count(); ++i) {
            const TDeviceProps* device = list.Items(i);
            if (device->Address != address || device->DeviceType == 0xFFFF)
                continue;
            if (!match || device == dm.SelectedDevice)
                match = device;
        }
        return match ? match->Name : std::string();
    };

    // A connection permits capture once its access point is open. The serial line names its port
    // (COMn: master port n - 1); a gateway's UDP port number is no serial port, so the label keeps
    // the last serial port.
    form.ConnectionView().OnTrafficCapture = [&form, &dm, window](bool on, const std::string& port) {
        if (on && form.CurrentConnection() == &form.ComConnection()) {
            const auto master = MasterPortOfName(port);
            window->SetMasterPort(
                master ? *master : static_cast<uint8_t>(dm.Options().AccessPoints()->ComPortAPOptions()->Port()));
        }
        window->SetCapturePermitted(on);
    };
    form.OnEmulatorProtocol = [window](uint8_t protocol) {
        window->SetMode(protocol == 0 ? TTrafficMode::tmTarkal : TTrafficMode::tmModbus);
    };
    form.SetTrafficWindow(window);
    form.actTraffic->setVisible(true);

    RegisterScreenshotScenario(QStringLiteral("traffic"), [window](TMainForm& f, TDm& d, const QString& folder) {
        TrafficScenario(f, d, *window, folder);
    });
    for (const QString& name : {QStringLiteral("traffic-unanswered"), QStringLiteral("traffic-unanswered-uk")})
        RegisterScreenshotScenario(name, [window, name](TMainForm& f, TDm& d, const QString& folder) {
            UnansweredScenario(f, d, *window, folder, name);
        });
    RegisterScreenshotScenario(QStringLiteral("traffic-listen"), [window](TMainForm&, TDm&, const QString& folder) {
        ListenScenario(*window, folder);
    });
}

}  // namespace zevo
