#include "app/channels/do_channel_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/busy_cursor.h"
#include "app/channels/channel_parameters.h"
#include "app/channels/do_sequence_form.h"
#include "app/channels/state_picture.h"
#include "app/dm.h"
#include "app/window_geometry.h"
#include "devices/discrete_channels.h"
#include "helper/helper.h"
#include "localization/do_channel_language.h"

namespace zevo {

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

// Selector of the safe-mode flag, of the start level and of the periods list.
constexpr uint8_t SelSafeMode = 0;
constexpr uint8_t SelStartLevel = 1;
constexpr uint8_t SelPeriods = 2;

}  // namespace

std::optional<int> DOIndexOfObject(uint16_t deviceType, int object)
{
    int index = -1;
    switch (deviceType) {
        case 4:
        case 6: index = object - 8; break;
        case 5: index = object; break;
        case 19: index = object < 13 ? object - 2 : object - 7; break;
        case 38:
        case 39: index = object - 4; break;
        case 64: index = object - 24; break;
        case 69: index = object - 23; break;
        case 43:
            index = object == 2 ? 0 : object == 5 ? 1 : object == 9 ? 2 : -1;
            break;
        default: break;
    }
    if (index < 0)
        return std::nullopt;
    return index;
}

TORN_DO_ChannelForm::TORN_DO_ChannelForm(TDm& dm, QWidget* parent) : QDialog(parent), FDm(dm)
{
    // Modal to the windows it was opened from, not to the application: the traffic window, a
    // top-level of its own, keeps taking input while this one is open.
    setWindowModality(Qt::WindowModal);
    setObjectName(QStringLiteral("ORN_DO_ChannelForm"));
    auto* layout = new QVBoxLayout(this);

    ParametersBox = new QGroupBox(this);
    auto* grid = new QGridLayout(ParametersBox);
    AddAddressAndRateRows(*ParametersBox, *grid, 1, AddressLb, RateLb);
    ModeBox = new QComboBox(ParametersBox);
    ModeBox->setObjectName(QStringLiteral("ModeBox"));
    ModeBox->addItems({QString(), QString()});
    grid->addWidget(ModeBox, 2, 0, 1, 2);
    auto* controlRow = new QHBoxLayout;
    ControlBox = new QCheckBox(ParametersBox);
    ControlBox->setObjectName(QStringLiteral("ControlBox"));
    OutputPicture = new TStatePicture(ParametersBox);
    OutputPicture->setObjectName(QStringLiteral("OutputPicture"));
    controlRow->addWidget(ControlBox);
    controlRow->addStretch(1);
    controlRow->addWidget(OutputPicture);
    grid->addLayout(controlRow, 3, 0, 1, 2);
    grid->setColumnStretch(1, 1);
    layout->addWidget(ParametersBox);

    auto* buttons = new QGridLayout;
    const auto button = [this](const char* name) {
        auto* b = new QPushButton(this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        return b;
    };
    StartBtn = button("StartBtn");
    SequenceBtn = button("SequenceBtn");
    PlayBtn = button("PlayBtn");
    CloseBtn = button("CloseBtn");
    buttons->addWidget(StartBtn, 0, 0);
    buttons->addWidget(SequenceBtn, 0, 1);
    buttons->addWidget(PlayBtn, 1, 0);
    buttons->addWidget(CloseBtn, 1, 1);
    layout->addLayout(buttons);
    FailureLb = NewFailureLine(this);
    layout->addWidget(FailureLb);
    layout->addStretch(1);

    connect(StartBtn, &QPushButton::clicked, this, &TORN_DO_ChannelForm::StartBtnClick);
    connect(SequenceBtn, &QPushButton::clicked, this, &TORN_DO_ChannelForm::SequenceBtnClick);
    connect(PlayBtn, &QPushButton::clicked, this, &TORN_DO_ChannelForm::PlayBtnClick);
    connect(CloseBtn, &QPushButton::clicked, this, &TORN_DO_ChannelForm::CloseBtnClick);
    connect(ModeBox, &QComboBox::currentIndexChanged, this, &TORN_DO_ChannelForm::ModeBoxChange);

    ShowMessage = [this](const QString& text) { QMessageBox::warning(MessageOwner(*this), windowTitle(), text); };
    RunSequenceEditor = [](TDOSequenceForm& editor) { return editor.exec() == QDialog::Accepted; };

    FLanguageSubscription = AppLanguage().Subscribe([this] { UpdateLanguage(); });
    UpdateLanguage();
    SetRunning(false);
    setMinimumWidth(340);
}

TORN_DO_ChannelForm::~TORN_DO_ChannelForm() { StopTimers(); }

void TORN_DO_ChannelForm::UpdateLanguage()
{
    const TDOChannelLanguage& t = DOChannelLanguage().Current();
    NameAddressAndRateRows(*ParametersBox);
    ControlBox->setText(Q(t.Control));
    ModeBox->setItemText(modeStandard, Q(t.StandardMode));
    ModeBox->setItemText(modeProtected, Q(t.ProtectedMode));
    SequenceBtn->setText(Q(t.Sequence));
    PlayBtn->setText(Q(t.Playback));
    CloseBtn->setText(Q(t.Close));
    StartBtn->setText(Q(FRunning ? t.Stop : t.Start));
    ShowCaption();
}

void TORN_DO_ChannelForm::ShowCaption() { setWindowTitle(ChannelWindowTitle(FDeviceName, FChannelNumber, "  ")); }

bool TORN_DO_ChannelForm::Prepare(TDeviceProps& device, TBrevisModule& module, uint16_t object)
{
    module.SetAddress(device.Address);
    switch (device.DeviceType) {
        case 4:
        case 6:
        case 19:
        case 38:
        case 39:
            if (device.Protocol <= static_cast<uint8_t>(TTransferProtocol::tpAdLinkCheckSum))
                module.SetTransferProtocol(static_cast<TTransferProtocol>(device.Protocol));
            break;
        default: break;
    }
    ShowAddressAndRate(FDm, device, *AddressLb, *RateLb);
    FDeviceName = device.Name;
    FChannelNumber = object + 1;
    ShowCaption();

    StopTimers();
    SetRunning(false);
    TBusyCursor busy;
    FModule = &module;
    FChannel = nullptr;
    const std::optional<int> index = DOIndexOfObject(device.DeviceType, object);
    if (!index)
        return false;
    FChannel = module.DOChannel(*index);
    if (!FChannel)
        return false;
    ShowFailureLine(*FailureLb, QString());
    // A failed read keeps the window closed, and says so with the line's cause.
    std::string message;
    if (!FChannel->ReadParameters(SelSafeMode, message)) {
        ShowMessage(Q(FDm.Explain(message)));
        return false;
    }
    const bool on = FChannel->ReadOutputState();
    if (!module.ExchangeOk) {
        ShowMessage(Q(FDm.Explain("Output state reading error!")));
        return false;
    }
    ControlBox->setChecked(on);
    OutputPicture->SetOn(on);
    const QSignalBlocker blocker(ModeBox);
    ModeBox->setCurrentIndex(FChannel->SafeMode() ? modeProtected : modeStandard);
    return true;
}

bool TORN_DO_ChannelForm::LineBusy() const { return FDm.Pump().ExchangeRunning(); }

void TORN_DO_ChannelForm::SetRunning(bool running)
{
    FRunning = running;
    const TDOChannelLanguage& t = DOChannelLanguage().Current();
    StartBtn->setText(Q(running ? t.Stop : t.Start));
    SetTextColour(*StartBtn, QPalette::ButtonText, running ? QColor(255, 0, 0) : QColor(0, 0, 255));
    ModeBox->setEnabled(!running);
    SequenceBtn->setEnabled(!running);
    PlayBtn->setEnabled(!running);
}

void TORN_DO_ChannelForm::StartTimer()
{
    if (FTimer == 0)
        FTimer = FDm.Timers().AddTimer(TimerMs, false, [this] { TimerTimer(); });
}

void TORN_DO_ChannelForm::StartRelayStatusTimer()
{
    if (FRelayStatusTimer == 0)
        FRelayStatusTimer = FDm.Timers().AddTimer(RelayStatusTimerMs, false, [this] { RelayStatusTimerTimer(); });
}

void TORN_DO_ChannelForm::StopTimers()
{
    for (TTimerId* timer : {&FTimer, &FRelayStatusTimer}) {
        if (*timer != 0)
            FDm.Timers().RemoveTimer(*timer);
        *timer = 0;
    }
    FRelayStatusOn = false;
}

void TORN_DO_ChannelForm::StartBtnClick()
{
    if (!FChannel)
        return;
    // Both timers follow the running state; the picture refresh that a playback started is
    // stopped by Stop as well.
    SetRunning(!FRunning);
    StopTimers();
    if (FRunning) {
        StartTimer();
        FRelayStatusOn = true;
        StartRelayStatusTimer();
    }
}

void TORN_DO_ChannelForm::TimerTimer()
{
    // One-shot: the next write is planned only once this one has ended, so writes never pile up.
    FTimer = 0;
    if (!FRunning || !FChannel)
        return;
    if (StopWhenLineDown())
        return;
    if (!LineBusy()) {
        // Switching the output by hand is no setting to keep in flash: the module's Modified
        // stays as it was, so that the device window does not call the output "not saved".
        const bool modified = FModule && FModule->Modified;
        const bool ok = FChannel->SetOutputState(ControlBox->isChecked() ? 1 : 0);
        if (FModule) FModule->Modified = modified;
        ShowFailureLine(*FailureLb, ok ? QString() : Q(FDm.Explain("Output state recording error!")));
    }
    if (FRunning)
        StartTimer();
}

void TORN_DO_ChannelForm::RelayStatusTimerTimer()
{
    FRelayStatusTimer = 0;
    if (!FRelayStatusOn || !FChannel)
        return;
    if (StopWhenLineDown())
        return;
    if (!LineBusy()) {
        const bool on = FChannel->ReadOutputState();
        if (FModule && FModule->ExchangeOk)
            OutputPicture->SetOn(on);
        else
            ShowFailureLine(*FailureLb, Q(FDm.Explain("Output state reading error!")));
    }
    if (FRelayStatusOn)
        StartRelayStatusTimer();
}

bool TORN_DO_ChannelForm::StopWhenLineDown()
{
    if (!FDm.LineDown())
        return false;
    // Nothing reaches the module until the line is back: the output is left as it is, and the
    // status line says why it is no longer switched.
    SetRunning(false);
    StopTimers();
    ShowFailureLine(*FailureLb, Q(FDm.LineStoppedText()));
    return true;
}

void TORN_DO_ChannelForm::ModeBoxChange(int index)
{
    if (!FChannel)
        return;
    if (LineBusy()) {
        // The choice is not taken while the line carries another exchange.
        const QSignalBlocker blocker(ModeBox);
        ModeBox->setCurrentIndex(FChannel->SafeMode() ? modeProtected : modeStandard);
        return;
    }
    FChannel->SetSafeMode(index == modeProtected);
    std::string message;
    if (!FChannel->WriteParameters(SelSafeMode, message))
        ShowMessage(Q(DOChannelLanguage().Current().ErrorSelectingOutputMode) + QStringLiteral("\n") +
                    Q(FDm.Explain(message)));
}

void TORN_DO_ChannelForm::SequenceBtnClick()
{
    if (!FChannel || FRunning || LineBusy())
        return;
    TDOSequenceForm editor(*FChannel, this);
    editor.ShowMessage = ShowMessage;
    editor.Explain = [this](const std::string& failure) { return FDm.Explain(failure); };
    {
        TBusyCursor busy;
        if (!editor.Prepare())
            return;
    }
    if (!RunSequenceEditor(editor))
        return;
    std::string message;
    if (!FChannel->WriteParameters(SelStartLevel, message) || !FChannel->WriteParameters(SelPeriods, message))
        ShowMessage(Q(DOChannelLanguage().Current().SequenceSavingError) + QStringLiteral("\n") +
                    Q(FDm.Explain(message)));
}

void TORN_DO_ChannelForm::PlayBtnClick()
{
    if (!FChannel || FRunning || LineBusy())
        return;
    if (!FChannel->WriteSafeStateMask()) {
        ShowMessage(Q(DOChannelLanguage().Current().SequencePlaybackError) + QStringLiteral("\n") +
                    Q(FDm.Explain("Output playback error!")));
        return;
    }
    // The picture follows the output while the module plays the sequence.
    FRelayStatusOn = true;
    StartRelayStatusTimer();
}

void TORN_DO_ChannelForm::CloseBtnClick()
{
    if (FRunning) {
        StartBtnClick();
        return;
    }
    reject();
}

void TORN_DO_ChannelForm::done(int result)
{
    // However the window closes (Close, Escape, the title bar), nothing keeps writing.
    StopTimers();
    SetRunning(false);
    QDialog::done(result);
}

}  // namespace zevo
