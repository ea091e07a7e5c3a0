#include "app/scope/channel_selector.h"

#include <algorithm>
#include <string>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/dm.h"
#include "devices/brevis_module.h"
#include "devices/model_table.h"
#include "localization/channel_selector_language.h"

namespace zevo {

namespace {

const TChannelSelectorTexts& Texts() { return ChannelSelectorLanguage().Current(); }

QString Q(const std::string& text) { return QString::fromStdString(text); }

// Slopes and offsets are written with "." whatever the desktop's locale.
QDoubleSpinBox* NumberEdit(QWidget* parent, double value)
{
    auto* edit = new QDoubleSpinBox(parent);
    edit->setLocale(QLocale::c());
    edit->setDecimals(4);
    edit->setRange(-1e6, 1e6);
    edit->setValue(value);
    return edit;
}

}  // namespace

std::vector<int> AnalogInputChannels(TDm& dm, const TDeviceProps& device)
{
    std::vector<int> channels;
    if (device.DeviceType == 0xFFFF) return channels;
    const TBrevisModule* module = dm.Modules().ForType(device.DeviceType);
    const TModelLayout* layout = module ? module->Layout() : nullptr;
    if (!layout) return channels;
    for (const TObjectRun& run : layout->Objects) {
        if (run.Kind != TObjectKind::Simple) continue;
        for (int j = 0; j < run.Count; ++j) channels.push_back(run.First + j - 1);
    }
    return channels;
}

TChannelSelector::TChannelSelector(TDm& dm, QWidget* parent) : QDialog(parent), FDm(dm)
{
    setObjectName(QStringLiteral("ChannelSelector"));
    setModal(true);
    DeviceLabel = new QLabel(this);
    DeviceBox = new QComboBox(this);
    DeviceBox->setObjectName(QStringLiteral("DeviceBox"));
    ChannelsLabel = new QLabel(this);
    ChannelList = new QListWidget(this);
    // A reason is a sentence: it wraps instead of running out of the list.
    ChannelList->setWordWrap(true);
    ChannelList->setObjectName(QStringLiteral("ChannelList"));
    ChannelList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    NameLabel = new QLabel(this);
    NameEdit = new QLineEdit(this);
    NameEdit->setObjectName(QStringLiteral("NameEdit"));
    // The data file keeps 60 bytes of a name; Latin names fit that many characters.
    NameEdit->setMaxLength(static_cast<int>(MaxChannelNameLength));
    SlopeLabel = new QLabel(this);
    SlopeEdit = NumberEdit(this, 1.0);
    SlopeEdit->setObjectName(QStringLiteral("SlopeEdit"));
    OffsetLabel = new QLabel(this);
    OffsetEdit = NumberEdit(this, 0.0);
    OffsetEdit->setObjectName(QStringLiteral("OffsetEdit"));
    HintLabel = new QLabel(this);
    HintLabel->setWordWrap(true);
    Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);

    auto* form = new QFormLayout;
    form->addRow(DeviceLabel, DeviceBox);
    form->addRow(ChannelsLabel, ChannelList);
    form->addRow(NameLabel, NameEdit);
    form->addRow(QString(), HintLabel);
    form->addRow(SlopeLabel, SlopeEdit);
    form->addRow(OffsetLabel, OffsetEdit);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(Buttons);

    connect(DeviceBox, &QComboBox::currentIndexChanged, this, &TChannelSelector::DeviceBoxChange);
    connect(ChannelList, &QListWidget::itemSelectionChanged, this, &TChannelSelector::UpdateButtons);
    connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    FLanguageSubscription = AppLanguage().Subscribe([this] { UpdateLanguage(); });
    UpdateLanguage();
    resize(420, 440);
}

void TChannelSelector::UpdateLanguage()
{
    const TChannelSelectorTexts& t = Texts();
    setWindowTitle(Q(t.Caption));
    DeviceLabel->setText(Q(t.Device));
    ChannelsLabel->setText(Q(t.Channels));
    NameLabel->setText(Q(t.Name));
    SlopeLabel->setText(Q(t.Slope));
    OffsetLabel->setText(Q(t.Offset));
    HintLabel->setText(Q(t.NameHint));
    Buttons->button(QDialogButtonBox::Ok)->setText(Q(t.Ok));
    Buttons->button(QDialogButtonBox::Cancel)->setText(Q(t.Cancel));
    // The channel captions carry the word too; keep the choice while they are rewritten.
    std::vector<int> chosen;
    for (int i = 0; i < ChannelList->count(); ++i)
        if (ChannelList->item(i)->isSelected()) chosen.push_back(i);
    DeviceBoxChange();
    for (int i : chosen)
        if (QListWidgetItem* item = ChannelList->item(i)) item->setSelected(true);
}

namespace {

// The protocol code of the found-device records the oscilloscope samples in.
constexpr uint8_t ModbusRtu = 1;

std::string ProtocolName(uint8_t code)
{
    static const char* const names[] = {"Tarkal", "Modbus RTU", "AdLink", "AdLink CS"};
    return code < std::size(names) ? names[code] : "?";
}

}  // namespace

void TChannelSelector::FillDevices()
{
    const QSignalBlocker blocker(DeviceBox);
    DeviceBox->clear();
    TDevicePropsList& list = FDm.DevicePropsList();
    for (int i = 0; i < list.Count(); ++i) {
        const TDeviceProps* device = list.Items(i);
        DeviceBox->addItem(QStringLiteral("%1 (%2)").arg(Q(device->Name)).arg(device->Address), i);
        // Found in another protocol: listed, so that the user learns why it gives no channels.
        if (device->Protocol != ModbusRtu) {
            DeviceBox->setItemText(DeviceBox->count() - 1, DeviceBox->itemText(DeviceBox->count() - 1) +
                                                               QStringLiteral(" — ") + Q(ProtocolName(device->Protocol)));
            DeviceBox->setItemData(DeviceBox->count() - 1, Q(Texts().ModbusOnly), Qt::ToolTipRole);
        }
    }
}

TDeviceProps* TChannelSelector::Device() const
{
    if (DeviceBox->currentIndex() < 0) return nullptr;
    return FDm.DevicePropsList().Items(DeviceBox->currentData().toInt());
}

void TChannelSelector::DeviceBoxChange()
{
    ChannelList->clear();
    const TDeviceProps* device = Device();
    if (device && device->Protocol != ModbusRtu) {
        // Sampled in Modbus RTU it would give a flat zero curve: no channel can be chosen, and why.
        auto* item = new QListWidgetItem(Q(Texts().ModbusOnly), ChannelList);
        item->setFlags(Qt::NoItemFlags);
        UpdateButtons();
        return;
    }
    const std::vector<int> channels = device ? AnalogInputChannels(FDm, *device) : std::vector<int>{};
    for (int channel : channels) {
        auto* item = new QListWidgetItem(QStringLiteral("%1 %2").arg(Q(Texts().Channel)).arg(channel + 1), ChannelList);
        item->setData(Qt::UserRole, channel);
    }
    if (device && channels.empty()) {
        auto* item = new QListWidgetItem(Q(Texts().NoChannels), ChannelList);
        item->setFlags(Qt::NoItemFlags);
    }
    UpdateButtons();
}

void TChannelSelector::UpdateButtons()
{
    Buttons->button(QDialogButtonBox::Ok)->setEnabled(!ChannelList->selectedItems().isEmpty());
}

void TChannelSelector::PrepareAdd()
{
    FillDevices();
    DeviceBox->setCurrentIndex(DeviceBox->count() > 0 ? 0 : -1);
    DeviceBoxChange();
    NameEdit->clear();
    SlopeEdit->setValue(1.0);
    OffsetEdit->setValue(0.0);
    ChannelList->setSelectionMode(QAbstractItemView::ExtendedSelection);
}

void TChannelSelector::PrepareEdit(const TChannelProfile& profile)
{
    FillDevices();
    int row = -1;
    TDevicePropsList& list = FDm.DevicePropsList();
    for (int i = 0; i < DeviceBox->count() && row < 0; ++i)
        if (list.Items(DeviceBox->itemData(i).toInt())->Address == profile.Address) row = i;
    DeviceBox->setCurrentIndex(row);
    DeviceBoxChange();
    ChannelList->setSelectionMode(QAbstractItemView::SingleSelection);
    for (int i = 0; i < ChannelList->count(); ++i)
        if (ChannelList->item(i)->data(Qt::UserRole).toInt() == profile.ChannelIndex &&
            ChannelList->item(i)->flags() != Qt::NoItemFlags)
            ChannelList->item(i)->setSelected(true);
    NameEdit->setText(Q(profile.Name));
    SlopeEdit->setValue(profile.Slope);
    OffsetEdit->setValue(profile.Offset);
    UpdateButtons();
}

std::vector<TChannelProfile> TChannelSelector::Chosen() const
{
    std::vector<TChannelProfile> profiles;
    const TDeviceProps* device = Device();
    if (!device) return profiles;
    const QList<QListWidgetItem*> selected = ChannelList->selectedItems();
    std::vector<int> channels;
    for (const QListWidgetItem* item : selected) channels.push_back(item->data(Qt::UserRole).toInt());
    std::sort(channels.begin(), channels.end());
    const std::string name = NameEdit->text().trimmed().toStdString();
    for (int channel : channels) {
        TChannelProfile profile;
        profile.Address = device->Address;
        profile.ChannelIndex = channel;
        const std::string number = std::to_string(channel + 1);
        if (name.empty())
            profile.Name = device->Name + " " + Texts().Channel + " " + number;
        else
            profile.Name = channels.size() > 1 ? name + " " + number : name;
        profile.Name = TruncateChannelName(profile.Name);
        profile.Slope = static_cast<float>(SlopeEdit->value());
        profile.Offset = static_cast<float>(OffsetEdit->value());
        profiles.push_back(std::move(profile));
    }
    return profiles;
}

}  // namespace zevo
