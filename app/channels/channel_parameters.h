#pragma once
#include <string>

#include <QColor>
#include <QPalette>
#include <QString>

class QBoxLayout;
class QDialog;
class QGridLayout;
class QGroupBox;
class QLabel;
class QPushButton;
class QWidget;

namespace zevo {

class TDeviceProps;
class TDm;

// What the discrete channel windows share around their "Channel parameters" box: captions and
// framed values on it, its first rows (the module's address and the line's rate), their texts, and
// the window title naming the module and the channel; and the foot of their small dialogs.

// A caption on the box; its text comes with the language.
QLabel* NewCaptionLabel(QWidget* box, const char* name);
// A framed value on the box.
QLabel* NewFramedValueLabel(QWidget* box, const char* name);
// The address and rate rows at the top of the box's grid, the values spanning valueSpan columns.
void AddAddressAndRateRows(QGroupBox& box, QGridLayout& grid, int valueSpan, QLabel*& address, QLabel*& rate);
// The box's title and the two rows' captions in the current language.
void NameAddressAndRateRows(QGroupBox& box);
// The module's address in hex and the rate the line runs at.
void ShowAddressAndRate(TDm& dm, const TDeviceProps& device, QLabel& address, QLabel& rate);
// "Module: <device>.Channel<gap>№<number>", or the box's title while no channel is open (number 0
// and no device name).
QString ChannelWindowTitle(const std::string& deviceName, int channelNumber, const char* gap);
// The colour of a widget's text in the given role (a label's WindowText, a button's ButtonText).
void SetTextColour(QWidget& widget, QPalette::ColorRole role, const QColor& colour);

// The status line at the foot of a channel window: the last failure with its cause on the line,
// hidden while nothing failed.
QLabel* NewFailureLine(QWidget* parent);
void ShowFailureLine(QLabel& line, const QString& text);

// The Apply and Close row at the foot of a small dialog: Apply is the default and accepts, Close
// rejects.
void AddApplyCloseRow(QDialog& dialog, QBoxLayout& layout, QPushButton*& apply, QPushButton*& close);

}  // namespace zevo
