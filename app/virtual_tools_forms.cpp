#include "app/virtual_tools_forms.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QApplication>
#include <QCheckBox>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cstdio>
#include <string>

#include "app/dm.h"
#include "app/emulator_form.h"
#include "app/main_form.h"
#include "app/screenshots.h"
#include "emulator/virtual_device_manager.h"
#include "emulator/virtual_devices.h"
#include "localization/app_localization.h"
#include "localization/generator_unit_language.h"
#include "localization/remote_contact_unit_language.h"
#include "localization/tester_unit_language.h"

namespace zevo {

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

// How the tools name an emulated device: the model, " Address = " and the address.
QString DeviceText(const TVirtualDeviceManager& manager, int index)
{
    const TVirtualDevice* device = manager.Devices(index);
    return Q(manager.DeviceName(index)) + QStringLiteral(" Address = ") + QString::number(device->Address());
}

// Numbers are shown with '.' whatever the locale; QString::number never localises.
QString ValueText(float value) { return QString::number(static_cast<double>(value), 'f', 3); }

}  // namespace

// ---------------------------------------------------------------- device and channel choice

TVirtualToolForm::TVirtualToolForm(TVirtualChannelKind kind, TEmulatorManagerSource manager, QWidget* parent)
    : QDialog(parent), FKind(kind), FManager(std::move(manager))
{
    DeviceLbl = new QLabel(this);
    DeviceBox = new QComboBox(this);
    DeviceBox->setObjectName(QStringLiteral("DeviceBox"));
    DeviceBox->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    DeviceBox->setMinimumContentsLength(26);
    ChannelLbl = new QLabel(this);
    ChannelBox = new QComboBox(this);
    ChannelBox->setObjectName(QStringLiteral("ChannelBox"));
    NoDevicesLbl = new QLabel(this);
    NoDevicesLbl->setObjectName(QStringLiteral("NoDevicesLbl"));
    NoDevicesLbl->setWordWrap(true);
    NoDevicesLbl->hide();
    CloseBtn = new QPushButton(this);
    CloseBtn->setObjectName(QStringLiteral("CloseBtn"));
    CloseBtn->setAutoDefault(false);
    connect(CloseBtn, &QPushButton::clicked, this, &QDialog::close);
    connect(DeviceBox, &QComboBox::currentIndexChanged, this, [this] {
        FillChannels();
        ChoiceChanged();
    });
    connect(ChannelBox, &QComboBox::currentIndexChanged, this, [this] { ChoiceChanged(); });
}

void TVirtualToolForm::showEvent(QShowEvent* event)
{
    RefreshDevices();
    QDialog::showEvent(event);
}

void TVirtualToolForm::SetSharedTexts(const std::string& device, const std::string& channel,
                                      const std::string& noDevices)
{
    DeviceLbl->setText(Q(device));
    ChannelLbl->setText(Q(channel));
    NoDevicesLbl->setText(Q(noDevices));
    FChannelWord = Q(channel);
    FillChannels();
}

void TVirtualToolForm::RefreshDevices()
{
    const QVariant chosen = DeviceBox->currentData();
    const QVariant chosenChannel = ChannelBox->currentData();
    {
        const QSignalBlocker blocker(DeviceBox);
        DeviceBox->clear();
        if (TVirtualDeviceManager* manager = FManager ? FManager() : nullptr) {
            for (int i = 0; i < manager->DeviceCount(); ++i)
                if (manager->CountChannelsOfKind(i, FKind) > 0)
                    DeviceBox->addItem(DeviceText(*manager, i), int(manager->Devices(i)->Address()));
        }
        const int again = chosen.isValid() ? DeviceBox->findData(chosen) : -1;
        DeviceBox->setCurrentIndex(again >= 0 ? again : (DeviceBox->count() > 0 ? 0 : -1));
    }
    FillChannels();
    if (chosenChannel.isValid()) {
        const int again = ChannelBox->findData(chosenChannel);
        if (again >= 0)
            ChannelBox->setCurrentIndex(again);
    }
    NoDevicesLbl->setVisible(DeviceBox->count() == 0);
    ChoiceChanged();
}

void TVirtualToolForm::FillChannels()
{
    const int previous = ChannelBox->currentIndex();
    const QSignalBlocker blocker(ChannelBox);
    ChannelBox->clear();
    TVirtualDeviceManager* manager = FManager ? FManager() : nullptr;
    const TVirtualDevice* device =
        manager && DeviceBox->currentIndex() >= 0
            ? manager->DeviceByAddress(static_cast<uint8_t>(DeviceBox->currentData().toInt()))
            : nullptr;
    if (!device)
        return;
    for (int i = 0; i < device->ChannelCount(); ++i) {
        const TCustomVirtualChannel* channel = device->Channels(i);
        if (channel && channel->Kind() == FKind)
            ChannelBox->addItem(FChannelWord + QLatin1Char(' ') + QString::number(channel->ObjectNumber()),
                                int(channel->ObjectNumber()));
    }
    ChannelBox->setCurrentIndex(previous >= 0 && previous < ChannelBox->count() ? previous : 0);
}

TCustomVirtualChannel* TVirtualToolForm::FindChannel(uint8_t address, uint8_t object) const
{
    TVirtualDeviceManager* manager = FManager ? FManager() : nullptr;
    const TVirtualDevice* device = manager ? manager->DeviceByAddress(address) : nullptr;
    TCustomVirtualChannel* channel = device ? device->ChannelByObject(object) : nullptr;
    return channel && channel->Kind() == FKind ? channel : nullptr;
}

TCustomVirtualChannel* TVirtualToolForm::SelectedChannel() const
{
    if (DeviceBox->currentIndex() < 0 || ChannelBox->currentIndex() < 0)
        return nullptr;
    return FindChannel(static_cast<uint8_t>(DeviceBox->currentData().toInt()),
                       static_cast<uint8_t>(ChannelBox->currentData().toInt()));
}

bool TVirtualToolForm::Choose(uint8_t address, uint8_t object)
{
    RefreshDevices();
    const int device = DeviceBox->findData(int(address));
    if (device < 0)
        return false;
    DeviceBox->setCurrentIndex(device);
    const int channel = ChannelBox->findData(int(object));
    if (channel < 0)
        return false;
    ChannelBox->setCurrentIndex(channel);
    return true;
}

// ---------------------------------------------------------------- signal generator

TGeneratorForm::TGeneratorForm(TEmulatorManagerSource manager, TTimerService& timers, TClock& clock,
                               QWidget* parent)
    : TVirtualToolForm(TVirtualChannelKind::vkAnalogInput, std::move(manager), parent),
      FTimers(&timers),
      FClock(&clock)
{
    setObjectName(QStringLiteral("GeneratorForm"));
    ShapeLbl = new QLabel(this);
    ShapeBox = new QComboBox(this);
    ShapeBox->setObjectName(QStringLiteral("ShapeBox"));
    ShapeBox->addItems({QString(), QString(), QString()});
    ShapeBox->setCurrentIndex(siSine);
    const auto number = [this](const char* name, double low, double high, double value) {
        auto* edit = new QDoubleSpinBox(this);
        edit->setObjectName(QString::fromLatin1(name));
        edit->setRange(low, high);
        edit->setDecimals(3);
        edit->setValue(value);
        // The spin box would show the locale's decimal comma; the system writes '.'.
        edit->setLocale(QLocale::c());
        return edit;
    };
    AmplitudeLbl = new QLabel(this);
    AmplitudeEdit = number("AmplitudeEdit", -100000.0, 100000.0, 5.0);
    PeriodLbl = new QLabel(this);
    PeriodEdit = number("PeriodEdit", 0.1, 3600.0, 4.0);
    OffsetLbl = new QLabel(this);
    OffsetEdit = number("OffsetEdit", -100000.0, 100000.0, 0.0);
    ValueCaptionLbl = new QLabel(this);
    ValueLbl = new QLabel(QStringLiteral("-"), this);
    ValueLbl->setObjectName(QStringLiteral("ValueLbl"));
    ValueLbl->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    ValueLbl->setMinimumWidth(110);
    ValueLbl->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    StartBtn = new QPushButton(this);
    StartBtn->setObjectName(QStringLiteral("StartBtn"));
    StopBtn = new QPushButton(this);
    StopBtn->setObjectName(QStringLiteral("StopBtn"));

    auto* fields = new QFormLayout;
    fields->addRow(DeviceLbl, DeviceBox);
    fields->addRow(ChannelLbl, ChannelBox);
    fields->addRow(ShapeLbl, ShapeBox);
    fields->addRow(AmplitudeLbl, AmplitudeEdit);
    fields->addRow(PeriodLbl, PeriodEdit);
    fields->addRow(OffsetLbl, OffsetEdit);
    fields->addRow(ValueCaptionLbl, ValueLbl);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(StartBtn);
    buttons->addWidget(StopBtn);
    buttons->addStretch();
    buttons->addWidget(CloseBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(NoDevicesLbl);
    layout->addLayout(fields);
    layout->addStretch();
    layout->addLayout(buttons);

    // Room for the longest device entry and the Ukrainian captions beside the fields.
    setMinimumWidth(400);

    connect(StartBtn, &QPushButton::clicked, this, &TGeneratorForm::StartBtnClick);
    connect(StopBtn, &QPushButton::clicked, this, &TGeneratorForm::StopBtnClick);
    connect(ShapeBox, &QComboBox::currentIndexChanged, this, [this] { UpdateControls(); });

    FLanguageSubscription = AppLanguage().Subscribe([this] { UpdateLanguage(); });
    UpdateLanguage();
    UpdateControls();
}

TGeneratorForm::~TGeneratorForm()
{
    FLanguageSubscription.Reset();
    if (FRunning)
        FTimers->RemoveTimer(FTimer);
}

void TGeneratorForm::UpdateLanguage()
{
    const TGeneratorUnitLanguage& t = GeneratorUnitLanguage().Current();
    setWindowTitle(Q(t.Title));
    SetSharedTexts(t.Device, t.Channel, t.NoDevices);
    ShapeLbl->setText(Q(t.Waveform));
    ShapeBox->setItemText(siConstant, Q(t.Constant));
    ShapeBox->setItemText(siSine, Q(t.Sine));
    ShapeBox->setItemText(siRamp, Q(t.Ramp));
    AmplitudeLbl->setText(Q(t.Amplitude));
    PeriodLbl->setText(Q(t.Period));
    OffsetLbl->setText(Q(t.Offset));
    ValueCaptionLbl->setText(Q(t.Value));
    StartBtn->setText(Q(t.Start));
    StopBtn->setText(Q(t.Stop));
    CloseBtn->setText(Q(t.Close));
}

TInputWave TGeneratorForm::Wave() const
{
    const double amplitude = AmplitudeEdit->value();
    const double period = PeriodEdit->value();
    const double offset = OffsetEdit->value();
    switch (ShapeBox->currentIndex()) {
    case siSine:
        return TInputWave::Sine(amplitude, period, offset);
    case siRamp:
        return TInputWave::Ramp(offset, offset + amplitude, period);
    default:
        return TInputWave::Constant(amplitude);
    }
}

void TGeneratorForm::UpdateControls()
{
    if (!StartBtn)
        return;
    const bool constant = ShapeBox->currentIndex() == siConstant;
    PeriodEdit->setEnabled(!constant);
    OffsetEdit->setEnabled(!constant);
    DeviceBox->setEnabled(!FRunning);
    ChannelBox->setEnabled(!FRunning);
    StartBtn->setEnabled(!FRunning && ChannelBox->count() > 0);
    StopBtn->setEnabled(FRunning);
}

void TGeneratorForm::StartBtnClick()
{
    if (FRunning || !SelectedChannel())
        return;
    FAddress = static_cast<uint8_t>(DeviceBox->currentData().toInt());
    FObject = static_cast<uint8_t>(ChannelBox->currentData().toInt());
    FStartMs = FClock->TickMs();
    FTimer = FTimers->AddTimer(TickMs, true, [this] { Tick(); });
    FRunning = true;
    UpdateControls();
    // The first value at once, so the channel never shows what it had before the start.
    Tick();
}

void TGeneratorForm::StopBtnClick()
{
    if (!FRunning)
        return;
    FTimers->RemoveTimer(FTimer);
    FRunning = false;
    UpdateControls();
}

void TGeneratorForm::Tick()
{
    if (!FRunning)
        return;
    TCustomVirtualChannel* channel = FindChannel(FAddress, FObject);
    if (!channel) {
        // The emulator was switched off or given other devices: nothing left to feed.
        StopBtnClick();
        RefreshDevices();
        return;
    }
    const double seconds = static_cast<double>(FClock->TickMs() - FStartMs) / 1000.0;
    const float value = Wave().ValueAt(seconds);
    channel->SetInput(value);
    ValueLbl->setText(ValueText(value));
}

// ---------------------------------------------------------------- tester

TTesterForm::TTesterForm(TEmulatorManagerSource manager, TTimerService& timers, QWidget* parent)
    : QDialog(parent), FManager(std::move(manager)), FTimers(&timers)
{
    setObjectName(QStringLiteral("TesterForm"));
    OutputList = new QTableWidget(this);
    OutputList->setObjectName(QStringLiteral("OutputList"));
    OutputList->setColumnCount(3);
    OutputList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    OutputList->setSelectionMode(QAbstractItemView::NoSelection);
    OutputList->verticalHeader()->hide();
    OutputList->horizontalHeader()->setSectionsClickable(false);
    OutputList->horizontalHeader()->setStretchLastSection(true);
    OutputList->verticalHeader()->setDefaultSectionSize(OutputList->fontMetrics().height() + 8);
    OutputList->setColumnWidth(0, 230);
    OutputList->setColumnWidth(1, 110);
    NoDevicesLbl = new QLabel(this);
    NoDevicesLbl->setObjectName(QStringLiteral("NoDevicesLbl"));
    NoDevicesLbl->setWordWrap(true);
    NoDevicesLbl->hide();
    CloseBtn = new QPushButton(this);
    CloseBtn->setObjectName(QStringLiteral("CloseBtn"));
    CloseBtn->setAutoDefault(false);
    connect(CloseBtn, &QPushButton::clicked, this, &QDialog::close);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(CloseBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(NoDevicesLbl);
    layout->addWidget(OutputList);
    layout->addLayout(buttons);
    resize(500, 300);

    FLanguageSubscription = AppLanguage().Subscribe([this] { UpdateLanguage(); });
    UpdateLanguage();
}

TTesterForm::~TTesterForm()
{
    FLanguageSubscription.Reset();
    StopTimer();
}

void TTesterForm::UpdateLanguage()
{
    const TTesterUnitLanguage& t = TesterUnitLanguage().Current();
    setWindowTitle(Q(t.Title));
    OutputList->setHorizontalHeaderLabels({Q(t.Device), Q(t.Channel), Q(t.Output)});
    NoDevicesLbl->setText(Q(t.NoDevices));
    CloseBtn->setText(Q(t.Close));
    FChannelWord = Q(t.Channel);
    Refresh();
}

void TTesterForm::Refresh()
{
    int row = 0;
    const auto cell = [this](int r, int column, const QString& text) {
        QTableWidgetItem* item = OutputList->item(r, column);
        if (!item) {
            item = new QTableWidgetItem;
            if (column == 2)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            OutputList->setItem(r, column, item);
        }
        // Unchanged texts are left alone, so a refresh costs no repaint.
        if (item->text() != text)
            item->setText(text);
    };
    if (TVirtualDeviceManager* manager = FManager ? FManager() : nullptr) {
        for (int i = 0; i < manager->DeviceCount(); ++i) {
            const TVirtualDevice* device = manager->Devices(i);
            for (int c = 0; c < device->ChannelCount(); ++c) {
                const TCustomVirtualChannel* channel = device->Channels(c);
                if (!channel || channel->Kind() != TVirtualChannelKind::vkAnalogOutput)
                    continue;
                if (row >= OutputList->rowCount())
                    OutputList->setRowCount(row + 1);
                cell(row, 0, DeviceText(*manager, i));
                cell(row, 1, FChannelWord + QLatin1Char(' ') + QString::number(channel->ObjectNumber()));
                cell(row, 2, ValueText(channel->OutputAsFloat()));
                ++row;
            }
        }
    }
    OutputList->setRowCount(row);
    NoDevicesLbl->setVisible(row == 0);
}

void TTesterForm::showEvent(QShowEvent* event)
{
    Refresh();
    if (!FTimerRunning) {
        FTimer = FTimers->AddTimer(RefreshMs, true, [this] { Refresh(); });
        FTimerRunning = true;
    }
    QDialog::showEvent(event);
}

void TTesterForm::hideEvent(QHideEvent* event)
{
    StopTimer();
    QDialog::hideEvent(event);
}

void TTesterForm::StopTimer()
{
    if (!FTimerRunning)
        return;
    FTimers->RemoveTimer(FTimer);
    FTimerRunning = false;
}

// ---------------------------------------------------------------- remote contact

TRemoteContactForm::TRemoteContactForm(TEmulatorManagerSource manager, QWidget* parent)
    : TVirtualToolForm(TVirtualChannelKind::vkDiscreteInput, std::move(manager), parent)
{
    setObjectName(QStringLiteral("RemoteContactForm"));
    const auto button = [this](const char* name, void (TRemoteContactForm::*slot)()) {
        auto* b = new QPushButton(this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, slot);
        return b;
    };
    LineBreakBtn = button("LineBreakBtn", &TRemoteContactForm::LineBreakBtnClick);
    OpenBtn = button("OpenBtn", &TRemoteContactForm::OpenBtnClick);
    ClosedBtn = button("ClosedBtn", &TRemoteContactForm::ClosedBtnClick);
    StateCaptionLbl = new QLabel(this);
    StateLbl = new QLabel(QStringLiteral("-"), this);
    StateLbl->setObjectName(QStringLiteral("StateLbl"));
    StateLbl->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    StateLbl->setMinimumWidth(110);

    auto* fields = new QFormLayout;
    fields->addRow(DeviceLbl, DeviceBox);
    fields->addRow(ChannelLbl, ChannelBox);
    fields->addRow(StateCaptionLbl, StateLbl);
    auto* contacts = new QHBoxLayout;
    contacts->addWidget(LineBreakBtn);
    contacts->addWidget(OpenBtn);
    contacts->addWidget(ClosedBtn);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(CloseBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(NoDevicesLbl);
    layout->addLayout(fields);
    layout->addLayout(contacts);
    layout->addStretch();
    layout->addLayout(buttons);
    setMinimumWidth(400);

    FLanguageSubscription = AppLanguage().Subscribe([this] { UpdateLanguage(); });
    UpdateLanguage();
}

void TRemoteContactForm::UpdateLanguage()
{
    const TRemoteContactUnitLanguage& t = RemoteContactUnitLanguage().Current();
    setWindowTitle(Q(t.Title));
    SetSharedTexts(t.Device, t.Channel, t.NoDevices);
    LineBreakBtn->setText(Q(t.LineBreak));
    OpenBtn->setText(Q(t.Open));
    ClosedBtn->setText(Q(t.Closed));
    StateCaptionLbl->setText(Q(t.State));
    CloseBtn->setText(Q(t.Close));
    ChoiceChanged();
}

void TRemoteContactForm::ChoiceChanged()
{
    // FillChannels runs from the base constructor's signals before the buttons exist.
    if (!StateLbl)
        return;
    const TCustomVirtualChannel* channel = SelectedChannel();
    for (QPushButton* b : {LineBreakBtn, OpenBtn, ClosedBtn})
        b->setEnabled(channel != nullptr);
    if (!channel) {
        StateLbl->setText(QStringLiteral("-"));
        return;
    }
    // The channel's own verdict: 0 open, 1 closed, 2 line break (only with detection on).
    const TRemoteContactUnitLanguage& t = RemoteContactUnitLanguage().Current();
    switch (channel->Output()) {
    case 1:
        StateLbl->setText(Q(t.Closed));
        break;
    case 2:
        StateLbl->setText(Q(t.LineBreak));
        break;
    default:
        StateLbl->setText(Q(t.Open));
        break;
    }
}

void TRemoteContactForm::SetContact(float volts)
{
    if (TCustomVirtualChannel* channel = SelectedChannel())
        channel->SetInput(volts);
    ChoiceChanged();
}

void TRemoteContactForm::LineBreakBtnClick() { SetContact(TInputWave::ContactBreak); }

void TRemoteContactForm::OpenBtnClick() { SetContact(TInputWave::ContactOpen); }

void TRemoteContactForm::ClosedBtnClick() { SetContact(TInputWave::ContactClosed); }

// ---------------------------------------------------------------- screenshots

void RegisterVirtualToolsScreenshots()
{
    RegisterScreenshotScenario(QStringLiteral("generator"), [](TMainForm& form, TDm& dm, const QString& folder) {
        // The emulator window is modal: fill it and apply from inside its own loop. COM5, so the
        // line the script emulates on COM2 stays out of the way.
        QTimer::singleShot(0, &form, [&form] {
            TEmulatorForm& window = form.EmulatorWindow();
            for (int row : {1, 2, 4})
                window.DeviceList->topLevelItem(row)->setCheckState(0, Qt::Checked);
            if (window.VirtualLineBox)
                window.VirtualLineBox->setChecked(true);
            window.PortBox->setCurrentIndex(4);
            window.ApplyBtnClick();
        });
        form.actEmulatorExecute();
        if (!dm.EmulatorActive) {
            std::fprintf(stderr, "zevozedizoduv: the emulator did not start\n");
            EndScreenshotRun();
            return;
        }
        form.actGeneratorExecute();
        TGeneratorForm& generator = form.GeneratorWindow();
        generator.Choose(1, 2);
        generator.ShapeBox->setCurrentIndex(TGeneratorForm::siSine);
        generator.StartBtnClick();
        form.actTesterExecute();
        form.actRemoveContactExecute();
        TRemoteContactForm& contact = form.RemoteContactWindow();
        contact.Choose(3, 2);
        contact.ClosedBtn->click();
        QTimer::singleShot(700, &form, [&form, folder] {
            SaveScreenshot(form.GeneratorWindow(), folder, QStringLiteral("generator"));
            SaveScreenshot(form.TesterWindow(), folder, QStringLiteral("generator-tester"));
            SaveScreenshot(form.RemoteContactWindow(), folder, QStringLiteral("generator-contact"));
            // The same windows in Ukrainian, the emulator's device choice with them.
            form.SetLanguage(lidUkrainian);
            QTimer::singleShot(300, &form, [&form, folder] {
                SaveScreenshot(form.GeneratorWindow(), folder, QStringLiteral("generator-ukrainian"));
                TEmulatorForm& emulator = form.EmulatorWindow();
                emulator.adjustSize();
                SaveScreenshot(emulator, folder, QStringLiteral("generator-emulator-ukrainian"));
                EndScreenshotRun();
            });
        });
    });
}

}  // namespace zevo
