#include "app/channels/channel_parameters.h"

#include <QBoxLayout>
#include <QDialog>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include "app/dm.h"
#include "helper/helper.h"
#include "localization/do_channel_language.h"
#include "registry/device_props.h"

namespace zevo {

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

QLabel* NewCaptionLabel(QWidget* box, const char* name)
{
    auto* label = new QLabel(box);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

QLabel* NewFramedValueLabel(QWidget* box, const char* name)
{
    QLabel* label = NewCaptionLabel(box, name);
    label->setFrameShape(QFrame::StyledPanel);
    label->setMinimumWidth(90);
    return label;
}

void AddAddressAndRateRows(QGroupBox& box, QGridLayout& grid, int valueSpan, QLabel*& address, QLabel*& rate)
{
    grid.addWidget(NewCaptionLabel(&box, "AddressCaption"), 0, 0);
    address = NewFramedValueLabel(&box, "AddressLb");
    grid.addWidget(address, 0, 1, 1, valueSpan);
    grid.addWidget(NewCaptionLabel(&box, "RateCaption"), 1, 0);
    rate = NewFramedValueLabel(&box, "RateLb");
    grid.addWidget(rate, 1, 1, 1, valueSpan);
}

void NameAddressAndRateRows(QGroupBox& box)
{
    const TDOChannelLanguage& t = DOChannelLanguage().Current();
    box.setTitle(Q(t.ChannelParameters));
    box.findChild<QLabel*>(QStringLiteral("AddressCaption"))->setText(Q(t.DeviceAddress));
    box.findChild<QLabel*>(QStringLiteral("RateCaption"))->setText(Q(t.BaudRate));
}

void ShowAddressAndRate(TDm& dm, const TDeviceProps& device, QLabel& address, QLabel& rate)
{
    address.setText(Q("0x" + IntToHex(device.Address, 2)));
    rate.setText(Q("br" + TPowerRsBus::BaudRateText(dm.Bus().BaudRate())));
}

QString ChannelWindowTitle(const std::string& deviceName, int channelNumber, const char* gap)
{
    const TDOChannelLanguage& t = DOChannelLanguage().Current();
    if (deviceName.empty() && channelNumber == 0)
        return Q(t.ChannelParameters);
    return Q(t.Module + ": " + deviceName + "." + t.Channel + gap + "№" + std::to_string(channelNumber));
}

void SetTextColour(QWidget& widget, QPalette::ColorRole role, const QColor& colour)
{
    QPalette palette = widget.palette();
    palette.setColor(role, colour);
    widget.setPalette(palette);
}

void AddApplyCloseRow(QDialog& dialog, QBoxLayout& layout, QPushButton*& apply, QPushButton*& close)
{
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    apply = new QPushButton(&dialog);
    apply->setObjectName(QStringLiteral("ApplyBtn"));
    apply->setDefault(true);
    close = new QPushButton(&dialog);
    close->setObjectName(QStringLiteral("CloseBtn"));
    buttons->addWidget(apply);
    buttons->addWidget(close);
    layout.addLayout(buttons);
    QObject::connect(apply, &QPushButton::clicked, &dialog, &QDialog::accept);
    QObject::connect(close, &QPushButton::clicked, &dialog, &QDialog::reject);
}

QLabel* NewFailureLine(QWidget* parent)
{
    auto* line = new QLabel(parent);
    line->setObjectName(QStringLiteral("FailureLb"));
    line->setWordWrap(true);
    line->setStyleSheet(QStringLiteral("color: rgb(190, 0, 0);"));
    line->hide();
    return line;
}

void ShowFailureLine(QLabel& line, const QString& text)
{
    line.setText(text);
    line.setVisible(!text.isEmpty());
}

}  // namespace zevo
