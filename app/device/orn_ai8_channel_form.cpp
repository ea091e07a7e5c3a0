#include "app/device/orn_ai8_channel_form.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <exception>

#include "app/busy_cursor.h"
#include "app/device/ai_simple_dialogs.h"
#include "app/dm.h"
#include "devices/simple_channel.h"
#include "helper/helper.h"
#include "helper/number_format.h"
#include "localization/ai8_channel_language.h"
#include "localization/main_unit_language.h"

namespace zevo {

namespace {

const TAi8ChannelTexts& Texts() { return Ai8ChannelLanguage().Current(); }
QString Q(const std::string& text) { return QString::fromStdString(text); }

// The parameters the window shows, read in this order on opening.
constexpr uint8_t OpeningSelectors[] = {2, 3, 5, 6, 10, 7, 8};
constexpr uint8_t SelRange = 2;
constexpr uint8_t SelFilter = 5;
constexpr uint8_t SelPolynomial = 7;
constexpr uint8_t SelFlags = 8;
constexpr uint8_t SelLed = 9;
constexpr uint8_t SelTimeResponse = 10;

void SetButtonColour(QPushButton* button, const QColor& colour)
{
    QPalette palette = button->palette();
    palette.setColor(QPalette::ButtonText, colour);
    button->setPalette(palette);
}

}  // namespace

TORN_AI8_ChannelForm::TORN_AI8_ChannelForm(TDm& dm, QWidget* parent) : QDialog(parent), FDm(dm)
{
    // Modal to the windows it was opened from, not to the application: the traffic window, a
    // top-level of its own, keeps taking input while this one is open.
    setWindowModality(Qt::WindowModal);
    setObjectName(QStringLiteral("ORN_AI8_ChannelForm"));
    auto* layout = new QVBoxLayout(this);

    const auto value = [this](const char* name) {
        auto* label = new QLabel(this);
        label->setObjectName(QString::fromLatin1(name));
        label->setFrameShape(QFrame::StyledPanel);
        label->setMinimumWidth(70);
        label->setIndent(4);
        return label;
    };
    const auto button = [this](const char* name, const QString& text = QString()) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        return b;
    };

    FSettingsGroup = new QGroupBox(this);
    auto* grid = new QGridLayout(FSettingsGroup);
    grid->setHorizontalSpacing(8);
    FAddressCaption = new QLabel(this);
    AddressLb = value("AddressLb");
    FRateCaption = new QLabel(this);
    RateLb = value("RateLb");
    TempLb = new QLabel(this);
    TempLb->setObjectName(QStringLiteral("TempLb"));
    auto* top = new QHBoxLayout();
    top->setSpacing(8);
    top->addWidget(FAddressCaption);
    top->addWidget(AddressLb);
    top->addSpacing(12);
    top->addWidget(FRateCaption);
    top->addWidget(RateLb);
    top->addStretch();
    top->addWidget(TempLb);
    grid->addLayout(top, 0, 0, 1, 5);

    FInputCaption = new QLabel(this);
    ParamLb = value("ParamLb");
    RangeLb = value("RangeLb");
    RangeLb->setMinimumWidth(160);
    SelectInputBtn = button("SelectInputBtn", QStringLiteral("..."));
    grid->addWidget(FInputCaption, 1, 0);
    grid->addWidget(ParamLb, 1, 1);
    grid->addWidget(RangeLb, 1, 2, 1, 2);
    grid->addWidget(SelectInputBtn, 1, 4);

    FAdcCaption = new QLabel(this);
    FFilterCaption = new QLabel(this);
    ADCLb = value("ADCLb");
    FResponseCaption = new QLabel(this);
    TimeResponseLb = value("TimeResponseLb");
    ADCAverageBtn = button("ADCAverageBtn", QStringLiteral("..."));
    auto* adc = new QHBoxLayout();
    adc->setSpacing(8);
    adc->addWidget(FFilterCaption);
    adc->addWidget(ADCLb);
    adc->addSpacing(12);
    adc->addWidget(FResponseCaption);
    adc->addWidget(TimeResponseLb);
    adc->addStretch();
    grid->addWidget(FAdcCaption, 2, 0);
    grid->addLayout(adc, 2, 1, 1, 3);
    grid->addWidget(ADCAverageBtn, 2, 4);

    FUserCaption = new QLabel(this);
    UserLbControl = value("UserLbControl");
    UserLbControl->setMinimumWidth(30);
    UserLbControl->setAlignment(Qt::AlignCenter);
    UserInd = new QLabel(QStringLiteral("f(x)"), this);
    UserInd->setObjectName(QStringLiteral("UserInd"));
    UserInd->setStyleSheet(QStringLiteral("color: rgb(0, 128, 0); font-weight: bold;"));
    AlgBtn = button("AlgBtn");
    UserPolynomBtn = button("UserPolynomBtn", QStringLiteral("..."));
    auto* user = new QHBoxLayout();
    user->setSpacing(8);
    user->addWidget(UserLbControl);
    user->addWidget(UserInd);
    user->addStretch();
    user->addWidget(AlgBtn);
    grid->addWidget(FUserCaption, 3, 0);
    grid->addLayout(user, 3, 1, 1, 3);
    grid->addWidget(UserPolynomBtn, 3, 4);

    LedIndicatorBtn = button("LedIndicatorBtn");
    grid->addWidget(LedIndicatorBtn, 4, 0, 1, 2, Qt::AlignLeft);
    grid->setColumnStretch(3, 1);
    layout->addWidget(FSettingsGroup);

    FResultGroup = new QGroupBox(this);
    auto* result = new QHBoxLayout(FResultGroup);
    WorkingIndicator = new QLabel(QStringLiteral("\u25CF"), this);
    WorkingIndicator->setObjectName(QStringLiteral("WorkingIndicator"));
    WorkingIndicator->setStyleSheet(QStringLiteral("color: rgb(0, 160, 0);"));
    WorkingIndicator->setFixedWidth(16);
    ResultLbl = new QLabel(this);
    ResultLbl->setObjectName(QStringLiteral("ResultLbl"));
    ResultLbl->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont big = ResultLbl->font();
    big.setPointSizeF(big.pointSizeF() * 2.4);
    big.setBold(true);
    ResultLbl->setFont(big);
    ResultLbl->setMinimumWidth(240);
    ResultUnitLb = new QLabel(this);
    ResultUnitLb->setObjectName(QStringLiteral("ResultUnitLb"));
    QFont unit = ResultUnitLb->font();
    unit.setPointSizeF(unit.pointSizeF() * 1.4);
    ResultUnitLb->setFont(unit);
    ResultUnitLb->setMinimumWidth(60);
    result->addWidget(WorkingIndicator);
    result->addWidget(ResultLbl, 1);
    result->addWidget(ResultUnitLb);
    layout->addWidget(FResultGroup);

    auto* buttons = new QHBoxLayout();
    ResultBtn = button("ResultBtn");
    ResultBtn->setMinimumWidth(90);
    GeneratorBtn = button("GeneratorBtn");
    CloseBtn = button("CloseBtn");
    buttons->addWidget(ResultBtn);
    buttons->addWidget(GeneratorBtn);
    buttons->addStretch();
    buttons->addWidget(CloseBtn);
    layout->addLayout(buttons);
    FailureLb = new QLabel(this);
    FailureLb->setObjectName(QStringLiteral("FailureLb"));
    FailureLb->setWordWrap(true);
    FailureLb->setStyleSheet(QStringLiteral("color: rgb(190, 0, 0);"));
    FailureLb->hide();
    layout->addWidget(FailureLb);

    connect(ResultBtn, &QPushButton::clicked, this, &TORN_AI8_ChannelForm::ResultBtnClick);
    connect(SelectInputBtn, &QPushButton::clicked, this, &TORN_AI8_ChannelForm::SelectInputBtnClick);
    connect(ADCAverageBtn, &QPushButton::clicked, this, &TORN_AI8_ChannelForm::ADCAverageBtnClick);
    connect(LedIndicatorBtn, &QPushButton::clicked, this, &TORN_AI8_ChannelForm::LedIndicatorBtnClick);
    connect(UserPolynomBtn, &QPushButton::clicked, this, &TORN_AI8_ChannelForm::UserPolynomBtnClick);
    connect(AlgBtn, &QPushButton::clicked, this, &TORN_AI8_ChannelForm::AlgBtnClick);
    connect(GeneratorBtn, &QPushButton::clicked, this, &TORN_AI8_ChannelForm::GeneratorBtnClick);
    connect(CloseBtn, &QPushButton::clicked, this, &TORN_AI8_ChannelForm::CloseBtnClick);

    FRangeDialog = std::make_unique<TAiSimpleInputParam>(dm.PrTbl(), this);
    FFilterDialog = std::make_unique<TaiSimpleAdcAverage>(this);
    FLedDialog = std::make_unique<TaiSimpleLedLimit>(this);
    FPolynomialDialog = std::make_unique<TaiSimpleUserPolynom>(this);
    FLedDialog->ShowMessage = [this](const QString& text) { ShowMessage(text); };
    FPolynomialDialog->ShowMessage = [this](const QString& text) { ShowMessage(text); };
    ShowMessage = [this](const QString& text) { QMessageBox::information(this, windowTitle(), text); };

    WorkingIndicator->setVisible(false);
    UserInd->setVisible(false);
    FLanguageSubscription = AppLanguage().Subscribe([this] { UpdateLanguage(); });
    UpdateLanguage();
}

TORN_AI8_ChannelForm::~TORN_AI8_ChannelForm() { StopTimers(); }

void TORN_AI8_ChannelForm::UpdateLanguage()
{
    const TAi8ChannelTexts& t = Texts();
    FAddressCaption->setText(Q(t.DeviceAddress));
    FRateCaption->setText(Q(t.BaudRate));
    GeneratorBtn->setText(Q(t.Generator));
    FInputCaption->setText(Q(t.InputParameter + ", " + t.Range));
    FAdcCaption->setText(Q(t.ADC));
    ADCAverageBtn->setToolTip(Q(t.FilterFrequency + ", " + t.ResponseTime));
    FUserCaption->setText(Q(t.UserPolynomial));
    FResultGroup->setTitle(Q(t.Result));
    FSettingsGroup->setTitle(Q(t.ChannelSettings));
    FFilterCaption->setText(Q(t.FilterFrequency + ",Hz:"));
    FResponseCaption->setText(Q(t.ResponseTime + ", ms:"));
    LedIndicatorBtn->setText(Q(t.LedLimits));
    AlgBtn->setText(Q(t.PolynomialOnOff));
    ResultBtn->setText(Q(FRunning ? t.Stop : t.Start));
    CloseBtn->setText(Q(t.Close));
    if (FChannel) {
        // The quantity and range names and the unit follow the language of the range table.
        FDm.PrTbl().CopyRec(FChannel->CurrentRange, FRange);
        UpdateLabels();
    }
}

std::string TORN_AI8_ChannelForm::Guarded(const std::function<std::string()>& operation, const char* failure)
{
    try {
        return operation();
    } catch (const std::exception&) {
        return failure;
    }
}

bool TORN_AI8_ChannelForm::Execute(TBrevisModule& module, const TDeviceProps& device, int channelIndex)
{
    if (!Prepare(module, device, channelIndex))
        return false;
    exec();
    SetRunning(false);
    return true;
}

bool TORN_AI8_ChannelForm::Prepare(TBrevisModule& module, const TDeviceProps& device, int channelIndex)
{
    StopTimers();
    FRunning = false;
    FModule = &module;
    FChannel = nullptr;
    FDeviceType = device.DeviceType;
    module.SetAddress(device.Address);
    if (device.Protocol <= static_cast<uint8_t>(TTransferProtocol::tpAdLinkCheckSum))
        module.SetTransferProtocol(static_cast<TTransferProtocol>(device.Protocol));
    const TAi8ChannelTexts& t = Texts();
    AddressLb->setText(Q("0x" + IntToHex(device.Address, 2)));
    RateLb->setText(Q("br" + TPowerRsBus::BaudRateText(FDm.Bus().BaudRate())));
    setWindowTitle(Q(t.Module + ": " + device.Name + "." + t.Channel + " №" + std::to_string(channelIndex + 1)));
    TempLb->setText(QStringLiteral("t = 30.0°C"));

    TBusyCursor busy;
    ShowFailure(std::string());
    TSimpleChannel* channel = module.AIChannel(channelIndex);
    if (!channel)
        return false;
    // A failed read keeps the window closed, and says so with the line's cause.
    for (uint8_t selector : OpeningSelectors) {
        const std::string failure =
            Guarded([&] { return channel->ReadParameters(selector); }, "Channel data reading error!");
        if (!failure.empty()) {
            ShowMessage(Q(FDm.Explain(failure)));
            return false;
        }
    }
    float temperature = 0;
    channel->ReadMeasuredFloat(temperature);
    if (!module.ExchangeOk) {
        ShowMessage(Q(FDm.Explain("Temperature reading error!")));
        return false;
    }
    FChannel = channel;
    ShowTemperature(temperature);
    FDm.PrTbl().CopyRec(channel->CurrentRange, FRange);
    ShowFilter();
    ShowPolynomialState();
    FResultFormat = channel->DisplayFormat();
    ShowResult(0.0f);
    SetRunning(false);
    UpdateLabels();
    return true;
}

void TORN_AI8_ChannelForm::ShowFailure(const std::string& text)
{
    FailureLb->setText(Q(text));
    FailureLb->setVisible(!text.empty());
}

void TORN_AI8_ChannelForm::ShowTemperature(float value)
{
    TempLb->setText(Q("t = " + FormatFloat("00.0", value) + "°C"));
}

void TORN_AI8_ChannelForm::ShowResult(float value) { ResultLbl->setText(Q(FormatFloat(FResultFormat, value))); }

void TORN_AI8_ChannelForm::ShowFilter()
{
    TimeResponseLb->setText(QString::number(FChannel->TimeResponse));
    ADCLb->setText(Q(FormatFloat("0.0", FChannel->FilterFrequency)));
}

void TORN_AI8_ChannelForm::ShowPolynomialState()
{
    const bool on = (FChannel->ChannelFlags & 1u) != 0;
    UserLbControl->setText(on ? QStringLiteral("1") : QStringLiteral("0"));
    UserInd->setVisible(on);
}

void TORN_AI8_ChannelForm::UpdateLabels()
{
    if (!FChannel)
        return;
    // In emulation the emulated input is a physical quantity; a real module shows its code
    // until the channel is normalized.
    if (FDm.EmulatorActive || FChannel->NormalizingStatus)
        FResultUnit = FRange.Unit;
    else
        FResultUnit = Texts().Code;
    ResultUnitLb->setText(Q(FResultUnit));
    ParamLb->setText(Q(FRange.LongName));
    RangeLb->setText(Q(FRange.Name));
}

void TORN_AI8_ChannelForm::SetRunning(bool on)
{
    const TAi8ChannelTexts& t = Texts();
    FRunning = on;
    if (on) {
        ResultBtn->setText(Q(t.Stop));
        SetButtonColour(ResultBtn, QColor(255, 0, 0));
        if (FProcessTimer == 0)
            FProcessTimer = FDm.Timers().AddTimer(ProcessMs, true, [this] { ProcessTimerTimer(); });
    } else {
        ResultBtn->setText(Q(t.Start));
        SetButtonColour(ResultBtn, QColor(0, 128, 0));
        StopTimers();
        WorkingIndicator->setVisible(false);
    }
    // No setting changes while measuring.
    for (QPushButton* button : {SelectInputBtn, ADCAverageBtn, UserPolynomBtn, AlgBtn, LedIndicatorBtn})
        button->setEnabled(!on);
}

void TORN_AI8_ChannelForm::StopTimers()
{
    if (FProcessTimer != 0)
        FDm.Timers().RemoveTimer(FProcessTimer);
    FProcessTimer = 0;
    if (FBlinkTimer != 0)
        FDm.Timers().RemoveTimer(FBlinkTimer);
    FBlinkTimer = 0;
}

void TORN_AI8_ChannelForm::ResultBtnClick()
{
    if (!FChannel)
        return;
    SetRunning(!FRunning);
}

void TORN_AI8_ChannelForm::ProcessTimerTimer()
{
    // A tick while the previous poll (or any other exchange) still waits is skipped, not queued.
    if (!FChannel || !FRunning || FPolling || FDm.Pump().ExchangeRunning())
        return;
    if (FDm.LineDown()) {
        // Nothing reaches the module until the line is back: no request goes out, and the status
        // line says why the values stand still.
        SetRunning(false);
        ShowFailure(FDm.LineStoppedText());
        return;
    }
    FPolling = true;
    float temperature = 0;
    FChannel->ReadMeasuredFloat(temperature);
    std::string failure;
    if (FModule->ExchangeOk)
        ShowTemperature(temperature);
    else
        failure = FDm.Explain("Temperature reading error!");
    float value = 0;
    // A failed read leaves the previous value on screen, and the status line says why.
    if (FChannel->ReadResultFloat(value))
        ShowResult(value);
    else
        failure = FDm.Explain("Result reading error!");
    ShowFailure(failure);
    FPolling = false;
    if (!FRunning)
        return;
    WorkingIndicator->setVisible(true);
    if (FBlinkTimer != 0)
        FDm.Timers().RemoveTimer(FBlinkTimer);
    FBlinkTimer = FDm.Timers().AddTimer(BlinkMs, false, [this] {
        FBlinkTimer = 0;
        WorkingIndicator->setVisible(false);
    });
}

void TORN_AI8_ChannelForm::SelectInputBtnClick()
{
    if (!FChannel || FRunning)
        return;
    const uint16_t kept = FChannel->CurrentRange;
    if (!FRangeDialog->Execute(FChannel->RangeList(), true, FChannel->CurrentRange) || FRangeDialog->RangeCode() < 0)
        return;
    FChannel->CurrentRange = static_cast<uint16_t>(FRangeDialog->RangeCode());
    const std::string failure =
        Guarded([&] { return FChannel->WriteParameters(SelRange); }, "Current range recording error!");
    if (!failure.empty()) {
        FChannel->CurrentRange = kept;
        ShowMessage(Q(FDm.Explain(failure)));
        return;
    }
    FResultFormat = FChannel->DisplayFormat();
    FDm.PrTbl().CopyRec(FChannel->CurrentRange, FRange);
    UpdateLabels();
}

void TORN_AI8_ChannelForm::ADCAverageBtnClick()
{
    if (!FChannel || FRunning)
        return;
    const float keptFrequency = FChannel->FilterFrequency;
    const uint16_t keptResponse = FChannel->TimeResponse;
    if (!FFilterDialog->Execute(FChannel->TimeResponse, FChannel->FilterFrequency, FDeviceType))
        return;
    FChannel->FilterFrequency = FFilterDialog->Frequency();
    FChannel->TimeResponse = static_cast<uint16_t>(FFilterDialog->ResponseTime());
    std::string failure =
        Guarded([&] { return FChannel->WriteParameters(SelFilter); }, "Filter frequency recording error!");
    if (failure.empty())
        failure = Guarded([&] { return FChannel->WriteParameters(SelTimeResponse); }, "Time response recording error!");
    if (!failure.empty()) {
        FChannel->FilterFrequency = keptFrequency;
        FChannel->TimeResponse = keptResponse;
        ShowMessage(Q(FDm.Explain(failure)));
        return;
    }
    ShowFilter();
}

void TORN_AI8_ChannelForm::LedIndicatorBtnClick()
{
    if (!FChannel || FRunning)
        return;
    const float keptLower = FChannel->LedLowerLevel;
    const float keptUpper = FChannel->LedUpperLevel;
    if (!FLedDialog->Execute(FChannel->LedUpperLevel, FChannel->LedLowerLevel))
        return;
    FChannel->LedLowerLevel = FLedDialog->Lower();
    FChannel->LedUpperLevel = FLedDialog->Upper();
    const std::string failure =
        Guarded([&] { return FChannel->WriteParameters(SelLed); }, "Led indication levels recording error!");
    if (!failure.empty()) {
        FChannel->LedLowerLevel = keptLower;
        FChannel->LedUpperLevel = keptUpper;
        ShowMessage(Q(FDm.Explain(failure)));
    }
}

void TORN_AI8_ChannelForm::UserPolynomBtnClick()
{
    if (!FChannel || FRunning)
        return;
    const std::array<float, 3> kept = FChannel->UserPolynomial;
    if (!FPolynomialDialog->Execute(*FChannel))
        return;
    FChannel->UserPolynomial = {FPolynomialDialog->A(), FPolynomialDialog->B(), FPolynomialDialog->C()};
    const std::string failure =
        Guarded([&] { return FChannel->WriteParameters(SelPolynomial); }, "User polynomial recording error!");
    if (!failure.empty()) {
        FChannel->UserPolynomial = kept;
        ShowMessage(Q(FDm.Explain(failure)));
    }
}

void TORN_AI8_ChannelForm::AlgBtnClick()
{
    if (!FChannel || FRunning)
        return;
    TBusyCursor busy;
    const uint32_t kept = FChannel->ChannelFlags;
    FChannel->ChannelFlags = kept ^ 1u;
    // The labels show what the module holds afterwards, so failures are not reported; a refused
    // write must not leave the toggled bit in the cache should the read-back fail as well.
    if (!Guarded([&] { return FChannel->WriteParameters(SelFlags); }, "Channel's flags recording error!").empty())
        FChannel->ChannelFlags = kept;
    Guarded([&] { return FChannel->ReadParameters(SelFlags); }, "Channel's flags reading error!");
    ShowPolynomialState();
}

void TORN_AI8_ChannelForm::GeneratorBtnClick()
{
    if (!FDm.EmulatorActive) {
        ShowMessage(Q(Texts().GeneratorOnlyInEmulation));
        return;
    }
    if (!GeneratorWindow || !GeneratorWindow())
        ShowMessage(Q(MainUnitLanguage().Current().NotAvailable));
}

void TORN_AI8_ChannelForm::CloseBtnClick() { done(QDialog::Rejected); }

void TORN_AI8_ChannelForm::done(int result)
{
    if (FRunning) {
        ResultBtnClick();
        return;
    }
    for (QPushButton* button : {SelectInputBtn, ADCAverageBtn, UserPolynomBtn, AlgBtn, LedIndicatorBtn})
        button->setEnabled(true);
    SetRunning(false);
    QDialog::done(result);
}

}  // namespace zevo
