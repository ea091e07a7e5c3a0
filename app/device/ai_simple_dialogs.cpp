#include "app/device/ai_simple_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QVBoxLayout>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "devices/pr_tbl.h"
#include "devices/range_catalogue.h"
#include "devices/simple_channel.h"
#include "devices/user_polynomial.h"
#include "helper/helper.h"
#include "helper/number_format.h"
#include "localization/ai8_channel_language.h"

namespace zevo {

namespace {

const TAi8ChannelTexts& Texts() { return Ai8ChannelLanguage().Current(); }
QString Q(const std::string& text) { return QString::fromStdString(text); }

// Typed numbers use '.' as the decimal point whatever the locale; false for anything else.
bool ParseNumber(const QString& text, double& value)
{
    try {
        value = TextToFloatStrict(text.toStdString());
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// A value that fits a float (a module keeps singles); false for text and for overflow.
bool ParseSingle(const QString& text, float& value)
{
    double d = 0;
    if (!ParseNumber(text, d) || !std::isfinite(static_cast<float>(d)))
        return false;
    value = static_cast<float>(d);
    return true;
}

void DefaultMessage(QWidget* parent, const QString& text)
{
    QMessageBox::information(parent, parent->windowTitle(), text);
}

std::pair<QPushButton*, QPushButton*> AddApplyCancel(QDialog* dialog, QBoxLayout* layout)
{
    auto* row = new QHBoxLayout();
    row->addStretch();
    auto* apply = new QPushButton(dialog);
    apply->setObjectName(QStringLiteral("ApplyBtn"));
    apply->setDefault(true);
    auto* cancel = new QPushButton(dialog);
    cancel->setObjectName(QStringLiteral("CancelBtn"));
    cancel->setAutoDefault(false);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    row->addWidget(apply);
    row->addWidget(cancel);
    layout->addLayout(row);
    return {apply, cancel};
}

// The quantities that need a thermoresistance input, in every language the catalogue has.
bool IsThermoresistance(const std::string& quantity)
{
    constexpr int16_t twoWire = 112;   // TSM 50
    constexpr int16_t fourWire = 624;  // TSM 50 - 4x
    for (TLanguageId language : {TLanguageId{9}, TLanguageId{34}})
        for (int16_t code : {twoWire, fourWire})
            if (quantity == RangeKindName(code, language))
                return true;
    return false;
}

}  // namespace

// --- range dialog ---------------------------------------------------------------------------

TAiSimpleInputParam::TAiSimpleInputParam(const TPrTbl& ranges, QWidget* parent) : QDialog(parent), FRanges(ranges)
{
    // Modal to its own window only (the traffic window stays usable).
    setWindowModality(Qt::WindowModal);
    setObjectName(QStringLiteral("AiSimpleInputParam"));
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout();
    FParamLb = new QLabel(this);
    FRangeLb = new QLabel(this);
    ParamBox = new QComboBox(this);
    ParamBox->setObjectName(QStringLiteral("ParamBox"));
    RangeBox = new QComboBox(this);
    RangeBox->setObjectName(QStringLiteral("RangeBox"));
    RangeBox->setMinimumWidth(260);
    LimitsBtn = new QPushButton(QStringLiteral("+"), this);
    LimitsBtn->setObjectName(QStringLiteral("LimitsBtn"));
    LimitsBtn->setAutoDefault(false);
    LimitsBtn->setFixedWidth(28);
    grid->addWidget(FParamLb, 0, 0);
    grid->addWidget(ParamBox, 0, 1);
    grid->addWidget(FRangeLb, 1, 0);
    grid->addWidget(RangeBox, 1, 1);
    grid->addWidget(LimitsBtn, 1, 2);
    grid->setColumnStretch(1, 1);
    layout->addLayout(grid);

    LimitsPanel = new QWidget(this);
    auto* limits = new QHBoxLayout(LimitsPanel);
    limits->setContentsMargins(0, 0, 0, 0);
    FMinLb = new QLabel(this);
    FMaxLb = new QLabel(this);
    MinEdit = new QLineEdit(this);
    MinEdit->setObjectName(QStringLiteral("MinEdit"));
    MaxEdit = new QLineEdit(this);
    MaxEdit->setObjectName(QStringLiteral("MaxEdit"));
    limits->addWidget(FMinLb);
    limits->addWidget(MinEdit);
    limits->addWidget(FMaxLb);
    limits->addWidget(MaxEdit);
    LimitsPanel->setVisible(false);
    layout->addWidget(LimitsPanel);
    layout->addStretch();
    std::tie(ApplyBtn, CancelBtn) = AddApplyCancel(this, layout);
    connect(ApplyBtn, &QPushButton::clicked, this, &TAiSimpleInputParam::ApplyBtnClick);
    connect(ParamBox, &QComboBox::currentIndexChanged, this, &TAiSimpleInputParam::ParamBoxChange);
    connect(RangeBox, &QComboBox::currentIndexChanged, this, &TAiSimpleInputParam::RangeBoxChange);
    connect(LimitsBtn, &QPushButton::clicked, this, &TAiSimpleInputParam::LimitsBtnClick);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    FLanguageSubscription = AppLanguage().Subscribe([this] { UpdateLanguage(); });
    UpdateLanguage();
}

void TAiSimpleInputParam::UpdateLanguage()
{
    const TAi8ChannelTexts& t = Texts();
    setWindowTitle(Q(t.SelectRange));
    FParamLb->setText(Q(t.InputParameter));
    FRangeLb->setText(Q(t.Range));
    FMinLb->setText(Q(t.Min));
    FMaxLb->setText(Q(t.Max));
    ApplyBtn->setText(Q(t.Apply));
    CancelBtn->setText(Q(t.Cancel));
}

bool TAiSimpleInputParam::Execute(TRangeList& list, bool thermoresistanceAllowed, int currentCode)
{
    Prepare(list, thermoresistanceAllowed, currentCode);
    return exec() == QDialog::Accepted;
}

void TAiSimpleInputParam::Prepare(TRangeList& list, bool thermoresistanceAllowed, int currentCode)
{
    FList = &list;
    FFilling = true;
    ParamBox->clear();
    for (int i = 0; i < list.Count(); ++i) {
        const std::string name = FRanges.LongNameByCode(list.Items(i)->RangeCode);
        if (name.empty() || ParamBox->findText(Q(name)) >= 0)
            continue;
        if (!thermoresistanceAllowed && IsThermoresistance(name))
            continue;
        ParamBox->addItem(Q(name));
    }
    ParamBox->setCurrentIndex(ParamBox->findText(Q(FRanges.LongNameByCode(currentCode))));
    FFilling = false;
    FillRanges(currentCode);
}

void TAiSimpleInputParam::FillRanges(int selectCode)
{
    FFilling = true;
    RangeBox->clear();
    const QString quantity = ParamBox->currentText();
    if (FList)
        for (int i = 0; i < FList->Count(); ++i) {
            const int code = FList->Items(i)->RangeCode;
            if (ParamBox->currentIndex() < 0 || Q(FRanges.LongNameByCode(code)) != quantity)
                continue;
            if (RangeBox->findData(code) >= 0)
                continue;
            RangeBox->addItem(Q("[0x" + IntToHex(static_cast<uint64_t>(static_cast<uint16_t>(code)), 4) + "]  " +
                                FRanges.NameByCode(code)),
                              code);
        }
    const int selected = RangeBox->findData(selectCode);
    RangeBox->setCurrentIndex(selected >= 0 ? selected : (RangeBox->count() > 0 ? 0 : -1));
    FFilling = false;
    RangeBoxChange();
}

void TAiSimpleInputParam::ParamBoxChange()
{
    if (FFilling)
        return;
    FillRanges(-1);
}

void TAiSimpleInputParam::RangeBoxChange()
{
    if (FFilling)
        return;
    MinEdit->clear();
    MaxEdit->clear();
    const TRangeRec* range = FList ? FList->RecordOfCode(static_cast<int16_t>(RangeCode())) : nullptr;
    if (RangeBox->currentIndex() < 0 || !range || range->LowerLimit == range->UpperLimit)
        return;
    MinEdit->setText(Q(FormatFloat("0.000", range->LowerLimit)));
    MaxEdit->setText(Q(FormatFloat("0.000", range->UpperLimit)));
}

void TAiSimpleInputParam::LimitsBtnClick()
{
    const bool show = LimitsPanel->isHidden();
    LimitsPanel->setVisible(show);
    LimitsBtn->setText(show ? QStringLiteral("-") : QStringLiteral("+"));
}

int TAiSimpleInputParam::RangeCode() const
{
    return RangeBox->currentIndex() >= 0 ? RangeBox->currentData().toInt() : -1;
}

void TAiSimpleInputParam::ApplyBtnClick()
{
    if (RangeBox->currentIndex() >= 0 && FList)
        if (TRangeRec* range = FList->RecordOfCode(static_cast<int16_t>(RangeCode()))) {
            // A limit that does not convert stays what it was.
            float value = 0;
            if (ParseSingle(MinEdit->text(), value))
                range->LowerLimit = value;
            if (ParseSingle(MaxEdit->text(), value))
                range->UpperLimit = value;
        }
    accept();
}

// --- filter dialog --------------------------------------------------------------------------

TaiSimpleAdcAverage::TaiSimpleAdcAverage(QWidget* parent) : QDialog(parent)
{
    // Modal to its own window only (the traffic window stays usable).
    setWindowModality(Qt::WindowModal);
    setObjectName(QStringLiteral("aiSimpleAdcAverage"));
    auto* layout = new QVBoxLayout(this);

    AdcPanel = new QWidget(this);
    auto* adc = new QHBoxLayout(AdcPanel);
    adc->setContentsMargins(0, 0, 0, 0);
    FAdcLb = new QLabel(this);
    AdcIndicator = new QLabel(this);
    AdcIndicator->setObjectName(QStringLiteral("AdcIndicator"));
    AdcIndicator->setAlignment(Qt::AlignCenter);
    AdcIndicator->setMinimumWidth(60);
    AdcIndicator->setAutoFillBackground(true);
    adc->addWidget(FAdcLb);
    adc->addWidget(AdcIndicator);
    adc->addStretch();
    layout->addWidget(AdcPanel);

    FFrequencyLb = new QLabel(this);
    layout->addWidget(FFrequencyLb);
    auto* frequency = new QHBoxLayout();
    FrequencySlider = new QSlider(Qt::Horizontal, this);
    FrequencySlider->setObjectName(QStringLiteral("FrequencySlider"));
    FrequencySlider->setRange(0, 100);
    FrequencyEdit = new QLineEdit(this);
    FrequencyEdit->setObjectName(QStringLiteral("FrequencyEdit"));
    FrequencyEdit->setReadOnly(true);
    FrequencyEdit->setFixedWidth(60);
    frequency->addWidget(FrequencySlider, 1);
    frequency->addWidget(FrequencyEdit);
    layout->addLayout(frequency);

    FResponseLb = new QLabel(this);
    layout->addWidget(FResponseLb);
    auto* response = new QHBoxLayout();
    ResponseSlider = new QSlider(Qt::Horizontal, this);
    ResponseSlider->setObjectName(QStringLiteral("ResponseSlider"));
    ResponseSlider->setRange(0, 254);
    ResponseValue = new QLabel(this);
    ResponseValue->setFixedWidth(60);
    ResponseValue->setAlignment(Qt::AlignCenter);
    response->addWidget(ResponseSlider, 1);
    response->addWidget(ResponseValue);
    layout->addLayout(response);
    std::tie(ApplyBtn, CancelBtn) = AddApplyCancel(this, layout);
    connect(ApplyBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(FrequencySlider, &QSlider::valueChanged, this, &TaiSimpleAdcAverage::FrequencySliderChange);
    connect(ResponseSlider, &QSlider::valueChanged, this,
            [this](int value) { ResponseValue->setText(QString::number(value)); });
    resize(380, 0);
    FLanguageSubscription = AppLanguage().Subscribe([this] { UpdateLanguage(); });
    UpdateLanguage();
}

void TaiSimpleAdcAverage::UpdateLanguage()
{
    const TAi8ChannelTexts& t = Texts();
    setWindowTitle(Q(t.FilterFrequency));
    FAdcLb->setText(Q(t.ADCFrequency));
    FFrequencyLb->setText(Q(t.FilterFrequencyRange));
    FResponseLb->setText(Q(t.ResponceTimeMs));
    ApplyBtn->setText(Q(t.Apply));
    CancelBtn->setText(Q(t.Cancel));
    FrequencySliderChange();
}

bool TaiSimpleAdcAverage::Execute(int responseTime, float frequency, uint16_t deviceType)
{
    Prepare(responseTime, frequency, deviceType);
    return exec() == QDialog::Accepted;
}

void TaiSimpleAdcAverage::Prepare(int responseTime, float frequency, uint16_t deviceType)
{
    AdcPanel->setVisible(deviceType == 0);
    float f = std::isnan(frequency) ? 0.0f : frequency;
    f = std::clamp(f, 0.0f, 50.0f);
    FrequencySlider->setValue(static_cast<int>(std::lround(f / 0.5f)));
    ResponseSlider->setValue(responseTime);
    ResponseValue->setText(QString::number(ResponseSlider->value()));
    FrequencySliderChange();
}

void TaiSimpleAdcAverage::FrequencySliderChange()
{
    const float f = Frequency();
    QPalette palette = AdcIndicator->palette();
    if (f >= 0.5f) {
        FrequencyEdit->setText(Q(FormatFloat("0.0", f)));
        AdcIndicator->setText(QStringLiteral("100"));
        palette.setColor(QPalette::Window, Qt::white);
        palette.setColor(QPalette::WindowText, Qt::black);
    } else {
        FrequencyEdit->setText(Q(Texts().FilterOff));
        AdcIndicator->setText(QStringLiteral("1000"));
        palette.setColor(QPalette::Window, Qt::red);
        palette.setColor(QPalette::WindowText, Qt::white);
    }
    AdcIndicator->setPalette(palette);
}

float TaiSimpleAdcAverage::Frequency() const { return static_cast<float>(FrequencySlider->value()) * 0.5f; }

int TaiSimpleAdcAverage::ResponseTime() const { return ResponseSlider->value(); }

// --- LED dialog -----------------------------------------------------------------------------

TaiSimpleLedLimit::TaiSimpleLedLimit(QWidget* parent) : QDialog(parent)
{
    // Modal to its own window only (the traffic window stays usable).
    setWindowModality(Qt::WindowModal);
    setObjectName(QStringLiteral("aiSimpleLedLimit"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout();
    FMinLb = new QLabel(this);
    FMaxLb = new QLabel(this);
    MinEdit = new QLineEdit(this);
    MinEdit->setObjectName(QStringLiteral("MinEdit"));
    MaxEdit = new QLineEdit(this);
    MaxEdit->setObjectName(QStringLiteral("MaxEdit"));
    form->addRow(FMinLb, MinEdit);
    form->addRow(FMaxLb, MaxEdit);
    layout->addLayout(form);
    std::tie(ApplyBtn, CancelBtn) = AddApplyCancel(this, layout);
    connect(ApplyBtn, &QPushButton::clicked, this, &TaiSimpleLedLimit::ApplyBtnClick);
    ShowMessage = [this](const QString& text) { DefaultMessage(this, text); };
    resize(280, 0);
    FLanguageSubscription = AppLanguage().Subscribe([this] { UpdateLanguage(); });
    UpdateLanguage();
}

void TaiSimpleLedLimit::UpdateLanguage()
{
    const TAi8ChannelTexts& t = Texts();
    setWindowTitle(Q(t.LedLimits));
    FMinLb->setText(Q(t.Min));
    FMaxLb->setText(Q(t.Max));
    ApplyBtn->setText(Q(t.Apply));
    CancelBtn->setText(Q(t.Cancel));
}

bool TaiSimpleLedLimit::Execute(float upper, float lower)
{
    Prepare(upper, lower);
    return exec() == QDialog::Accepted;
}

void TaiSimpleLedLimit::Prepare(float upper, float lower)
{
    FLower = lower;
    FUpper = upper;
    MinEdit->setText(Q(FormatFloat("0.00000", lower)));
    MaxEdit->setText(Q(FormatFloat("0.00000", upper)));
}

void TaiSimpleLedLimit::ApplyBtnClick()
{
    const TAi8ChannelTexts& t = Texts();
    float lower = 0;
    float upper = 0;
    if (!ParseSingle(MinEdit->text(), lower)) {
        ShowMessage(Q(t.InvalidMinimum));
        MinEdit->setFocus();
        return;
    }
    if (!ParseSingle(MaxEdit->text(), upper)) {
        ShowMessage(Q(t.InvalidMaximum));
        MaxEdit->setFocus();
        return;
    }
    if (upper < lower) {
        ShowMessage(Q(t.MaximumBelowMinimum));
        return;
    }
    FLower = lower;
    FUpper = upper;
    accept();
}

// --- polynomial dialog ----------------------------------------------------------------------

TaiSimpleUserPolynom::TaiSimpleUserPolynom(QWidget* parent) : QDialog(parent)
{
    // Modal to its own window only (the traffic window stays usable).
    setWindowModality(Qt::WindowModal);
    setObjectName(QStringLiteral("aiSimpleUserPolynom"));
    auto* layout = new QVBoxLayout(this);
    auto* coefficients = new QGridLayout();
    const char* names[] = {"AEdit", "BEdit", "CEdit"};
    const char* captions[] = {"A", "B", "C"};
    std::array<QLineEdit**, 3> edits = {&AEdit, &BEdit, &CEdit};
    for (int i = 0; i < 3; ++i) {
        FCoefficientLb[static_cast<size_t>(i)] = new QLabel(QString::fromLatin1(captions[i]), this);
        *edits[static_cast<size_t>(i)] = new QLineEdit(this);
        (*edits[static_cast<size_t>(i)])->setObjectName(QString::fromLatin1(names[i]));
        coefficients->addWidget(FCoefficientLb[static_cast<size_t>(i)], i, 0);
        coefficients->addWidget(*edits[static_cast<size_t>(i)], i, 1);
    }
    layout->addLayout(coefficients);

    auto* calibration = new QHBoxLayout();
    CalibrationBox = new QCheckBox(this);
    CalibrationBox->setObjectName(QStringLiteral("CalibrationBox"));
    LockLb = new QLabel(this);
    LockLb->setObjectName(QStringLiteral("LockLb"));
    LockLb->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(16, 16));
    calibration->addWidget(CalibrationBox);
    calibration->addWidget(LockLb);
    calibration->addStretch();
    layout->addLayout(calibration);

    CalibrationPanel = new QWidget(this);
    CalibrationPanel->setObjectName(QStringLiteral("CalibrationPanel"));
    auto* points = new QGridLayout(CalibrationPanel);
    points->setContentsMargins(0, 0, 0, 0);
    points->addWidget(new QLabel(QStringLiteral("r"), this), 0, 1, Qt::AlignHCenter);
    points->addWidget(new QLabel(QStringLiteral("m"), this), 0, 3, Qt::AlignHCenter);
    for (int i = 0; i < PointCount; ++i) {
        const auto p = static_cast<size_t>(i);
        FPointLb[p] = new QLabel(QString::number(i + 1), this);
        RawEdit[p] = new QLineEdit(this);
        RawEdit[p]->setObjectName(QStringLiteral("RawEdit%1").arg(i + 1));
        PointBtn[p] = new QPushButton(this);
        PointBtn[p]->setObjectName(QStringLiteral("PointBtn%1").arg(i + 1));
        PointBtn[p]->setAutoDefault(false);
        WantedEdit[p] = new QLineEdit(this);
        WantedEdit[p]->setObjectName(QStringLiteral("WantedEdit%1").arg(i + 1));
        points->addWidget(FPointLb[p], i + 1, 0);
        points->addWidget(RawEdit[p], i + 1, 1);
        points->addWidget(PointBtn[p], i + 1, 2);
        points->addWidget(WantedEdit[p], i + 1, 3);
        connect(PointBtn[p], &QPushButton::clicked, this, [this, i] { PointBtnClick(i); });
        connect(RawEdit[p], &QLineEdit::editingFinished, this, &TaiSimpleUserPolynom::Calculate);
        connect(WantedEdit[p], &QLineEdit::editingFinished, this, &TaiSimpleUserPolynom::Calculate);
    }
    CalibrationPanel->setVisible(false);
    layout->addWidget(CalibrationPanel);
    layout->addStretch();
    std::tie(ApplyBtn, CancelBtn) = AddApplyCancel(this, layout);
    // Enter in a point's field converts it; it must not close the dialog.
    ApplyBtn->setDefault(false);
    ApplyBtn->setAutoDefault(false);
    connect(ApplyBtn, &QPushButton::clicked, this, &TaiSimpleUserPolynom::ApplyBtnClick);
    connect(CalibrationBox, &QCheckBox::toggled, this, &TaiSimpleUserPolynom::CalibrationBoxClick);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    ShowMessage = [this](const QString& text) { DefaultMessage(this, text); };
    FLanguageSubscription = AppLanguage().Subscribe([this] { UpdateLanguage(); });
    UpdateLanguage();
}

void TaiSimpleUserPolynom::UpdateLanguage()
{
    const TAi8ChannelTexts& t = Texts();
    setWindowTitle(Q(t.UserPolynomialTitle));
    CalibrationBox->setText(Q(t.CalibrationOfPolynomial));
    LockLb->setToolTip(Q(t.PolynomialMustBeOff));
    for (QPushButton* button : PointBtn)
        button->setText(Q(t.Read));
    ApplyBtn->setText(Q(t.Apply));
    CancelBtn->setText(Q(t.Cancel));
}

bool TaiSimpleUserPolynom::Execute(TSimpleChannel& channel)
{
    Prepare(channel);
    return exec() == QDialog::Accepted;
}

bool TaiSimpleUserPolynom::CalibrationAllowed() const { return FChannel && (FChannel->ChannelFlags & 0x0D) == 0; }

void TaiSimpleUserPolynom::Prepare(TSimpleChannel& channel)
{
    FChannel = &channel;
    FCoefficients = channel.UserPolynomial;
    AEdit->setText(Q(FormatFloat("0.0000000", channel.UserPolynomial[0])));
    BEdit->setText(Q(FormatFloat("0.0000000", channel.UserPolynomial[1])));
    CEdit->setText(Q(FormatFloat("0.0000000", channel.UserPolynomial[2])));
    for (int i = 0; i < PointCount; ++i) {
        RawEdit[static_cast<size_t>(i)]->clear();
        WantedEdit[static_cast<size_t>(i)]->clear();
    }
    // The readings must be the raw float values: with the polynomial on, or integer values, they
    // would already be converted.
    const bool allowed = CalibrationAllowed();
    CalibrationBox->setEnabled(allowed);
    LockLb->setVisible(!allowed);
    CalibrationBox->setChecked(false);
    CalibrationPanel->setVisible(false);
}

void TaiSimpleUserPolynom::CalibrationBoxClick()
{
    CalibrationPanel->setVisible(CalibrationBox->isChecked() && CalibrationAllowed());
}

void TaiSimpleUserPolynom::PointBtnClick(int point)
{
    if (!FChannel || point < 0 || point >= PointCount)
        return;
    float value = 0;
    FChannel->ReadResultFloat(value);
    if (!FChannel->Owner().ExchangeOk) {
        ShowMessage(Q(Texts().DataReadingError));
        return;
    }
    RawEdit[static_cast<size_t>(point)]->setText(Q(FormatFloat("0.0000000", value)));
    Calculate();
}

void TaiSimpleUserPolynom::Calculate()
{
    std::array<double, 3> raw{};
    std::array<double, 3> wanted{};
    for (size_t i = 0; i < PointCount; ++i)
        if (!ParseNumber(RawEdit[i]->text(), raw[i]) || !ParseNumber(WantedEdit[i]->text(), wanted[i]))
            return;
    const std::optional<TUserPolynomial> p = SolveUserPolynomial(raw, wanted);
    if (!p) {
        ShowMessage(Q(Texts().IncorrectRawPoints));
        return;
    }
    AEdit->setText(Q(FormatFloat("0.0000000", p->A)));
    BEdit->setText(Q(FormatFloat("0.0000000", p->B)));
    CEdit->setText(Q(FormatFloat("0.0000000", p->C)));
}

void TaiSimpleUserPolynom::ApplyBtnClick()
{
    const std::array<QLineEdit*, 3> edits = {AEdit, BEdit, CEdit};
    const char* names[] = {" A", " B", " C"};
    std::array<float, 3> values{};
    for (size_t i = 0; i < 3; ++i)
        if (!ParseSingle(edits[i]->text(), values[i])) {
            ShowMessage(Q(Texts().IncorrectCoefficient + names[i]));
            edits[i]->setFocus();
            return;
        }
    FCoefficients = values;
    accept();
}

}  // namespace zevo
