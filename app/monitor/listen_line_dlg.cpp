/*
 * Builds the dialog that asks which serial line to listen to and how it is set, and turns its
 * controls back into listening settings. The constructor fills the port box from OfferedPorts and
 * lays out one form row per setting. SetSettings then shows defaults, and UpdateLanguage gives
 * every label and list item its words. The parity and protocol boxes hold items whose positions
 * match kParities and kProtocols, so a box index is an index into those tables. Settings reads the
 * controls back and refuses an empty port, or a rate that is not a whole number from 50 to
 * 4000000.
 */
#include "app/monitor/listen_line_dlg.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <system_error>

#include "localization/traffic_unit_language.h"

namespace zevo {

namespace {

// Turns a std::string into a QString, reading it as UTF-8.
QString Q(const std::string& text) { return QString::fromStdString(text); }

// The rates modules speak, 1200 to 921600 bit/s.
constexpr uint32_t kRates[] = {1200, 2400, 4800, 9600, 14400, 19200, 38400, 57600, 115200, 230400, 460800, 921600};

// Item i of ParityBox stands for kParities[i], both when SetSettings shows a value and when
// Settings reads one back; the five labels in UpdateLanguage follow the same order.
const TSerialParity kParities[] = {TSerialParity::None, TSerialParity::Odd, TSerialParity::Even, TSerialParity::Mark,
                                   TSerialParity::Space};
// Item 0 of ProtocolBox is automatic, 1 and 2 the fixed protocols, the same order UpdateLanguage
// gives their texts.
const TListenProtocol kProtocols[] = {TListenProtocol::lpAuto, TListenProtocol::lpTarkal, TListenProtocol::lpModbus};

// Names in a folder that start with prefix, sorted.
std::vector<std::string> Entries(const std::filesystem::path& folder, const std::string& prefix)
{
    std::vector<std::string> names;
    // The error_code overloads never throw: a folder that is missing or cannot be read yields an
    // empty list.
    std::error_code error;
    // The loop stops at the first error and keeps the names read before it.
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        // A virtual line's lock file sits beside its link.
        if (name.rfind(prefix, 0) == 0 && it->path().extension() != ".lock") names.push_back(name);
    }
    // Sorted as strings, so "COM10" comes before "COM2".
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

// The relative "ports" folder resolves against the working directory, and its entries are offered
// by bare name ("COM1"). Each group is sorted on its own and the groups follow the order given
// here.
std::vector<std::string> TListenLineDlg::OfferedPorts()
{
    std::vector<std::string> ports = Entries("ports", "COM");
    for (const char* prefix : {"ttyUSB", "ttyACM", "ttyS"})
        for (const std::string& name : Entries("/dev", prefix)) ports.push_back("/dev/" + name);
    return ports;
}

TListenLineDlg::TListenLineDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ListenLineDlg"));
    auto* layout = new QVBoxLayout(this);
    FForm = new QFormLayout;
    layout->addLayout(FForm);

    PortBox = new QComboBox(this);
    PortBox->setObjectName(QStringLiteral("PortBox"));
    // Editable, so a port that is not offered can be typed; Settings trims what was typed.
    PortBox->setEditable(true);
    PortBox->setMinimumContentsLength(24);
    for (const std::string& port : OfferedPorts()) PortBox->addItem(Q(port));
    BaudBox = new QComboBox(this);
    BaudBox->setObjectName(QStringLiteral("BaudBox"));
    // Any rate may be typed; it is checked only in Settings.
    BaudBox->setEditable(true);
    for (uint32_t rate : kRates) BaudBox->addItem(QString::number(rate));
    ParityBox = new QComboBox(this);
    ParityBox->setObjectName(QStringLiteral("ParityBox"));
    // Five placeholder items, one per entry of kParities; UpdateLanguage sets their texts.
    for (int i = 0; i < 5; ++i) ParityBox->addItem(QString());
    ProtocolBox = new QComboBox(this);
    ProtocolBox->setObjectName(QStringLiteral("ProtocolBox"));
    for (int i = 0; i < 3; ++i) ProtocolBox->addItem(QString());
    TimeoutBox = new QSpinBox(this);
    TimeoutBox->setObjectName(QStringLiteral("TimeoutBox"));
    // Milliseconds; a value outside 1 to 60000 given to SetSettings is clamped by the spin box.
    TimeoutBox->setRange(1, 60000);
    // Each row gets an empty label. UpdateLanguage finds labels by row index, so this order must
    // match its labels array.
    for (QWidget* field : std::initializer_list<QWidget*>{PortBox, BaudBox, ParityBox, ProtocolBox, TimeoutBox})
        FForm->addRow(new QLabel(this), field);

    Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(Buttons);

    // Shows the defaults of a blank TListenSettings before the words are set.
    SetSettings(TListenSettings());
    UpdateLanguage();
}

void TListenLineDlg::UpdateLanguage()
{
    const TTrafficUnitLanguage& t = TrafficUnitLanguage().Current();
    setWindowTitle(Q(t.ListenToLine));
    const std::string* labels[] = {&t.Port, &t.BaudRate, &t.Parity, &t.Protocol, &t.ReplyTimeout};
    // The cast guards against a label cell that holds no QLabel.
    for (int row = 0; row < 5; ++row)
        if (auto* label = qobject_cast<QLabel*>(FForm->itemAt(row, QFormLayout::LabelRole)->widget()))
            label->setText(Q(*labels[row]));
    const std::string* parities[] = {&t.ParityNone, &t.ParityOdd, &t.ParityEven, &t.ParityMark, &t.ParitySpace};
    for (int i = 0; i < 5; ++i) ParityBox->setItemText(i, Q(*parities[i]));
    ProtocolBox->setItemText(0, Q(t.ProtocolAuto));
    // The protocol names stay the same in every language; only the automatic choice is translated.
    ProtocolBox->setItemText(1, QStringLiteral("Tarkal"));
    ProtocolBox->setItemText(2, QStringLiteral("Modbus RTU"));
}

void TListenLineDlg::SetSettings(const TListenSettings& settings)
{
    // An empty port leaves the box showing what it already shows, the first offered port after
    // construction.
    if (!settings.Port.empty()) PortBox->setCurrentText(Q(settings.Port));
    BaudBox->setCurrentText(QString::number(settings.Baud));
    // A value found in no table entry leaves the box's current index as it was.
    for (int i = 0; i < 5; ++i)
        if (kParities[i] == settings.Parity) ParityBox->setCurrentIndex(i);
    for (int i = 0; i < 3; ++i)
        if (kProtocols[i] == settings.Protocol) ProtocolBox->setCurrentIndex(i);
    TimeoutBox->setValue(static_cast<int>(settings.TimeoutMs));
}

std::optional<TListenSettings> TListenLineDlg::Settings() const
{
    TListenSettings settings;
    settings.Port = PortBox->currentText().trimmed().toStdString();
    const std::string rate = BaudBox->currentText().trimmed().toStdString();
    // The whole trimmed text must be digits: "9600" is accepted, while "96k" leaves end short of
    // the text's end and is refused.
    const auto [end, error] = std::from_chars(rate.data(), rate.data() + rate.size(), settings.Baud);
    if (settings.Port.empty() || error != std::errc() || end != rate.data() + rate.size() || settings.Baud < 50 ||
        settings.Baud > 4000000)
        return std::nullopt;
    // std::max turns the -1 index of a box with no current item into 0.
    settings.Parity = kParities[std::max(0, ParityBox->currentIndex())];
    settings.Protocol = kProtocols[std::max(0, ProtocolBox->currentIndex())];
    settings.TimeoutMs = static_cast<uint32_t>(TimeoutBox->value());
    return settings;
}

}  // namespace zevo
