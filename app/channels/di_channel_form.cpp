#include "app/channels/di_channel_form.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLCDNumber>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include "app/busy_cursor.h"
#include "app/channels/channel_parameters.h"
#include "app/channels/state_picture.h"
#include "app/dm.h"
#include "app/window_geometry.h"
#include "devices/discrete_channels.h"
#include "helper/helper.h"
#include "localization/di_channel_language.h"
#include "localization/do_channel_language.h"

namespace zevo {

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

// Selector of the response time.
constexpr uint8_t SelTimeResponse = 7;
// Input states as the module reports them: 1 contact closed; 0 open and 2 line break both mean
// the contact is open.
constexpr int32_t StateOpen = 0;
constexpr int32_t StateClosed = 1;
constexpr int32_t StateLineBreak = 2;
constexpr int ShownNone = 0;
constexpr int ShownClosed = 1;
constexpr int ShownOpened = 2;

}  // namespace

// --- TTimeResponseForm ---

TTimeResponseForm::TTimeResponseForm(QWidget* parent) : QDialog(parent)
{
    // Modal to its own window only (the traffic window stays usable).
    setWindowModality(Qt::WindowModal);
    setObjectName(QStringLiteral("TimeResponseForm"));
    auto* layout = new QVBoxLayout(this);
    CaptionLb = new QLabel(this);
    layout->addWidget(CaptionLb);
    auto* row = new QHBoxLayout;
    TimeBar = new QSlider(Qt::Horizontal, this);
    TimeBar->setObjectName(QStringLiteral("TimeBar"));
    TimeBar->setRange(0, MaxResponseMs);
    TimeBar->setSingleStep(1);
    TimeBar->setPageStep(100);
    TimeBar->setMinimumWidth(260);
    ValueLb = new QLabel(this);
    ValueLb->setObjectName(QStringLiteral("ValueLb"));
    ValueLb->setMinimumWidth(ValueLb->fontMetrics().horizontalAdvance(QStringLiteral("00000")));
    ValueLb->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(TimeBar, 1);
    row->addWidget(ValueLb);
    layout->addLayout(row);
    AddApplyCloseRow(*this, *layout, ApplyBtn, CloseBtn);
    connect(TimeBar, &QSlider::valueChanged, this, [this](int value) { ValueLb->setText(QString::number(value)); });
    ValueLb->setText(QString::number(TimeBar->value()));

    FLanguageSubscription = AppLanguage().Subscribe([this] { UpdateLanguage(); });
    UpdateLanguage();
}

TTimeResponseForm::~TTimeResponseForm() = default;

void TTimeResponseForm::UpdateLanguage()
{
    const TDIChannelLanguage& t = DIChannelLanguage().Current();
    setWindowTitle(Q(t.ResponseTimeTitle));
    CaptionLb->setText(Q(t.ResponseTimeLabel + t.ResponseTimeRange));
    ApplyBtn->setText(Q(t.Apply));
    CloseBtn->setText(Q(t.Close));
}

void TTimeResponseForm::SetValue(int milliseconds) { TimeBar->setValue(milliseconds); }

int TTimeResponseForm::Value() const { return TimeBar->value(); }

// --- TORN_DI_ChannelForm ---

TORN_DI_ChannelForm::TORN_DI_ChannelForm(TDm& dm, QWidget* parent) : QDialog(parent), FDm(dm)
{
    // Modal to the windows it was opened from, not to the application: the traffic window, a
    // top-level of its own, keeps taking input while this one is open.
    setWindowModality(Qt::WindowModal);
    setObjectName(QStringLiteral("ORN_DI_ChannelForm"));
    auto* layout = new QVBoxLayout(this);

    ParametersBox = new QGroupBox(this);
    auto* grid = new QGridLayout(ParametersBox);
    AddAddressAndRateRows(*ParametersBox, *grid, 2, AddressLb, RateLb);
    grid->addWidget(NewCaptionLabel(ParametersBox, "StatusCaption"), 2, 0);
    StatusLb = new QLabel(ParametersBox);
    StatusLb->setObjectName(QStringLiteral("StatusLb"));
    StatusLb->setMinimumWidth(StatusLb->fontMetrics().horizontalAdvance(QStringLiteral("Contact opened__")));
    QFont bold = StatusLb->font();
    bold.setBold(true);
    StatusLb->setFont(bold);
    grid->addWidget(StatusLb, 2, 1);
    StatePicture = new TStatePicture(ParametersBox);
    StatePicture->setObjectName(QStringLiteral("StatePicture"));
    grid->addWidget(StatePicture, 2, 2, Qt::AlignRight);
    grid->addWidget(NewCaptionLabel(ParametersBox, "ResponseCaption"), 3, 0);
    TimeResponseLb = new QLCDNumber(4, ParametersBox);
    TimeResponseLb->setObjectName(QStringLiteral("TimeResponseLb"));
    TimeResponseLb->setSegmentStyle(QLCDNumber::Flat);
    TimeResponseLb->setMinimumHeight(28);
    grid->addWidget(TimeResponseLb, 3, 1);
    TimeResponseBtn = new QPushButton(QStringLiteral("..."), ParametersBox);
    TimeResponseBtn->setObjectName(QStringLiteral("TimeResponseBtn"));
    TimeResponseBtn->setAutoDefault(false);
    TimeResponseBtn->setFixedWidth(TimeResponseBtn->fontMetrics().horizontalAdvance(QStringLiteral("....")) + 16);
    grid->addWidget(TimeResponseBtn, 3, 2, Qt::AlignRight);
    grid->setColumnStretch(1, 1);
    layout->addWidget(ParametersBox);

    auto* releRow = new QHBoxLayout;
    ReleBtn = new QPushButton(this);
    ReleBtn->setObjectName(QStringLiteral("ReleBtn"));
    ReleBtn->setAutoDefault(false);
    RelePicture = new TStatePicture(this);
    RelePicture->setObjectName(QStringLiteral("RelePicture"));
    releRow->addWidget(ReleBtn, 1);
    releRow->addWidget(RelePicture);
    layout->addLayout(releRow);

    auto* buttons = new QHBoxLayout;
    StartBtn = new QPushButton(this);
    StartBtn->setObjectName(QStringLiteral("StartBtn"));
    StartBtn->setAutoDefault(false);
    CloseBtn = new QPushButton(this);
    CloseBtn->setObjectName(QStringLiteral("CloseBtn"));
    CloseBtn->setAutoDefault(false);
    buttons->addWidget(StartBtn);
    buttons->addWidget(CloseBtn);
    layout->addLayout(buttons);
    FailureLb = NewFailureLine(this);
    layout->addWidget(FailureLb);
    layout->addStretch(1);

    connect(StartBtn, &QPushButton::clicked, this, &TORN_DI_ChannelForm::StartBtnClick);
    connect(CloseBtn, &QPushButton::clicked, this, &TORN_DI_ChannelForm::CloseBtnClick);
    connect(TimeResponseBtn, &QPushButton::clicked, this, &TORN_DI_ChannelForm::TimeResponseBtnClick);
    connect(ReleBtn, &QPushButton::clicked, this, &TORN_DI_ChannelForm::ReleBtnClick);

    ShowMessage = [this](const QString& text) { QMessageBox::warning(MessageOwner(*this), windowTitle(), text); };
    RunTimeResponseDialog = [](TTimeResponseForm& dialog) { return dialog.exec() == QDialog::Accepted; };

    FLanguageSubscription = AppLanguage().Subscribe([this] { UpdateLanguage(); });
    UpdateLanguage();
    SetRunning(false);
    setMinimumWidth(340);
}

TORN_DI_ChannelForm::~TORN_DI_ChannelForm()
{
    GiveBackRemoteContact();
    StopTimer();
    StopBlinkTimer();
}

void TORN_DI_ChannelForm::UpdateLanguage()
{
    const TDOChannelLanguage& t = DOChannelLanguage().Current();
    NameAddressAndRateRows(*ParametersBox);
    findChild<QLabel*>(QStringLiteral("StatusCaption"))->setText(Q(t.Status));
    findChild<QLabel*>(QStringLiteral("ResponseCaption"))->setText(Q(t.ResponseTime));
    ReleBtn->setText(Q(t.Generator));
    StartBtn->setText(Q(FRunning ? t.Stop : t.Start));
    CloseBtn->setText(Q(t.Close));
    SetStatusText(FShownState == ShownClosed   ? t.ContactClosed
                  : FShownState == ShownOpened ? t.ContactOpened
                                               : t.LogicalOne);
    ShowCaption();
}

void TORN_DI_ChannelForm::ShowCaption() { setWindowTitle(ChannelWindowTitle(FDeviceName, FChannelNumber, " ")); }

void TORN_DI_ChannelForm::SetStatusText(const std::string& text) { StatusLb->setText(Q(text)); }

bool TORN_DI_ChannelForm::Prepare(TDeviceProps& device, TBrevisModule& module, uint16_t object)
{
    ShowAddressAndRate(FDm, device, *AddressLb, *RateLb);
    FDeviceName = device.Name;
    FChannelNumber = object + 1;
    ShowCaption();
    ReleBtn->setVisible(FDm.EmulatorActive);
    RelePicture->setVisible(FDm.EmulatorActive);

    StopTimer();
    FPolling = false;
    SetRunning(false);
    TBusyCursor busy;
    FModule = &module;
    FChannel = nullptr;
    if (device.DeviceType != DiModuleType)
        return false;
    FChannel = module.DIChannel(object);
    if (!FChannel)
        return false;
    ShowFailureLine(*FailureLb, QString());
    std::string message;
    if (!FChannel->ReadParameters(SelTimeResponse, message)) {
        // The window stays closed, but not without a word.
        ShowMessage(Q(FDm.Explain(message)));
        return false;
    }
    ShowState();
    TimeResponseLb->display(FChannel->TimeResponse());
    FPolling = true;
    StartTimer();
    return true;
}

void TORN_DI_ChannelForm::Finish()
{
    FPolling = false;
    StopTimer();
}

bool TORN_DI_ChannelForm::LineBusy() const { return FDm.Pump().ExchangeRunning(); }

void TORN_DI_ChannelForm::ShowState()
{
    if (!FChannel || !FModule || LineBusy())
        return;
    const int32_t state = FChannel->ReadState();
    if (!FModule->ExchangeOk) {
        ShowFailureLine(*FailureLb, Q(FDm.Explain("State reading error!")));
        return;
    }
    ShowFailureLine(*FailureLb, QString());
    const TDOChannelLanguage& t = DOChannelLanguage().Current();
    if (state == StateClosed) {
        StatePicture->SetOn(true);
        FShownState = ShownClosed;
        SetStatusText(t.ContactClosed);
    } else if (state == StateOpen || state == StateLineBreak) {
        StatePicture->SetOn(false);
        FShownState = ShownOpened;
        SetStatusText(t.ContactOpened);
    } else {
        // A state this window does not know leaves the display as it was.
        return;
    }
    StatusLb->setVisible(true);
    SetTextColour(*StatusLb, QPalette::WindowText, QColor(0, 0, 255));
    StopBlinkTimer();
}

void TORN_DI_ChannelForm::StartTimer()
{
    if (FTimer == 0)
        FTimer = FDm.Timers().AddTimer(TimerMs, false, [this] { TimerTimer(); });
}

void TORN_DI_ChannelForm::StopTimer()
{
    if (FTimer != 0)
        FDm.Timers().RemoveTimer(FTimer);
    FTimer = 0;
}

void TORN_DI_ChannelForm::StopBlinkTimer()
{
    if (FBlinkTimer != 0)
        FDm.Timers().RemoveTimer(FBlinkTimer);
    FBlinkTimer = 0;
}

void TORN_DI_ChannelForm::TimerTimer()
{
    // One-shot: the next poll is planned only once this one has ended, so polls never overlap.
    FTimer = 0;
    if (FDm.LineDown()) {
        // Nothing reaches the module until the line is back: polling ends, and says why.
        FPolling = false;
        SetRunning(false);
        ShowFailureLine(*FailureLb, Q(FDm.LineStoppedText()));
        return;
    }
    if (FRunning)
        ShowState();
    if (FPolling)
        StartTimer();
}

void TORN_DI_ChannelForm::BlinkTimerTimer()
{
    StatusLb->setVisible(!StatusLb->isVisible());
    StatePicture->SetOn(StatusLb->isVisible());
}

void TORN_DI_ChannelForm::SetRunning(bool running)
{
    FRunning = running;
    const TDOChannelLanguage& t = DOChannelLanguage().Current();
    StartBtn->setText(Q(running ? t.Stop : t.Start));
    SetTextColour(*StartBtn, QPalette::ButtonText, running ? QColor(255, 0, 0) : QColor(0, 0, 255));
    // The module's response time is not changed under a running poll, nor on emulated modules.
    TimeResponseBtn->setEnabled(!running && !FDm.EmulatorActive);
}

void TORN_DI_ChannelForm::StartBtnClick()
{
    if (FRunning) {
        StatusLb->setVisible(true);
        StopBlinkTimer();
    }
    SetRunning(!FRunning);
}

void TORN_DI_ChannelForm::TimeResponseBtnClick()
{
    if (!FChannel || FRunning || FDm.EmulatorActive || LineBusy())
        return;
    TTimeResponseForm dialog(this);
    const int32_t old = FChannel->TimeResponse();
    dialog.SetValue(old);
    if (!RunTimeResponseDialog(dialog))
        return;
    FChannel->SetTimeResponse(dialog.Value());
    std::string message;
    if (!FChannel->WriteParameters(SelTimeResponse, message)) {
        FChannel->SetTimeResponse(old);
        ShowMessage(Q(FDm.Explain(message)));
        return;
    }
    TimeResponseLb->display(FChannel->TimeResponse());
}

void TORN_DI_ChannelForm::ReleBtnClick()
{
    QWidget* window = RemoteContactWindow ? RemoteContactWindow() : nullptr;
    if (!window)
        return;
    if (window->isVisible()) {
        window->hide();
    } else {
        // While this window runs modally every other window is blocked, its own windows excepted:
        // the remote contact is lent to it until it closes.
        if (isModal() && !FRemoteContact && window->parentWidget() != this) {
            FRemoteContact = window;
            FRemoteContactParent = window->parentWidget();
            FRemoteContactFlags = window->windowFlags();
            window->setParent(this, FRemoteContactFlags | Qt::Window);
        }
        window->show();
        window->raise();
    }
    RelePicture->SetOn(window->isVisible());
}

void TORN_DI_ChannelForm::GiveBackRemoteContact()
{
    if (!FRemoteContact)
        return;
    QWidget* window = FRemoteContact;
    FRemoteContact = nullptr;
    const bool shown = window->isVisible();
    window->setParent(FRemoteContactParent, FRemoteContactFlags);
    if (shown)
        window->show();
}

void TORN_DI_ChannelForm::CloseBtnClick()
{
    if (FRunning) {
        StartBtnClick();
        return;
    }
    reject();
}

void TORN_DI_ChannelForm::done(int result)
{
    if (FRunning) {
        StartBtnClick();
        return;
    }
    StopTimer();
    StopBlinkTimer();
    FPolling = false;
    GiveBackRemoteContact();
    QDialog::done(result);
}

}  // namespace zevo
