#pragma once
#include <array>
#include <cstdint>
#include <functional>

#include <QDialog>

#include "localization/language_set.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QWidget;

namespace zevo {

class TPrTbl;
class TRangeList;
class TSimpleChannel;

// The four small dialogs of the analog input window. Each shows its values, checks what was typed
// and returns the new values on Apply; the window writes them to the module.

// "Select range": the measured quantity, then one of the channel's ranges of that quantity, and
// (behind "+") the range's limits as the channel's list keeps them.
class TAiSimpleInputParam final : public QDialog {
    Q_OBJECT

public:
    TAiSimpleInputParam(const TPrTbl& ranges, QWidget* parent = nullptr);

    // Prepare + exec; true on Apply, the chosen code in RangeCode().
    bool Execute(TRangeList& list, bool thermoresistanceAllowed, int currentCode);
    void Prepare(TRangeList& list, bool thermoresistanceAllowed, int currentCode);
    int RangeCode() const;

    QComboBox* ParamBox = nullptr;
    QComboBox* RangeBox = nullptr;
    QLineEdit* MinEdit = nullptr;
    QLineEdit* MaxEdit = nullptr;
    QPushButton* LimitsBtn = nullptr;
    QWidget* LimitsPanel = nullptr;
    QPushButton* ApplyBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

public slots:
    void UpdateLanguage();
    void ParamBoxChange();
    void RangeBoxChange();
    void LimitsBtnClick();
    void ApplyBtnClick();

private:
    void FillRanges(int selectCode);

    const TPrTbl& FRanges;
    TRangeList* FList = nullptr;
    bool FFilling = false;
    QLabel* FParamLb = nullptr;
    QLabel* FRangeLb = nullptr;
    QLabel* FMinLb = nullptr;
    QLabel* FMaxLb = nullptr;
    TLanguageSubscription FLanguageSubscription;
};

// Filter frequency (0.5 to 50 Hz in steps of 0.5; 0 is off) and response time (0 to 254 ms).
class TaiSimpleAdcAverage final : public QDialog {
    Q_OBJECT

public:
    explicit TaiSimpleAdcAverage(QWidget* parent = nullptr);

    // deviceType: the ADC clock is shown only for type 0 modules.
    bool Execute(int responseTime, float frequency, uint16_t deviceType);
    void Prepare(int responseTime, float frequency, uint16_t deviceType);
    float Frequency() const;
    int ResponseTime() const;

    QWidget* AdcPanel = nullptr;
    QLabel* AdcIndicator = nullptr;
    QSlider* FrequencySlider = nullptr;
    QLineEdit* FrequencyEdit = nullptr;
    QSlider* ResponseSlider = nullptr;
    QLabel* ResponseValue = nullptr;
    QPushButton* ApplyBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

public slots:
    void UpdateLanguage();
    void FrequencySliderChange();

private:
    QLabel* FAdcLb = nullptr;
    QLabel* FFrequencyLb = nullptr;
    QLabel* FResponseLb = nullptr;
    TLanguageSubscription FLanguageSubscription;
};

// The levels between which the channel's LED shows "normal".
class TaiSimpleLedLimit final : public QDialog {
    Q_OBJECT

public:
    explicit TaiSimpleLedLimit(QWidget* parent = nullptr);

    bool Execute(float upper, float lower);
    void Prepare(float upper, float lower);
    float Lower() const { return FLower; }
    float Upper() const { return FUpper; }

    std::function<void(const QString& text)> ShowMessage;

    QLineEdit* MinEdit = nullptr;
    QLineEdit* MaxEdit = nullptr;
    QPushButton* ApplyBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

public slots:
    void UpdateLanguage();
    void ApplyBtnClick();

private:
    float FLower = 0;
    float FUpper = 0;
    QLabel* FMinLb = nullptr;
    QLabel* FMaxLb = nullptr;
    TLanguageSubscription FLanguageSubscription;
};

// The coefficients A, B, C of the user polynomial A*x^2 + B*x + C, typed or calibrated from three
// readings of the channel and the values wanted for them.
class TaiSimpleUserPolynom final : public QDialog {
    Q_OBJECT

public:
    static constexpr int PointCount = 3;

    explicit TaiSimpleUserPolynom(QWidget* parent = nullptr);

    bool Execute(TSimpleChannel& channel);
    void Prepare(TSimpleChannel& channel);
    float A() const { return FCoefficients[0]; }
    float B() const { return FCoefficients[1]; }
    float C() const { return FCoefficients[2]; }
    // Calibration is possible (user polynomial off, float values).
    bool CalibrationAllowed() const;

    std::function<void(const QString& text)> ShowMessage;

    QLineEdit* AEdit = nullptr;
    QLineEdit* BEdit = nullptr;
    QLineEdit* CEdit = nullptr;
    QCheckBox* CalibrationBox = nullptr;
    QWidget* CalibrationPanel = nullptr;
    QLabel* LockLb = nullptr;
    std::array<QLineEdit*, PointCount> RawEdit{};
    std::array<QLineEdit*, PointCount> WantedEdit{};
    std::array<QPushButton*, PointCount> PointBtn{};
    QPushButton* ApplyBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

public slots:
    void UpdateLanguage();
    void CalibrationBoxClick();
    // Reads the channel's result into the raw value of the point.
    void PointBtnClick(int point);
    // Once all six values are there: the coefficients of the quadratic through the three points.
    void Calculate();
    void ApplyBtnClick();

private:
    TSimpleChannel* FChannel = nullptr;
    std::array<float, 3> FCoefficients{};
    std::array<QLabel*, 3> FCoefficientLb{};
    std::array<QLabel*, PointCount> FPointLb{};
    TLanguageSubscription FLanguageSubscription;
};

}  // namespace zevo
