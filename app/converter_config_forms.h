#pragma once
#include <QDialog>

#include "localization/language_set.h"
#include "registry/converter_codes.h"

class QComboBox;
class QLabel;
class QPushButton;

namespace zevo {

class TAccessPoint;

// A converter's speed configurator: a rate list whose entries carry the converter's code byte, and
// Apply, which sends that byte through the serial access point. The window stays open after Apply
// so that several converters on the line can be set in turn; Esc closes it.
class TConverterConfigDialog : public QDialog {
    Q_OBJECT

public:
    TConverterConfigDialog(TConverterKind kind, TAccessPoint& accessPoint, QWidget* parent = nullptr);
    ~TConverterConfigDialog() override;

    TConverterKind Kind() const { return FKind; }
    // The code byte of the chosen entry.
    uint8_t SelectedCode() const;

    QLabel* RateLabel = nullptr;
    QComboBox* RateBox = nullptr;
    QPushButton* ApplyBtn = nullptr;

public slots:
    void UpdateLanguage();
    void ApplyBtnClick();

private:
    TConverterKind FKind;
    TAccessPoint* FAccessPoint;
    TLanguageSubscription FLanguageSubscription;
};

class TConvCfgDlg final : public TConverterConfigDialog {
public:
    explicit TConvCfgDlg(TAccessPoint& accessPoint, QWidget* parent = nullptr)
        : TConverterConfigDialog(TConverterKind::Single, accessPoint, parent)
    {
    }
};

class TConvCfgDoubleDlg final : public TConverterConfigDialog {
public:
    explicit TConvCfgDoubleDlg(TAccessPoint& accessPoint, QWidget* parent = nullptr)
        : TConverterConfigDialog(TConverterKind::Double, accessPoint, parent)
    {
    }
};

class TConvCfgRepeaterDlg final : public TConverterConfigDialog {
public:
    explicit TConvCfgRepeaterDlg(TAccessPoint& accessPoint, QWidget* parent = nullptr)
        : TConverterConfigDialog(TConverterKind::Repeater, accessPoint, parent)
    {
    }
};

}  // namespace zevo
