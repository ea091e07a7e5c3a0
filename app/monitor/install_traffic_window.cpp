#include "app/monitor/install_traffic_window.h"

#include <QAction>
#include <QApplication>
#include <QTableView>
#include <QTimer>
#include <QTreeWidget>

#include <charconv>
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
#include "options/admin_options.h"
#include "platform/install_paths.h"
#include "registry/bus_scan.h"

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
    window.show();
    window.actCaptureExecute();
    TBusScan& scan = form.ComConnection().Scan();
    TFoundDevice found;
    const auto rateCode = static_cast<uint8_t>(dm.Options().AccessPoints()->ComPortAPOptions()->RateID() + 1);
    for (uint8_t address : {uint8_t{1}, uint8_t{2}})
        scan.Identify(address, rateCode, 1, found);
    window.actCaptureExecute();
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

}  // namespace

void InstallTrafficWindow(TMainForm& form, TDm& dm)
{
    // A child of the main form (it goes with it) that stays a window of its own, hidden until F2.
    auto* window = new TTrafficDlg(&form);
    auto dock = std::make_unique<TTrafficAttachDockDM>(window->Monitor(), dm.Clock());
    // A profile that does not load leaves the device context without it, nothing else.
    dock->LoadProfiles(DefaultProfileBase());
    dock->Attach(dm.ComAccessPoint());
    dock->Attach(dm.UdpAccessPoint());
    window->SetAttachDock(std::move(dock));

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
}

}  // namespace zevo
